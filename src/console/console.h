// The interactive developer console: its record, the line editor, the drawing and the command
// table. Text reaches the console through core::consolePrint; this folder edits, draws and runs.
//
// A key press while the console is open: the key-down reaches editConsoleLine through the
// handler registered with the input layer; a printable key takes the character message that
// follows it; Enter echoes the line, keeps it in the history and runs it through the command
// table. Subsystems above add their commands with registerConsoleCommand at start-up.
#pragma once

#include "core/console_output.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace console {

// ---------------------------------------------------------------------------------------------
// [SECTION] Record
// ---------------------------------------------------------------------------------------------

struct DevConsole {
    bool consoleEnabled = false;  // may be opened (Debug mode)
    bool consoleOpen = false;
    std::vector<std::wstring> history;  // every submitted line, oldest first, never trimmed
    std::wstring inputLine;             // the line being edited
    float openness = 0.0f;              // 0 hidden above the screen .. 1 fully shown
    double caretBlinkTimer = 0.0;       // toward the next caret toggle, in units of 1/1.5 s
    int32_t caretPosition = 0;          // 0..inputLine.size(): where the next character goes
    int32_t historyIndex = 0;           // the entry recalled last; history.size() when none
    bool caretVisible = false;
    bool tabWasLast = false;  // the last key was Tab: another one lists the completions
};

extern DevConsole devConsole;

// ---------------------------------------------------------------------------------------------
// [SECTION] Line editor
// ---------------------------------------------------------------------------------------------

// One key-down (virtual-key code in wParam): caret moves, deletion, history recall (Up and Down
// wrap around), Enter submits; the configured console key types nothing; any other key types
// the character of the character message queued right behind it, if that is accepted. A
// message of another kind stays queued for the pump.
void editConsoleLine(const platform::Message& keyDown);
// The input layer's key-down handler: editConsoleLine while the console is open.
void onConsoleKeyDown(const platform::Message& keyDown);
// Empties the input line, hides the caret (timer 0, position 0), ends any history recall.
void resetConsoleInput();
// The characters the editor types: printable ASCII (0x20..0x7E) and every code above 0xFF.
bool isConsoleCharacter(uint32_t code);

// ---------------------------------------------------------------------------------------------
// [SECTION] Drawing
// ---------------------------------------------------------------------------------------------

// Once per frame, first in the render step: slides the panel toward open or closed at 10 per
// second, draws it while any of it shows, and while open the prompt, the input, the blinking
// caret and the last output lines with their colours; while closed it clears the input line.
void drawConsole(double frameDelta);

// ---------------------------------------------------------------------------------------------
// [SECTION] Commands
// ---------------------------------------------------------------------------------------------

// The words of a line, the command word first.
using CommandWords = std::vector<std::wstring>;
// Carries out a command; true only after a successful spawn.
using CommandHandler = bool (*)(const CommandWords& words);

// Adds a command word (compared exactly, case-sensitive); registering a word again replaces
// its handler (and its usage and help when given). usage: the word with its arguments;
// help: one line for "help". Words the console knows itself: give, help, remove, loadmap,
// load, save, connect, clearconsole, cls, reset.
void registerConsoleCommand(std::wstring word, CommandHandler handler, std::wstring usage = {}, std::wstring help = {});
// Splits at single spaces; runs of spaces make no empty words, other blanks belong to words.
void splitCommandLine(const std::wstring& line, CommandWords& words);
// A line entered as if typed: the echo (colour 5), the command, and both in log.txt. Returns
// the command's result.
bool enterConsoleLine(const std::wstring& line);
// Runs one submitted line: nothing for a line without words; a variable's name shows or sets
// it; "Unrecognized command: '<word>'" (colour 3) for a word that is neither. Returns the
// command's result: true only after a spawn.
bool runConsoleCommand(std::wstring line);

// "spawn" ID [QUANTITY [X Y Z]] after the checks of the id, quantity and position words.
struct SpawnArguments {
    int32_t quantity = 1;
    bool positionGiven = false;
    float x = 0.0f, y = 0.0f, z = 0.0f;
};
// Reads the words of a spawn command. On a missing or special id, a quantity that is not a
// number, out of range or below 1, or position words that are not three numbers, prints the
// reply as core::LogWarning and returns false. Words after Z are ignored.
bool parseSpawnArguments(const CommandWords& words, SpawnArguments& out);
// "%f %f %f" of the position, in full whatever the size of the numbers.
std::wstring formatPosition(float x, float y, float z);

// Every command word, in table order.
std::vector<std::wstring> commandWords();

// A script's or a save's name: 1 to 64 letters, digits, '-' and '_' (no path, no dots).
bool isPlainName(const std::wstring& name);
// Appends the plain names of the files in folder (beside the executable) that end in extension,
// without it, sorted. Nothing when the folder is missing.
void plainNamesIn(const std::wstring& folder, const std::wstring& extension, std::vector<std::wstring>& out);
// "exec NAME": the lines of Scripts/NAME.cfg run as if typed; a line whose reply is a warning
// or an error stops it, the reply naming the line.
bool execCommand(const CommandWords& words);

// ---------------------------------------------------------------------------------------------
// [SECTION] Completion
// ---------------------------------------------------------------------------------------------

// Appends the words that may follow a command word (object kinds after "spawn", save names
// after "load").
using CompletionSource = void (*)(std::vector<std::wstring>& out);
// Registers (or replaces) the source for the word after `commandWord`.
void registerCompletion(std::wstring commandWord, CompletionSource source);

struct Completion {
    std::wstring line;
    int32_t caret = 0;
    std::vector<std::wstring> candidates;  // every word that fits, in offer order
};
// Completes the word before the caret: command words then variable names as the first word;
// variable names after "reset" (and "all"), commands and variables after "help", a registered
// source's words after its command. One candidate is taken whole with a space after it;
// several give their longest common beginning. Nothing fits: the line stays.
Completion completeLine(const std::wstring& line, int32_t caret);
// The editor's Tab: completes the input line; with listCandidates (a second Tab in a row) also
// lists the candidates in colour 0 when several fit, at most a screen of them, then
// "... and N more".
void completeInput(bool listCandidates);

// ---------------------------------------------------------------------------------------------
// [SECTION] Variables
// ---------------------------------------------------------------------------------------------

// A named number of a subsystem that the console reads and sets: "NAME" shows it, "NAME VALUE"
// sets it (the field changes at once, so the next frame uses it), "reset NAME" and "reset all"
// bring back defaults. Values are kept in the field itself; the registry keeps where it is.
enum class VariableType : uint8_t { Bool, Int, Float, Double };

struct Variable {
    std::wstring name;  // group.name, camelCase
    VariableType type = VariableType::Float;
    void* field = nullptr;
    double defaultValue = 0, minimum = 0, maximum = 0;  // the range is inclusive
    std::wstring help;                                  // one line
    void (*changed)() = nullptr;                        // after every set and reset; may be null
};

// Adds a variable, or replaces the one of the same name. The field must outlive the registry's
// use of it (process-wide records).
void registerVariable(std::wstring name, bool& field, bool defaultValue, std::wstring help,
                      void (*changed)() = nullptr);
void registerVariable(std::wstring name, int32_t& field, int32_t defaultValue, int32_t minimum, int32_t maximum,
                      std::wstring help, void (*changed)() = nullptr);
void registerVariable(std::wstring name, float& field, float defaultValue, float minimum, float maximum,
                      std::wstring help, void (*changed)() = nullptr);
void registerVariable(std::wstring name, double& field, double defaultValue, double minimum, double maximum,
                      std::wstring help, void (*changed)() = nullptr);
// Every variable, in name order.
const std::vector<Variable>& variables();
// The variable of that name, or nullptr.
const Variable* findVariable(std::wstring_view name);
// The field's value widened to double (bool: 0 or 1).
double variableValue(const Variable& variable);
// Shortest text that reads back to the same value ("2", "0.3", "on").
std::wstring formatVariableValue(const Variable& variable, double value);

enum class VariableSet { Ok, NotANumber, NotFinite, OutOfRange };
// Reads text as the variable's kind and stores it, or changes nothing and says why.
VariableSet setVariable(const Variable& variable, const std::wstring& text);
// Back to the default (calls the change callback).
void resetVariable(const Variable& variable);
// Forgets every variable (tests).
void clearVariables();
// The command table's parts: "reset NAME|all", and a line whose first word names a variable.
bool resetCommand(const CommandWords& words);
bool variableCommand(const Variable& variable, const CommandWords& words);

}  // namespace console

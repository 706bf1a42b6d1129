// The command table: the console's own commands and those registered by the subsystems above
// it (the world's "spawn", the program's "quit" and "exit").
#include "console/console.h"
#include "core/log.h"

#include <algorithm>

namespace console {

namespace {

// Entering a line runs one path: enterConsoleLine echoes and logs it, then runConsoleCommand
// splits it and looks up the first word among the commands, then among the variables. The handler
// found gets all the words and prints its reply to core::consoleOutput, and its result is handed
// back unchanged. enterConsoleLine then reads the new output lines back to log the reply, so a
// handler need not log its own text.
constexpr const wchar_t* kNotImplemented = L"I haven't implemented this command yet...\n";

bool notImplemented(const CommandWords&) {
    core::consolePrint(core::LogPlain, kNotImplemented);
    return false;
}

bool give(const CommandWords& words) {
    // The size is checked first because words[1] exists only when something follows the command
    // word.
    if (words.size() < 2) core::consolePrint(core::LogWarning, L"Missing object ID after command 'give'\n");
    else core::consolePrint(core::LogWarning, L"Unrecognized object ID: '" + words[1] + L"'\n");
    return false;
}

// The history and the input line stay; so does the unfinished last line.
bool clearConsole(const CommandWords&) {
    core::consoleOutput.outputLines.clear();
    core::consoleOutput.scrollPosition = 0.0f;
    return false;
}

struct ConsoleCommand {
    std::wstring word;
    CommandHandler handler = nullptr;
    std::wstring usage;
    std::wstring help;
};

// Declared ahead because the table below names it while its body walks that table.
bool help(const CommandWords& words);

std::vector<ConsoleCommand> commands = {
    {L"give", give, L"give ID", L"reserved: there is nothing to give yet"},
    {L"help", help, L"help [WORD]", L"lists the commands and variables, or describes one"},
    {L"remove", notImplemented, L"remove", L"reserved"},
    {L"loadmap", notImplemented, L"loadmap NAME", L"reserved"},
    {L"load", notImplemented, L"load NAME", L"reserved"},
    {L"save", notImplemented, L"save NAME", L"reserved"},
    {L"connect", notImplemented, L"connect ADDRESS", L"reserved"},
    {L"clearconsole", clearConsole, L"clearconsole", L"empties the console's output"},
    {L"cls", clearConsole, L"cls", L"empties the console's output"},
    {L"reset", resetCommand, L"reset NAME|all", L"puts a variable, or every one, back to its default"},
    {L"exec", execCommand, L"exec NAME",
     L"runs the lines of Scripts/NAME.cfg as if typed, stopping at the first that fails"},
};

// "word  help" with the word in the echo's colour.
void listEntry(const std::wstring& word, const std::wstring& text) {
    // No newline here, so the second print continues the same line in another colour.
    core::consolePrint(core::LogEcho, L"  " + word);
    core::consolePrint(core::LogPlain, L"  " + text + L"\n");
}

bool help(const CommandWords& words) {
    if (words.size() < 2) {
        core::consolePrint(core::LogHardware, L"Commands:\n");
        for (const ConsoleCommand& command : commands) listEntry(command.word, command.help);
        core::consolePrint(core::LogHardware, L"Variables (NAME shows one, NAME VALUE sets it):\n");
        for (const Variable& variable : variables()) listEntry(variable.name, variable.help);
        return false;
    }
    const std::wstring& word = words[1];
    for (const ConsoleCommand& command : commands)
        if (command.word == word) {
            // A command registered without a usage text shows its bare word instead.
            core::consolePrint(core::LogPlain, L"usage: " + (command.usage.empty() ? word : command.usage) + L"\n");
            if (!command.help.empty()) core::consolePrint(core::LogPlain, command.help + L"\n");
            return false;
        }
    // Passing the name alone, without the word "help", makes this the same call as typing just the
    // variable's name.
    if (const Variable* variable = findVariable(word)) return variableCommand(*variable, {word});
    core::consolePrint(core::LogWarning, L"Unrecognized command: '" + word + L"'\n");
    return false;
}

}  // namespace

// Keeps each word unique in the table. Registering an existing word always replaces its handler,
// but an empty usage or help leaves the old text: "remove" registered with both empty runs the new
// handler and is still listed as "reserved".
void registerConsoleCommand(std::wstring word, CommandHandler handler, std::wstring usage, std::wstring help) {
    for (ConsoleCommand& command : commands)
        if (command.word == word) {
            command.handler = handler;
            if (!usage.empty()) command.usage = std::move(usage);
            if (!help.empty()) command.help = std::move(help);
            return;
        }
    commands.push_back({std::move(word), handler, std::move(usage), std::move(help)});
}

std::vector<std::wstring> commandWords() {
    std::vector<std::wstring> words;
    for (const ConsoleCommand& command : commands) words.push_back(command.word);
    return words;
}

bool enterConsoleLine(const std::wstring& line) {
    core::consolePrint(core::LogEcho, L">> " + line + L"\n");
    core::logConsoleLine(true, line);
    core::ConsoleOutput& out = core::consoleOutput;
    // Counted after the echo is printed, so the echo, already logged above, is not logged again as
    // part of the reply.
    const size_t before = out.outputLines.size();
    const bool result = runConsoleCommand(line);
    // The reply as shown, without its colour codes; a command may clear the console.
    for (size_t i = std::min(before, out.outputLines.size()); i < out.outputLines.size(); ++i) {
        std::wstring text;
        for (const core::MarkupRun& run : core::parseMarkup(out.outputLines[i])) text += run.text;
        core::logConsoleLine(false, text);
    }
    return result;
}

bool runConsoleCommand(std::wstring line) {
    CommandWords words;
    splitCommandLine(line, words);
    // An empty line or one of spaces only gives no words, so it ends here without a message and
    // words[0] below is valid.
    if (words.empty()) return false;
    // The match is exact, including case. Commands come first, so a variable with the same name as
    // a command cannot be reached by typing it; help searches in the same order.
    for (const ConsoleCommand& command : commands)
        if (command.word == words[0]) return command.handler(words);
    if (const Variable* variable = findVariable(words[0])) return variableCommand(*variable, words);
    core::consolePrint(core::LogWarning, L"Unrecognized command: '" + words[0] + L"'\n");
    return false;
}

}  // namespace console

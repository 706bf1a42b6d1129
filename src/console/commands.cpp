// The command table: the console's own commands and those registered by the subsystems above
// it (the world's "spawn", the program's "quit" and "exit").
#include "console/console.h"
#include "core/log.h"

#include <algorithm>

namespace console {

namespace {

constexpr const wchar_t* kNotImplemented = L"I haven't implemented this command yet...\n";

bool notImplemented(const CommandWords&) {
    core::consolePrint(core::LogPlain, kNotImplemented);
    return false;
}

bool give(const CommandWords& words) {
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
};

std::vector<ConsoleCommand> commands = {
    {L"give", give},           {L"help", notImplemented}, {L"remove", notImplemented},  {L"loadmap", notImplemented},
    {L"load", notImplemented}, {L"save", notImplemented}, {L"connect", notImplemented}, {L"clearconsole", clearConsole},
    {L"cls", clearConsole},    {L"reset", resetCommand},
};

}  // namespace

void registerConsoleCommand(std::wstring word, CommandHandler handler) {
    for (ConsoleCommand& command : commands)
        if (command.word == word) {
            command.handler = handler;
            return;
        }
    commands.push_back({std::move(word), handler});
}

bool enterConsoleLine(const std::wstring& line) {
    core::consolePrint(core::LogEcho, L">> " + line + L"\n");
    core::logConsoleLine(true, line);
    core::ConsoleOutput& out = core::consoleOutput;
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
    if (words.empty()) return false;
    for (const ConsoleCommand& command : commands)
        if (command.word == words[0]) return command.handler(words);
    if (const Variable* variable = findVariable(words[0])) return variableCommand(*variable, words);
    core::consolePrint(core::LogWarning, L"Unrecognized command: '" + words[0] + L"'\n");
    return false;
}

}  // namespace console

// The console's line editor: one input line with a caret, the history of submitted lines, and
// typing from the character messages that follow key-downs.
#include "console/console.h"
#include "core/log.h"
#include "core/settings.h"

namespace console {

namespace {

void submitLine() {
    DevConsole& c = devConsole;
    // A line of spaces stays in the editor.
    if (c.inputLine.find_first_not_of(L' ') == std::wstring::npos) return;
    c.history.push_back(c.inputLine);
    enterConsoleLine(c.inputLine);
    resetConsoleInput();
}

void recallHistory(bool older) {
    DevConsole& c = devConsole;
    if (c.history.empty()) return;
    const int32_t last = static_cast<int32_t>(c.history.size()) - 1;
    if (older) c.historyIndex = c.historyIndex > 0 ? c.historyIndex - 1 : last;
    else c.historyIndex = c.historyIndex < last ? c.historyIndex + 1 : 0;
    c.inputLine = c.history[static_cast<size_t>(c.historyIndex)];
    c.caretPosition = static_cast<int32_t>(c.inputLine.size());
}

// The character of the key comes as the message right behind its key-down. Anything else is
// left queued: a raw key-up taken here would never release its binding, a quit never end the loop.
void typeCharacter() {
    platform::Message next;
    if (!platform::takeMessageIf(platform::kMsgChar, next)) return;
    platform::translateMessage(next);
    platform::dispatchMessage(next);
    const uint32_t code = static_cast<uint32_t>(next.wParam & 0xFFFF);
    if (!isConsoleCharacter(code)) return;
    DevConsole& c = devConsole;
    c.inputLine.insert(static_cast<size_t>(c.caretPosition), 1, static_cast<wchar_t>(code));
    ++c.caretPosition;
}

}  // namespace

bool isConsoleCharacter(uint32_t code) { return code > 0xFF || (code >= 0x20 && code <= 0x7E); }

void resetConsoleInput() {
    DevConsole& c = devConsole;
    c.inputLine.clear();
    c.caretBlinkTimer = 0.0;
    c.caretPosition = 0;
    c.caretVisible = false;
    c.tabWasLast = false;
    c.historyIndex = static_cast<int32_t>(c.history.size());
}

void editConsoleLine(const platform::Message& keyDown) {
    DevConsole& c = devConsole;
    const uint64_t key = keyDown.wParam;
    const auto caret = static_cast<size_t>(c.caretPosition);
    const bool secondTab = c.tabWasLast;
    c.tabWasLast = key == platform::kVkTab;
    switch (key) {
    case platform::kVkBackspace:
        if (c.caretPosition > 0) {
            c.inputLine.erase(caret - 1, 1);
            --c.caretPosition;
        }
        break;
    case platform::kVkDelete:
        if (caret < c.inputLine.size()) c.inputLine.erase(caret, 1);
        break;
    case platform::kVkEnter: submitLine(); break;
    case platform::kVkLeft:
        if (c.caretPosition > 0) --c.caretPosition;
        break;
    case platform::kVkRight:
        if (caret < c.inputLine.size()) ++c.caretPosition;
        break;
    case platform::kVkTab:
        typeCharacter();  // takes the tab's character message, which types nothing
        completeInput(secondTab);
        break;
    case platform::kVkHome: c.caretPosition = 0; break;
    case platform::kVkEnd: c.caretPosition = static_cast<int32_t>(c.inputLine.size()); break;
    case platform::kVkUp: recallHistory(true); break;
    case platform::kVkDown: recallHistory(false); break;
    default:
        // The key that closes the console types nothing.
        if (key != static_cast<uint64_t>(core::settings.kDevConsole)) typeCharacter();
        break;
    }
}

void onConsoleKeyDown(const platform::Message& keyDown) {
    if (devConsole.consoleOpen) editConsoleLine(keyDown);
}

}  // namespace console

// Raw input: registration at start-up and the records the message pump hands over.
#include "core/game_state.h"
#include "core/log.h"
#include "core/status.h"
#include "input/input.h"

namespace input {

KeyDownHandler consoleKeyDownHandler = nullptr;

Status registerRawInput() {
    core::writeLog(core::LogPlain, true, L"Initializing RID objects...");
    constexpr uint16_t kGenericDesktop = 1;
    constexpr uint32_t kNoLegacyMouse = 0x30;
    const platform::RawInputDevice devices[4] = {
        {kGenericDesktop, 2, kNoLegacyMouse, core::mainWindow},  // mouse
        {kGenericDesktop, 6, 0, core::mainWindow},               // keyboard: key and character messages stay
        {kGenericDesktop, 5, 0, core::mainWindow},               // game pad
        {kGenericDesktop, 4, 0, core::mainWindow},               // joystick
    };
    if (!platform::registerRawInputDevices(devices, 4)) {
        const Status status = statusFromSystemError(platform::lastSystemError());
        core::logError(status);
        return status;
    }
    probeControllers();
    core::writeLog(core::LogSuccess, false, L" done!\n");
    return kStatusOk;
}

void onRawKeyboard(const platform::RawKeyboard& record) {
    // System keys (Alt combinations) come as other messages and are ignored.
    if (record.message != platform::kMsgKeyDown && record.message != platform::kMsgKeyUp) return;
    const bool down = record.message == platform::kMsgKeyDown;
    for (InputBinding& b : keyboard.slots) {
        if (b.keyCode != record.virtualKey) continue;
        if (down) pressBinding(b);
        else releaseBinding(b);
    }
}

void onRawMouse(const platform::RawMouse& record) {
    mouse.totalX += record.lastX;
    mouse.totalY += record.lastY;
    if (record.buttonFlags & platform::kMouseWheel) mouse.totalWheel += record.buttonData;
    // A record with both flags of one button presses it.
    for (InputBinding& b : mouse.buttons) {
        if (record.buttonFlags & b.downFlag) pressBinding(b);
        else if (record.buttonFlags & b.upFlag) releaseBinding(b);
    }
}

Status handleInputMessage(const platform::Message& message) {
    if (message.id == platform::kMsgKeyDown) {
        // Bindings follow raw records only; the key-down message is the console editor's.
        if (consoleKeyDownHandler) consoleKeyDownHandler(message);
        return kStatusOk;
    }
    if (message.id != platform::kMsgInput) return kStatusOk;
    switch (message.raw.type) {
    case platform::RawInputType::Keyboard: onRawKeyboard(message.raw.keyboard); break;
    case platform::RawInputType::Mouse: onRawMouse(message.raw.mouse); break;
    case platform::RawInputType::Hid:
        for (GameController& c : controllers) pollController(c);
        break;
    default: break;
    }
    return kStatusOk;
}

}  // namespace input

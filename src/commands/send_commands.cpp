// The commands that send keys (Send and its mode variants, ControlSend) and the ones that
// set the keyboard's lock keys and input blocking.
#include <cwchar>
#include <cwctype>

#include "commands/command_routines.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "input/hook.h"
#include "input/hook_control.h"
#include "input/send_engine.h"
#include "input/toggle_forcing.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "windows/command_support.h"
#include "windows/control_locate.h"

namespace {

// Turns command arguments into calls on the send engine, the lock key forcing and the input
// blocking. The Send variants differ only in the raw flag and the mode they pass to
// SendKeySequence, with a null control, while the two ControlSend commands share SendTo, which
// finds a control first. ThreadSendMode supplies the current thread's mode and falls back to Event
// when the stored number lies outside 0 to 3. Settings that depend on a hook are stored first, and
// the hook tables are built afterwards if that hook is not yet active.
SendMode ThreadSendMode() {
    const int mode = CurrentThread().SendMode;
    return mode >= 0 && mode <= 3 ? SendMode(mode) : SendMode::Event;
}

// Arguments 2 to 5 pick the window, 0 the control and 1 the keys. ErrorLevel is raised before the
// lookups, so both early returns report failure without stopping the script.
ExecResult SendTo(ScriptLine* line, bool raw) {
    const wchar_t* controlName = ArgText(0);
    HWND window = TargetWindow(TextsAt(2, 3, 4, 5));
    SetErrorLevel(true);
    if (!window) return ExecResult::Ok;
    HWND control = EqualsWord(controlName, L"zrb_parent") ? window : LocateControl(window, controlName, CurrentThread());
    if (!control) return ExecResult::Ok;
    (void)line;
    // The mode is fixed to Event here; the thread's own send mode has no say when a control is the
    // target.
    SendKeySequence(ArgText(1), raw, SendMode::Event, control);
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// "On", "Off", "AlwaysOn", "AlwaysOff" for a lock key; anything else (empty included) leaves it.
ExecResult SetLockState(uint8_t vk) {
    const wchar_t* word = ArgText(0);
    if (EqualsWord(word, L"On") || EqualsWord(word, L"Off")) {
        // Forcing is dropped before the toggle, so an earlier AlwaysOn or AlwaysOff no longer
        // applies when the key changes state.
        SetToggleForcing(vk, ToggleForcing::Neutral);
        ForceToggleState(vk, EqualsWord(word, L"On"));
    } else if (EqualsWord(word, L"AlwaysOn") || EqualsWord(word, L"AlwaysOff")) {
        const bool on = EqualsWord(word, L"AlwaysOn");
        // Here the order is reversed: the key is first put in the wanted state, then forcing is
        // set to hold it there.
        ForceToggleState(vk, on);
        SetToggleForcing(vk, on ? ToggleForcing::AlwaysOn : ToggleForcing::AlwaysOff);
        if (!KeyboardHookActive()) BuildHookTables();  // the hook keeps the key where it is
    }
    return ExecResult::Ok;
}

}  // namespace

ExecResult SendCommand(ScriptLine*) {
    SendKeySequence(ArgText(0), false, ThreadSendMode(), nullptr);
    return ExecResult::Ok;
}

ExecResult SendRawCommand(ScriptLine*) {
    SendKeySequence(ArgText(0), true, ThreadSendMode(), nullptr);
    return ExecResult::Ok;
}

ExecResult SendInputCommand(ScriptLine*) {
    // InputThenPlay is the one thread mode that is kept; under Event or Play, for example, this
    // command still sends with Input.
    SendKeySequence(ArgText(0), false, ThreadSendMode() == SendMode::InputThenPlay ? SendMode::InputThenPlay : SendMode::Input,
                    nullptr);
    return ExecResult::Ok;
}

ExecResult SendPlayCommand(ScriptLine*) {
    SendKeySequence(ArgText(0), false, SendMode::Play, nullptr);
    return ExecResult::Ok;
}

ExecResult SendEventCommand(ScriptLine*) {
    SendKeySequence(ArgText(0), false, SendMode::Event, nullptr);
    return ExecResult::Ok;
}

ExecResult ControlSendCommand(ScriptLine* line) { return SendTo(line, false); }
ExecResult ControlSendRawCommand(ScriptLine* line) { return SendTo(line, true); }

// On and Off go through SetBlockInput, while Send, Mouse, SendAndMouse and Default choose a
// separate mode, and the two MouseMove words set a third switch. An unknown word changes nothing.
ExecResult BlockInputCommand(ScriptLine*) {
    const wchar_t* word = ArgText(0);
    if (EqualsWord(word, L"On")) SetBlockInput(true);
    else if (EqualsWord(word, L"Off")) SetBlockInput(false);
    else if (EqualsWord(word, L"Send")) SetBlockInputMode(BlockInputMode::Send);
    else if (EqualsWord(word, L"Mouse")) SetBlockInputMode(BlockInputMode::Mouse);
    else if (EqualsWord(word, L"SendAndMouse")) SetBlockInputMode(BlockInputMode::SendAndMouse);
    else if (EqualsWord(word, L"Default")) SetBlockInputMode(BlockInputMode::Default);
    else if (EqualsWord(word, L"MouseMove")) {
        SetBlockMouseMove(true);
        if (!MouseHookActive()) BuildHookTables();  // the mouse hook holds the moves back
    } else if (EqualsWord(word, L"MouseMoveOff")) {
        SetBlockMouseMove(false);
    }
    return ExecResult::Ok;
}

ExecResult SetCapslockStateCommand(ScriptLine*) { return SetLockState(VK_CAPITAL); }
ExecResult SetNumlockStateCommand(ScriptLine*) { return SetLockState(VK_NUMLOCK); }
ExecResult SetScrollLockStateCommand(ScriptLine*) { return SetLockState(VK_SCROLL); }

#pragma once
// The Input command's collector. The main thread starts a collection and waits for its
// end; the keyboard hook hands it each key event on the hook thread, where it gathers the
// typed characters and decides whether the key reaches the system. One collection at a
// time: starting another ends the one in progress.
#include <string>
#include <vector>

#include "input/hook_decide.h"
#include "input/input_options.h"

enum class InputEnd : int { None = 0, Collecting = 1, Timeout = 2, Match = 3, EndKey = 4, Max = 5 };

// ---- Hook thread ----

bool InputIsCollecting();
// Called for every keyboard event while collecting; true when the key is to be suppressed.
bool CollectInputEvent(const HookEvent& event, SidedMods logicalMods, const uint8_t* physicalKeys);

// ---- Main thread ----

struct InputResult {
    InputEnd End = InputEnd::None;
    std::wstring Text;
    std::wstring EndKeyName;  // for InputEnd::EndKey
};

// Ends the collection in progress (it reports "NewInput"); false when there was none.
bool CancelInput();
// Collects until an end condition; the message pump runs meanwhile. `line` is the waiting
// line (ListLines shows it again after other threads ran).
InputResult CollectInput(const InputOptions& options, const EndKeys& endKeys, std::vector<std::wstring> matchList,
                         struct ScriptLine* line);

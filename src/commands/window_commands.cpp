// The window commands: IfWinExist, IfWinNotExist, IfWinActive, IfWinNotActive. A window
// found becomes the thread's last found window.
#include "commands/command_routines.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "windows/window_search.h"

namespace {

CondResult Condition(bool holds) { return holds ? CondResult::Met : CondResult::NotMet; }

// The four parameters every IfWin command takes: WinTitle, WinText, ExcludeTitle, ExcludeText.
bool WindowExists() {
    return FindWindowMatch({ArgText(0), ArgText(1), ArgText(2), ArgText(3)}, CurrentThread(), false, true) != nullptr;
}

bool WindowIsActive() {
    return IsWindowActiveMatch({ArgText(0), ArgText(1), ArgText(2), ArgText(3)}, CurrentThread(), true) != nullptr;
}

}  // namespace

CondResult IfWinExistCommand(ScriptLine*) { return Condition(WindowExists()); }
CondResult IfWinNotExistCommand(ScriptLine*) { return Condition(!WindowExists()); }
CondResult IfWinActiveCommand(ScriptLine*) { return Condition(WindowIsActive()); }
CondResult IfWinNotActiveCommand(ScriptLine*) { return Condition(!WindowIsActive()); }

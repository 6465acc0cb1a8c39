#pragma once
// Single-instance handling: at start-up, another running copy of the same script (found by
// its main window: class "Zorbin", title ScriptFullPath) is replaced, kept or ignored
// according to #SingleInstance, /restart and /force.
#include <windows.h>

#include <functional>

#include "core/script_context.h"
#include "gui/main_window.h"


enum class InstanceStep : int {
    Continue,      // go on with start-up
    EndQuietly,    // end this process with exit code 0
    AskToReplace,  // ask; Yes sends the replace request, No ends this process with exit code 0
    SendRestart,   // post the restart request and wait until the old copy has gone
    SendReplace,   // post the replace request and wait until the old copy has gone
};

struct InstanceSituation {
    SingleInstanceMode Mode = SingleInstanceMode::Unset;
    bool Restart = false;      // /restart
    bool Force = false;        // /force
    bool Persistent = false;   // the persistence test, as far as it can be known at start-up
    bool OtherExists = false;  // another copy's main window was found
};

// What the start-up does about another copy. Without a #SingleInstance directive a
// persistent script is asked about, and any other script only honours /restart.
InstanceStep DecideInstanceStep(const InstanceSituation& situation);

// The wait for the old copy to go: `isGone` is polled every 20 ms; after every 100 polls
// that find it still there `keepWaiting` is asked, and false from it gives up (false).
// Once it has gone there is another 100 ms pause (the old copy is still tearing down).
struct InstanceWaitOps {
    std::function<bool()> IsGone;
    std::function<bool()> KeepWaiting;
    std::function<void(DWORD ms)> Pause;
};
bool WaitForOldInstance(const InstanceWaitOps& ops);

// Start-up step 7: finds the other copy, decides, asks and waits. Ends this process with
// exit code 0 (declined or Ignore) or 2 (gave up waiting); otherwise returns and start-up
// goes on.
void HandleSingleInstance();

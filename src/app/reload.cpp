// Reload: a new copy of the program started with "/restart" replaces this one. The script
// parameters of this copy are not passed on.
#include "commands/launch_program.h"
#include "core/exit.h"
#include "core/script_context.h"

bool RestartProgram(bool displayErrors) {
    LaunchRequest request;
    request.Action = Script().QuotedExePath ? Script().QuotedExePath : L"";
    request.Params = L"/restart";
    request.WorkingDir = Flags().InitialWorkingDir;
    request.DisplayErrors = displayErrors;
    return LaunchProgram(request);
}

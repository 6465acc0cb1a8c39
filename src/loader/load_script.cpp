#include "loader/load_script.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "commands/random.h"
#include "core/script_context.h"
#include "hotkeys/hotkey_settings.h"
#include "loader/block_prep.h"
#include "names/labels.h"
#include "loader/line_list.h"
#include "loader/loader_targets.h"
#include "loader/reader.h"
#include "loader/script_source.h"
#include "values/error_level.h"

namespace {

ReaderTargets* g_targetsOverride = nullptr;

}  // namespace

void OverrideReaderTargets(ReaderTargets* targets) { g_targetsOverride = targets; }

int LoadScript() {
    ScriptContext& script = Script();
    script.AutoExecOpen = true;
    // Hotkeys read from the script may have no label of their own and use this one.
    script.EndLabel = CreateEndLabel();
    if (!script.EndLabel) return -1;

    PackedScript packed;
    if (!packed.Open(script.ExePath)) return -1;
    ReaderTargets& targets = g_targetsOverride ? *g_targetsOverride : LoaderReaderTargets();
    const std::string_view text = packed.Text();
    if (ReadScriptText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), targets, &packed) != ExecResult::Ok)
        return -1;

    // The script's own lines end in an Exit, so running off their end ends the thread.
    if (AppendFixedLine(CmdExit) != ExecResult::Ok) return -1;

    // #If expressions are not in the line list; only their expressions need preparing.
    for (ScriptLine* line : HotkeyConfig().IfExpressions)
        if (line && PrepareDetachedLine(*line) != ExecResult::Ok) return -1;
    if (!MatchBlocks(script.FirstLine)) return -1;

    // The script starts in the directory the process started in, whatever loading did.
    if (Flags().InitialWorkingDir[0]) SetCurrentDirectoryW(Flags().InitialWorkingDir);

    // Two more Exit lines after the script's own, on a line number of their own, so that
    // IF/ELSE pairing always finds a line after any action, and the end label has a target
    // that no script line can jump around.
    ++script.ReadingLineNumber;
    if (AppendFixedLine(CmdExit) != ExecResult::Ok || AppendFixedLine(CmdExit) != ExecResult::Ok) return -1;
    script.EndLabel->Line = script.LastLine;

    if (!LinkBranches(script.FirstLine)) return -1;

    if (InitErrorLevelVariable() != ExecResult::Ok) return -1;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ProcessRandom().Seed(now.dwLowDateTime);

    return int(script.LineCount);
}

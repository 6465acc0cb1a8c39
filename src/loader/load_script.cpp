#include "loader/load_script.h"

#include <windows.h>

#include <string_view>
#include <vector>

#include "core/script_context.h"
#include "loader/line_list.h"
#include "loader/loader_targets.h"
#include "loader/reader.h"
#include "loader/script_source.h"

namespace {

ReaderTargets* g_targetsOverride = nullptr;

}  // namespace

void OverrideReaderTargets(ReaderTargets* targets) { g_targetsOverride = targets; }

int LoadScript() {
    ScriptContext& script = Script();
    script.AutoExecOpen = true;

    std::vector<uint8_t> fileBytes;
    std::string_view text;
    if (!ExtractScriptText(script.ExePath, fileBytes, text)) return -1;
    ReaderTargets& targets = g_targetsOverride ? *g_targetsOverride : LoaderReaderTargets();
    if (ReadScriptText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), targets) != Ok) return -1;

    // The script's own lines end in an Exit; blocks, labels, IF/ELSE pairing and jumps are
    // prepared over the whole list once those stages exist.
    if (AppendFixedLine(CmdExit) != Ok) return -1;
    SetCurrentDirectoryW(Flags().InitialWorkingDir);
    ++script.ReadingLineNumber;
    if (AppendFixedLine(CmdExit) != Ok || AppendFixedLine(CmdExit) != Ok) return -1;
    return int(script.LineCount);
}

/*
 * Turns loaded script lines into text rows that a test can compare. DumpLines follows the
 * Successor links from the script's FirstLine and joins the rows of DumpLine, which builds each
 * row from the command, the load value and the arguments. A row shows the records as they stand at
 * the time of the call, so the line list has to be built first.
 */
#include "support/line_dump.h"
#include "support/recording_targets.h"

#include <cstdio>

#include "core/script_context.h"
#include "loader/line_data.h"
#include "loader/arg_refs.h"
#include "loader/command_table.h"
#include "names/labels.h"
#include "loader/line_construction.h"
#include "loader/script_line.h"
#include "values/script_var.h"
#include "windows/window_groups.h"

namespace {


std::wstring CommandName(CommandId id) {
    switch (id) {
        case CmdNoCommand: return L"(none)";
        case CmdExpressionLine: return L"(expression)";
        case CmdIfExpression: return L"(if-expression)";
        default: return CommandRow(id).Name;
    }
}

// LoadValue is one 32-bit field whose meaning hangs on the command. The cases must agree with what
// is stored for each command, since a wrong case would follow a plain number as a pointer.
std::wstring LoadValueText(const ScriptLine& line) {
    const uint32_t value = line.LoadValue;
    switch (line.Command) {
        case CmdStringSplit:
            return L"var:" + std::wstring(VarName(line_data::Pointer<ScriptVar>(value)));
        case CmdGroupAdd: case CmdGroupActivate: case CmdGroupDeactivate: case CmdGroupClose:
            return L"group:" + std::wstring(line_data::Pointer<WindowGroup>(value)->Name);
        case CmdOnExit: case CmdHotkey: case CmdSetTimer: {
            const ScriptLabel* label = line_data::Pointer<ScriptLabel>(value);
            return L"label:" + std::wstring(label->Name ? label->Name : L"");
        }
        default:
            return std::to_wstring(value);
    }
}

std::wstring DumpArg(const LineArg& arg) {
    std::wstring out = arg.Kind == WriteVarArg ? L"out" : arg.Kind == ReadVarArg ? L"in" : L"text";
    if (arg.HoldsExpression) out += L" expr";
    out += L' ';
    if (arg.Kind != PlainTextArg && arg.Length == 0) out += VarName(ArgVar(arg));
    else out += QuoteForRecord(arg.Text ? arg.Text : L"", arg.Length);
    int refs = 0;
    // The list ends at the entry whose Position is null; an argument may also have no list at all.
    for (const ArgRef* ref = ArgRefs(arg); ref && ref->Position; ++ref) ++refs;
    if (refs) out += L" refs=" + std::to_wstring(refs);
    // Compiled is read as an integer cell only when the argument is no expression, so that test
    // has to come before the cast.
    if (!arg.HoldsExpression && arg.Compiled) out += L" int=" + std::to_wstring(*static_cast<const int64_t*>(arg.Compiled));
    return out;
}

}  // namespace

std::wstring DumpLine(const ScriptLine& line) {
    std::wstring out = std::to_wstring(line.PhysicalLine) + L": " + CommandName(line.Command) + L" #" +
                       std::to_wstring(line.Command);
    // Zero counts as no load value, which also keeps LoadValueText from following a null pointer.
    if (line.LoadValue) out += L" load=" + LoadValueText(line);
    for (int i = 0; i < line.ArgCount; ++i) out += L" | " + DumpArg(line.Args[i]);
    return out + L"\n";
}

std::wstring DumpLines() {
    std::wstring out;
    for (const ScriptLine* line = Script().FirstLine; line; line = line->Successor) out += DumpLine(*line);
    return out;
}

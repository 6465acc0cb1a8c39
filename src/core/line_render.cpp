#include "core/line_render.h"

#include "base/text_builder.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/script_var.h"

namespace {

// An argument is shown by its text, or by its variable's name when it names one.
const wchar_t* ArgShown(const ScriptLine& line, int index) {
    if (index >= line.ArgCount) return L"";
    const LineArg& arg = line.Args[index];
    if (arg.Kind != PlainTextArg && (!arg.Text || !*arg.Text)) return VarName(ArgVar(arg));
    return arg.Text ? arg.Text : L"";
}

// Assignments, the expression line and the IF family from "in" to "<=" show the operator
// between their first two arguments.
bool IsInfixForm(CommandId id) {
    return IsAssignmentCommand(id) || id == CmdExpressionLine || IsIfFamilyCommand(id);
}

}  // namespace

void RenderLine(const ScriptLine& line, TextBuilder& out, size_t maxChars) {
    wchar_t row[512];
    size_t rowCap = maxChars + 1 < sizeof(row) / sizeof(row[0]) ? maxChars + 1 : sizeof(row) / sizeof(row[0]);
    TextBuilder text(row, rowCap);
    text.AppendUnsigned(line.PhysicalLine, 3).Append(L": ");
    CommandId id = line.Command;
    const wchar_t* name = CommandRow(id).Name;
    if (IsBetweenCommand(id)) {
        text.Append(L"if ").Append(ArgShown(line, 0)).Append(L' ').Append(name).Append(L' ')
            .Append(ArgShown(line, 1)).Append(L" and ").Append(ArgShown(line, 2));
    } else if (IsInfixForm(id)) {
        if (IsIfFamilyCommand(id)) text.Append(L"if ");
        text.Append(ArgShown(line, 0)).Append(L' ').Append(name).Append(L' ').Append(ArgShown(line, 1));
    } else {
        text.Append(name);
        for (int i = 0; i < line.ArgCount; ++i) text.Append(L',').Append(ArgShown(line, i));
    }
    // The line feed always ends the row, even when the text was cut.
    out.Append(row, maxChars ? maxChars - 1 : 0).Append(L'\n');
}

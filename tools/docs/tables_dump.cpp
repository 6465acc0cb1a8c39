// Prints the names the interpreter's own tables hold, one per line, for the manual: every
// command a script can write, every built-in function and every built-in variable, each with
// whether it works in this build ("yes") or still reports that it is not available ("no").
//     command<TAB>Name<TAB>yes|no
//     function<TAB>Name<TAB>yes|no
//     variable<TAB>Name<TAB>yes
//     directive<TAB>#Name<TAB>yes
#include <windows.h>

#include <string>

#include "app/startup.h"
#include "base/std_streams.h"
#include "commands/command_routines.h"
#include "expr/builtin_functions.h"
#include "loader/command_table.h"
#include "loader/directives.h"
#include "values/builtin_vars.h"

namespace {

void Emit(std::wstring& out, const wchar_t* kind, const wchar_t* name, bool works) {
    out += kind;
    out += L'\t';
    out += name;
    out += works ? L"\tyes\n" : L"\tno\n";
}

}  // namespace

int wmain() {
    // The modules that own built-in variables register them at start-up.
    RegisterBuiltInVariables();
    std::wstring out;
    for (int id = FirstNamedCommand; id <= LastNamedCommand; ++id) {
        const CommandId command = CommandId(id);
        const bool works = CommandRoutineOf(command) != CommandNotAvailable &&
                           ConditionRoutineOf(command) != ConditionNotAvailable;
        Emit(out, L"command", CommandRow(command).Name, works);
    }
    size_t count = 0;
    const BuiltInFunctionInfo* rows = BuiltInFunctionRows(&count);
    for (size_t i = 0; i < count; ++i)
        Emit(out, L"function", rows[i].Name, rows[i].Routine != nullptr);
    for (size_t i = 0; const wchar_t* name = BuiltInVariableNameAt(i); ++i)
        Emit(out, L"variable", name, true);
    // Not rows of the getter table: variables of their own kinds that every script shares.
    for (const wchar_t* name : {L"Clipboard", L"ClipboardAll", L"ErrorLevel"})
        if (IsBuiltInVariableName(name, wcslen(name))) Emit(out, L"variable", name, true);
    for (size_t i = 0; const wchar_t* name = DirectiveNameAt(i); ++i)
        Emit(out, L"directive", name, true);
    WriteStdOut(out.c_str(), int(out.size()));
    return 0;
}

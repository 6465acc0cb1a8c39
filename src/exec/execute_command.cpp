// The command dispatch: the routine named in the line's row of the command table. Control
// flow never arrives here (the line executor carries it out). A command whose routine is not
// part of the program yet ends the thread with a message naming it, never with a silent
// success.
#include "exec/execute_command.h"
#include "base/messages.h"

#include <string>

#include "commands/command_routines.h"
#include "base/assert.h"
#include "core/error_report.h"
#include "loader/command_table.h"
#include "loader/script_line.h"

namespace {

ExecResult ReportNotAvailable(ScriptLine* line) {
    const wchar_t* name = CommandRow(line->Command).Name;
    std::wstring message = name && *name ? name : MessageText(Msg::UnnamedLine);
    message += ThreadExitText(Msg::NotAvailableSuffix);
    return ReportLineError(line, message.c_str());
}

}  // namespace

ExecResult CommandNotAvailable(ScriptLine* line) { return ReportNotAvailable(line); }

CondResult ConditionNotAvailable(ScriptLine* line) {
    (void)ReportNotAvailable(line);
    return CondResult::Fail;
}

// The executor never hands these rows over; should one arrive, the thread ends.
ExecResult RunByLineExecutor(ScriptLine*) {
    ZRB_ASSERT(!"a control-flow line reached the command dispatch");
    return ExecResult::Fail;
}

CondResult TestedByLineExecutor(ScriptLine*) {
    ZRB_ASSERT(!"a line that is no IF reached the condition dispatch");
    return CondResult::Fail;
}

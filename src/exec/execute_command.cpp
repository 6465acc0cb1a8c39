// The command dispatch: one selection on the command id. Control flow never arrives here
// (the line executor carries it out). A command whose routine is not part of the program
// yet ends the thread with a message naming it, never with a silent success.
#include "exec/execute_command.h"

#include <climits>
#include <string>

#include "commands/file_append.h"
#include "commands/file_dialogs.h"
#include "commands/input_box.h"
#include "commands/message_box.h"
#include "commands/process_commands.h"
#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/script_timers.h"
#include "events/thread_commands.h"
#include "gui/main_window.h"
#include "events/thread_state.h"
#include "exec/command_routines.h"
#include "exec/execute_lines.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"
#include "windows/window_commands.h"

namespace {

ExecResult NotAvailable(ScriptLine* line) {
    const wchar_t* name = CommandRow(line->Command).Name;
    std::wstring message = name && *name ? name : L"This line";
    message += L" is not available yet.  The current thread will exit.";
    return ReportLineError(line, message.c_str());
}

ExecResult ListLines(ScriptLine* line) {
    if (ArgLength(line, 0) == 0) {
        ShowDiagnosticView(ViewLines, false);
        return Ok;
    }
    const int word = ParseOnOff(ArgText(0));
    if (word != WordOn && word != WordOff) return Ok;
    ThreadState& thread = CurrentThread();
    // The ListLines line itself is not kept in the history.
    if (thread.ListLinesOn) ForgetNewestLineHistoryEntry();
    thread.ListLinesOn = word == WordOn;
    return Ok;
}

}  // namespace

void SetErrorLevel(bool failed) {
    if (ScriptVar* var = ErrorLevelVar()) var->AssignText(failed ? L"1" : L"0", 1);
}

void SetErrorLevelNumber(int64_t value) {
    if (ScriptVar* var = ErrorLevelVar()) var->AssignInteger(value);
}

ExecResult ExecuteCommand(ScriptLine* line) {
    switch (line->Command) {
    // The expression was evaluated while the arguments were expanded; Edit has no effect.
    case CmdExpressionLine:
    case CmdEdit:
        return Ok;

    case CmdAssign:
        return AssignLegacy(line);
    case CmdAssignExpr:
        return AssignExpression(line);
    case CmdAddAssign:
    case CmdSubAssign:
    case CmdMultAssign:
    case CmdDivAssign:
        return AssignArithmetic(line);

    case CmdStringLeft:
    case CmdStringRight:
    case CmdStringMid:
    case CmdStringTrimLeft:
    case CmdStringTrimRight:
    case CmdStringLower:
    case CmdStringUpper:
    case CmdStringLen:
    case CmdStringGetPos:
        return StringCommand(line);

    case CmdStringReplace:
    case CmdStringSplit:
    case CmdSplitPath:
    case CmdSort:
    case CmdRandom:
    case CmdFormatTime:
    case CmdTransform:
        return TextLibraryCommand(line);

    case CmdEnvGet:
    case CmdEnvSet:
    case CmdEnvUpdate:
    case CmdOutputDebug:
    case CmdSetBatchLines:
    case CmdSetKeyDelay:
    case CmdSetMouseDelay:
    case CmdSetWinDelay:
    case CmdSetControlDelay:
    case CmdSetTitleMatchMode:
    case CmdSetFormat:
    case CmdAutoTrim:
    case CmdStringCaseSense:
    case CmdDetectHiddenWindows:
    case CmdDetectHiddenText:
    case CmdSetStoreCapslockMode:
    case CmdCoordMode:
    case CmdSendMode:
    case CmdSetDefaultMouseSpeed:
    case CmdFileEncoding:
        return SettingsCommand(line);

    case CmdFileAppend:
        return FileAppendCommand(line);
    case CmdMsgBox:
        return MsgBoxCommand(line);
    case CmdInputBox:
        return InputBoxCommand(line);
    case CmdFileSelectFile:
        return FileSelectFileCommand(line);
    case CmdFileSelectFolder:
        return FileSelectFolderCommand(line);
    case CmdRun:
    case CmdRunWait:
        return RunCommand(line);
    case CmdRunAs:
        return RunAsCommand(line);
    case CmdProcess:
        return ProcessCommand(line);
    case CmdShutdown:
        return ShutdownCommand(line);
    case CmdListLines:
        return ListLines(line);
    case CmdListVars:
        ShowDiagnosticView(ViewVariables, false);
        return Ok;
    case CmdListHotkeys:
        ShowDiagnosticView(ViewHotkeys, false);
        return Ok;
    case CmdKeyHistory:
        if (line->ArgCount && ArgLength(line, 0)) return NotAvailable(line);  // resizing the history
        ShowDiagnosticView(ViewKeyHistory, false);
        return Ok;

    case CmdSleep:
        return SleepCommand(line);
    case CmdSetTimer:
        return SetTimerCommand(line);
    case CmdCritical:
        return CriticalCommand(line);
    case CmdThread:
        return ThreadCommand(line);
    case CmdPause:
        return PauseCommand(line);
    case CmdSuspend:
        return SuspendCommand(line);
    case CmdOnExit:
        return OnExitCommand(line);
    case CmdReload:
        return ReloadCommand(line);

    case CmdWinActivate: return WinActivateCommand(line);
    case CmdWinActivateBottom: return WinActivateBottomCommand(line);
    case CmdWinWait:
    case CmdWinWaitClose:
    case CmdWinWaitActive:
    case CmdWinWaitNotActive: return WinWaitCommand(line);
    case CmdWinMinimize:
    case CmdWinMaximize:
    case CmdWinRestore:
    case CmdWinHide:
    case CmdWinShow: return WinShowStateCommand(line);
    case CmdWinMinimizeAll: return WinMinimizeAllCommand(line);
    case CmdWinMinimizeAllUndo: return WinMinimizeAllUndoCommand(line);
    case CmdWinClose: return WinCloseCommand(line);
    case CmdWinKill: return WinKillCommand(line);
    case CmdWinMove: return WinMoveCommand(line);
    case CmdWinMenuSelectItem: return WinMenuSelectItemCommand(line);
    case CmdWinSet: return WinSetCommand(line);
    case CmdWinSetTitle: return WinSetTitleCommand(line);
    case CmdWinGetTitle: return WinGetTitleCommand(line);
    case CmdWinGetClass: return WinGetClassCommand(line);
    case CmdWinGet: return WinGetCommand(line);
    case CmdWinGetPos: return WinGetPosCommand(line);
    case CmdWinGetText: return WinGetTextCommand(line);
    case CmdGroupAdd: return GroupAddCommand(line);
    case CmdGroupActivate: return GroupActivateCommand(line);
    case CmdGroupDeactivate: return GroupDeactivateCommand(line);
    case CmdGroupClose: return GroupCloseCommand(line);

    // Lines that the executor carries out itself, or that have no routine of their own.
    case CmdElse:
    case CmdRepeat:
        return Fail;

    default:
        // The IF-type lines are evaluated by EvaluateCondition, never dispatched.
        if (line->Command >= CmdIfIn && line->Command <= CmdIfMsgBox) return Fail;
        return NotAvailable(line);
    }
}

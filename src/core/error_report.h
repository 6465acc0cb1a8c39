#pragma once
// Load-time and run-time error reporting: message boxes, or compiler-style lines on
// standard error while loading with ErrorStdOut.
#include <cstdint>

#include "base/exec_result.h"
#include "base/messages.h"

struct ScriptLine;

enum class ErrorKind : int { Error = 0, Warning = 1, Critical = 2 };

// Returns the result the caller passes on: Error -> Fail, Warning -> Ok, Critical -> Fatal.
ExecResult ReportLineError(ScriptLine* line, const wchar_t* message,
                           ErrorKind kind = ErrorKind::Error, const wchar_t* detail = nullptr);
// Always Fail. Attributed to PendingErrorLine when the loader has set one.
ExecResult ReportLoadError(const wchar_t* message, const wchar_t* detail = nullptr);

// The same, for a message of the table.
inline ExecResult ReportLineError(ScriptLine* line, Msg message, ErrorKind kind = ErrorKind::Error,
                                  const wchar_t* detail = nullptr) {
    return ReportLineError(line, MessageText(message), kind, detail);
}
inline ExecResult ReportLoadError(Msg message, const wchar_t* detail = nullptr) {
    return ReportLoadError(MessageText(message), detail);
}
// A run-time error that ends the thread: the message followed by ThreadExitSentence. Fail.
inline ExecResult ReportThreadError(ScriptLine* line, Msg message, const wchar_t* detail = nullptr) {
    return ReportLineError(line, ThreadExitText(message), ErrorKind::Error, detail);
}

// Where reports go instead of message boxes and standard error: the unit tests, which have
// no desktop, register one that records them. A line error is attributed to `Line` (which
// may be none); a load error outside a line has the reader's position as `LineNumber`.
struct ErrorReport {
    bool LoadError;
    ScriptLine* Line;
    uint32_t LineNumber;
    ErrorKind Kind;
    const wchar_t* Message;
    const wchar_t* Detail;
};
using ErrorReportSink = void (*)(const ErrorReport& report);
using ErrorBoxSink = void (*)(const wchar_t* text);
void SetErrorReportSinks(ErrorReportSink reports, ErrorBoxSink boxes);

// The text of a message box (tests check it exactly); `title` defaults to ScriptName.
void ShowErrorBox(const wchar_t* text, const wchar_t* title = nullptr);

// Test build of error reporting: instead of message boxes, every report becomes one text
// line in CapturedErrorReports(). Stands in for core/error_report.cpp in unit tests.
//
// Lines added by RecordingTargets are tokens: a ScriptLine* there is the address of a
// uint32_t holding the line number the line was added at, which is what a report
// attributed to a line shows here.
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/script_context.h"

std::vector<std::wstring>& CapturedErrorReports() {
    static std::vector<std::wstring> reports;
    return reports;
}

namespace {

uint32_t TokenLineNumber(const ScriptLine* line) { return *reinterpret_cast<const uint32_t*>(line); }

void Capture(const wchar_t* what, uint32_t lineNumber, const wchar_t* message, const wchar_t* detail) {
    std::wstring text = what;
    text += L" line " + std::to_wstring(lineNumber) + L": " + (message ? message : L"Unk");
    if (detail && *detail) text += std::wstring(L" [") + detail + L"]";
    CapturedErrorReports().push_back(text);
}

}  // namespace

ExecResult ReportLineError(ScriptLine* line, const wchar_t* message, ErrorKind kind, const wchar_t* detail) {
    Script().PendingErrorLine = line;
    Capture(kind == ErrorKind::Warning ? L"line-warning" : L"line-error", line ? TokenLineNumber(line) : 0,
            message, detail);
    return kind == ErrorKind::Warning ? ExecResult::Ok : kind == ErrorKind::Critical ? ExecResult::Fatal : ExecResult::Fail;
}

ExecResult ReportLoadError(const wchar_t* message, const wchar_t* detail) {
    if (ScriptLine* line = Script().PendingErrorLine) return ReportLineError(line, message, ErrorKind::Error, detail);
    Capture(L"load-error", Script().ReadingLineNumber, message, detail);
    return ExecResult::Fail;
}

void ShowErrorBox(const wchar_t* text, const wchar_t* title) {
    (void)title;
    CapturedErrorReports().push_back(std::wstring(L"box: ") + (text ? text : L""));
}

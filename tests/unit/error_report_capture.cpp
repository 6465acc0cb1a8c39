// The unit tests' error reports: instead of message boxes, every report becomes one text line
// in CapturedErrorReports(). The real reporting code runs; only its output is redirected,
// through the sinks it offers, registered before any test runs.
#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/script_context.h"

std::vector<std::wstring>& CapturedErrorReports() {
    static std::vector<std::wstring> reports;
    return reports;
}

namespace {

void CaptureReport(const ErrorReport& report) {
    const wchar_t* what = report.LoadError ? L"load-error" : report.Kind == ErrorKind::Warning ? L"line-warning" : L"line-error";
    std::wstring text = what;
    text += L" line " + std::to_wstring(report.LineNumber) + L": " + (report.Message ? report.Message : L"Unk");
    if (report.Detail && *report.Detail) text += std::wstring(L" [") + report.Detail + L"]";
    CapturedErrorReports().push_back(text);
}

void CaptureBox(const wchar_t* text) { CapturedErrorReports().push_back(std::wstring(L"box: ") + text); }

const bool Registered = (SetErrorReportSinks(CaptureReport, CaptureBox), true);

}  // namespace

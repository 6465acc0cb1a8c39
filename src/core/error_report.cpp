/*
 * Formats script errors and sends them to a registered sink, to standard error or to a message
 * box, in that order of preference. ReportLineError handles errors tied to a script line, and
 * ReportLoadError those known only by the reader's position. Each can hand over to the other: a
 * missing line goes to the load form, and a set PendingErrorLine goes to the line form. Since the
 * second hand-over always carries a line, the two cannot call each other endlessly.
 */
#include "core/error_report.h"
#include "base/messages.h"

#include <windows.h>

#include "core/exit.h"
#include "core/line_render.h"
#include "core/script_context.h"
#include "base/std_streams.h"
#include "base/text_builder.h"
#include "loader/script_line.h"

namespace {

constexpr size_t ErrorTextChars = 8192;
constexpr size_t MessageCut = 500;
constexpr size_t DetailCut = 100;
constexpr size_t RowCut = 500;
constexpr int ListingContext = 7;

const wchar_t* ClosingSentence() {
    return Script().StartedAsRestart ? MessageText(Msg::ErrorClosingReload)
                                     : MessageText(Msg::ErrorClosingLoad);
}

const wchar_t* SourceName(uint16_t index) {
    const auto& names = Script().FileNames;
    // An index past the list or a null entry gives an empty name, so a report can still be
    // written.
    return index < names.size() && names[index] ? names[index] : L"";
}

ErrorReportSink g_reportSink = nullptr;
ErrorBoxSink g_boxSink = nullptr;

ExecResult ResultOf(ErrorKind kind) {
    return kind == ErrorKind::Warning ? ExecResult::Ok : kind == ErrorKind::Critical ? ExecResult::Fatal : ExecResult::Fail;
}

// Applies while loading only; once the script runs, errors use message boxes even with
// ErrorStdOut.
bool StdErrMode() { return Flags().ErrorStdOut && !Flags().ScriptIsRunning; }

// "%s (%d) : ==> %s\n" and, with a detail, "     Specifically: %s\n".
void WriteCompilerStyle(uint16_t fileIndex, uint32_t lineNumber, const wchar_t* message, const wchar_t* detail) {
    // Static storage keeps these 16,384 characters off the stack; each call overwrites the text
    // before it.
    static wchar_t text[ErrorTextChars * 2];
    TextBuilder out(text, sizeof(text) / sizeof(text[0]));
    out.Append(SourceName(fileIndex)).Append(L" (").AppendUnsigned(lineNumber).Append(L") : ==> ")
        .Append(message).Append(L'\n');
    if (detail && *detail) out.Append(L"     Specifically: ").Append(detail).Append(L'\n');
    WriteStdErr(out.Text());
}

void AppendIncludeName(TextBuilder& out, uint16_t fileIndex) {
    if (fileIndex != 0) out.Append(L" in #include file \"").Append(SourceName(fileIndex)).Append(L'"');
}

void AppendCutDetail(TextBuilder& out, const wchar_t* detail) {
    out.Append(detail, DetailCut);
    // A detail of exactly 100 characters gets no dots; one of 101 does.
    if (wcslen(detail) > DetailCut) out.Append(L"...");
}

void AppendListing(TextBuilder& out, ScriptLine* line) {
    out.Append(L"\tLine#\n");
    ScriptLine* first = line;
    ScriptLine* last = line;
    // With the main window enabled the listing spans up to 7 lines on either side, 15 rows at
    // most. Otherwise first and last both stay on the failing line and one row is shown.
    if (Flags().MainWindowEnabled) {
        for (int i = 0; i < ListingContext && first->Predecessor; ++i) first = first->Predecessor;
        for (int i = 0; i < ListingContext && last->Successor; ++i) last = last->Successor;
    }
    for (ScriptLine* row = first;; row = row->Successor) {
        out.Append(row == line ? L"--->\t" : L"\t");
        // Near the end of the buffer the row limit shrinks to what is left: with 120 characters of
        // room RenderLine gets 120, not 500, and cuts the row so that its line feed still fits.
        size_t room = out.Room();
        RenderLine(*row, out, room < RowCut ? room : RowCut);
        if (row == last || !row->Successor) break;
    }
}

}  // namespace

void SetErrorReportSinks(ErrorReportSink reports, ErrorBoxSink boxes) {
    g_reportSink = reports;
    g_boxSink = boxes;
}

void ShowErrorBox(const wchar_t* text, const wchar_t* title) {
    // The sink receives no title, and null text reaches it as an empty string.
    if (g_boxSink) return g_boxSink(text ? text : L"");
    if (!title) title = Script().ScriptName ? Script().ScriptName : L"";
    MessageBoxW(nullptr, text, title, MB_OK | MB_SETFOREGROUND);
}

ExecResult ReportLineError(ScriptLine* line, const wchar_t* message, ErrorKind kind, const wchar_t* detail) {
    if (!message) message = L"";
    if (!detail) detail = L"";
    ScriptContext& script = Script();
    // A sink replaces the whole report, including the exit request further down. It is tested
    // before the null check on the line, so a report without a line arrives here with line number
    // 0.
    if (g_reportSink) {
        script.PendingErrorLine = line;
        g_reportSink({false, line, line ? line->PhysicalLine : 0, kind, message, detail});
        return ResultOf(kind);
    }
    // The kind is dropped on this path: even a warning without a line comes back as Fail.
    if (!line) return ReportLoadError(message, detail);

    if (StdErrMode()) {
        WriteCompilerStyle(line->SourceIndex, line->PhysicalLine, message, detail);
    } else {
        static wchar_t text[ErrorTextChars];
        TextBuilder out(text, ErrorTextChars);
        out.Append(kind == ErrorKind::Warning ? L"Warning" : kind == ErrorKind::Critical ? L"Critical Error" : L"Error");
        AppendIncludeName(out, line->SourceIndex);
        out.Append(L": ").Append(message, MessageCut).Append(L"\n\n");
        if (*detail) {
            out.Append(L"Specifically: ");
            AppendCutDetail(out, detail);
            out.Append(L"\n\n");
        }
        AppendListing(out, line);
        // The closing sentence is added for critical errors and for plain errors during loading,
        // not for warnings or for plain errors in a running script.
        if (kind == ErrorKind::Critical || (kind == ErrorKind::Error && !Flags().ScriptIsRunning))
            out.Append(L'\n').Append(ClosingSentence());
        // Set before the box opens, so that a load error reported from now on is attributed to
        // this line.
        script.PendingErrorLine = line;
        ShowErrorBox(out.Text());
    }
    // RequestExit comes back when an OnExit routine ran without exiting, so the caller still needs
    // the Fatal result below.
    if (kind == ErrorKind::Critical && Flags().ScriptIsRunning) RequestExit(ExitReason::Error, false, 0);
    return ResultOf(kind);
}

ExecResult ReportLoadError(const wchar_t* message, const wchar_t* detail) {
    if (!message) message = L"Unk";
    if (!detail) detail = L"";
    ScriptContext& script = Script();
    // Comes before the sink test, so that a sink sees this as a line error with its line, not as a
    // load error.
    if (script.PendingErrorLine) {
        (void)ReportLineError(script.PendingErrorLine, message, ErrorKind::Error, detail);
        return ExecResult::Fail;
    }
    if (g_reportSink) {
        g_reportSink({true, nullptr, script.ReadingLineNumber, ErrorKind::Error, message, detail});
        return ExecResult::Fail;
    }
    if (StdErrMode()) {
        WriteCompilerStyle(script.ReadingFileIndex, script.ReadingLineNumber, message, detail);
        return ExecResult::Fail;
    }
    static wchar_t text[ErrorTextChars];
    TextBuilder out(text, ErrorTextChars);
    out.Append(L"Error at line ").AppendUnsigned(script.ReadingLineNumber);
    AppendIncludeName(out, script.ReadingFileIndex);
    out.Append(L".\n\n");
    if (*detail) {
        out.Append(L"Line Text: ");
        AppendCutDetail(out, detail);
        out.Append(L"\nError: ");
    }
    out.Append(message).Append(L"\n\n").Append(ClosingSentence());
    ShowErrorBox(out.Text());
    return ExecResult::Fail;
}

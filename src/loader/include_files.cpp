// #Include and #IncludeAgain: reading the files a script takes in, where their lines stand.
#include <windows.h>

#include <string>

#include "base/messages.h"
#include "core/arena.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/include_paths.h"
#include "loader/include_source.h"
#include "loader/reader.h"
#include "loader/reader_internal.h"

namespace reader {
namespace {

// File indices are 16 bits in every line; index 0 is the script.
constexpr size_t MaxTexts = 65535;

// Converts in two calls, the first only measuring. Empty text returns early because the system
// call treats a length of 0 as an error; a failed conversion gives an empty string.
std::string ToUtf8(const wchar_t* text, size_t length) {
    if (length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, int(length), out.data(), n, nullptr, nullptr);
    return out;
}

// The reverse of ToUtf8, with the same early return for empty text and an empty result on failure.
std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

ExecResult CannotOpen(const std::wstring& name, const wchar_t* line) {
    std::wstring message = MessageText(Msg::IncludeCannotOpen);
    // The message has to contain "%s". It is replaced as text, not formatted, so a "%" in the file
    // name does no harm.
    message.replace(message.find(L"%s"), 2, name);
    return ReportLoadError(message.c_str(), line);
}

}  // namespace

// Returns whether the line is one of the two include directives; `result` is set only in that
// case. A true return can therefore still carry a failure.
bool TryIncludeLine(ReaderSession& session, const wchar_t* line, size_t n, ExecResult& result) {
    // The directive word and its parameter split as every directive's are.
    const wchar_t delimiter = Lexical().Delimiter;
    size_t end = 0;
    while (end < n && !IsBlank(line[end]) && line[end] != delimiter) ++end;
    const bool again = EqualsNoCase(line, end, L"#IncludeAgain");
    if (!again && !EqualsNoCase(line, end, L"#Include")) return false;
    size_t pos = SkipBlanks(line, n, end);
    if (pos < n && line[pos] == delimiter) pos = SkipBlanks(line, n, pos + 1);

    const std::string paramText = ToUtf8(line + pos, n - pos);
    const IncludeParam param = ParseIncludeParam(paramText);
    // Also reached by "*i" alone, which asks to ignore a missing file but names none.
    if (param.Path.empty()) {
        result = ReportLoadError(Msg::Param1Required, line);
        return true;
    }
    IncludeState* state = session.Includes;
    // With no include state there is nowhere to look, so every file counts as missing.
    if (!state) {
        result = param.IgnoreMissing ? ExecResult::Ok : CannotOpen(FromUtf8(param.Path), line);
        return true;
    }
    const std::string path = ResolveIncludePath(state->Folder, param.Path);
    std::string_view bytes;
    switch (state->Source->Find(path, bytes)) {
        case IncludeSource::Kind::Folder:
            // Naming a folder reads nothing; it becomes the base for relative paths from here on.
            state->Folder = path;
            result = ExecResult::Ok;
            return true;
        case IncludeSource::Kind::Missing:
            result = param.IgnoreMissing ? ExecResult::Ok : CannotOpen(state->Source->DisplayName(path), line);
            return true;
        case IncludeSource::Kind::File:
            break;
    }
    // A file read by either directive is one that #Include does not read again.
    const bool takenBefore = !state->Taken.insert(IncludePathKey(path)).second;
    // A file that names itself by #Include ends here quietly. By #IncludeAgain it goes on until
    // the depth limit below stops it.
    if (takenBefore && !again) {
        result = ExecResult::Ok;
        return true;
    }
    ScriptContext& script = Script();
    if (state->Depth >= MaxIncludeDepth) {
        result = ReportLoadError(Msg::IncludeNestingTooDeep, line);
        return true;
    }
    // Refusing at 65535 names keeps the highest index at 65534, which fits the 16 bits of a line's
    // file index.
    if (script.FileNames.size() >= MaxTexts) {
        result = ReportLoadError(Msg::TooManyIncludeFiles, line);
        return true;
    }
    const std::wstring name = state->Source->DisplayName(path);
    // The name has to last longer than this call, which the local string does not.
    const wchar_t* kept = ScriptArena().CopyText(name.c_str(), ptrdiff_t(name.size()));
    if (!kept) {
        result = ExecResult::Fail;  // reported by the arena
        return true;
    }
    // Without this entry the first included file would get index 0 and pass for the script.
    if (script.FileNames.empty()) script.FileNames.push_back(L"");  // index 0 is the script's
    script.FileNames.push_back(kept);
    ++state->Depth;
    // `bytes` is a view, so the source has to keep the data in place until the whole file is read,
    // nested includes among them. The index is fixed before the call because those includes add
    // names of their own.
    result = ReadText(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), session.Targets, state,
                      uint16_t(script.FileNames.size() - 1));
    // Runs on failure as well, so Depth always equals the number of included files open at the
    // moment.
    --state->Depth;
    // Errors of the lines after this one are not the included file's.
    script.PendingErrorLine = nullptr;
    return true;
}

}  // namespace reader

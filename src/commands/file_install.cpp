// FileInstall, Source, Dest [, Flag]: a file the packer took in beside the script, written
// out of the executable's archive.
#include "commands/command_routines.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "commands/replace_file.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "exec/prepare_args.h"
#include "loader/include_paths.h"
#include "loader/script_line.h"
#include "loader/script_source.h"
#include "values/error_level.h"

namespace {

// With length -1 the count n includes the closing NUL, so 1 means an empty text and 0 a failed
// conversion; both give an empty string. The second call writes its NUL over the string's own
// terminator.
std::string ToUtf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

// ErrorLevel is 1 from the start and changes only if the entry was read and the destination was
// written.
ExecResult FileInstallCommand(ScriptLine* line) {
    const wchar_t* source = ArgText(0);
    const std::wstring dest = ArgText(1);
    SetErrorLevel(true);
    if (!*source || dest.empty()) return ExecResult::Ok;
    // Unless the flag is 1, anything already at the destination, even a folder, is kept and
    // ErrorLevel stays 1.
    if (ArgToInteger(line, 2) != 1 && GetFileAttributesW(dest.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ExecResult::Ok;
    const wchar_t* exe = Script().ExePath;
    std::vector<uint8_t> bytes;
    const ArchiveStatus status =
        ReadPackedEntry(exe, std::string(InstalledFileEntryPrefix) + ToUtf8(source), bytes);
    // A damaged archive is the one case that shows a message; the script still goes on.
    if (status == ArchiveStatus::Corrupted) {
        ShowErrorBox(MessageText(Msg::ExeCorrupted), exe);
        return ExecResult::Ok;
    }
    if (status == ArchiveStatus::Ok) SetErrorLevel(!ReplaceFileContents(dest, [&](HANDLE file) { return WriteAllBytes(file, bytes.data(), bytes.size()); }));
    return ExecResult::Ok;
}

// FileInstall, Source, Dest [, Flag]: a file the packer took in beside the script, written
// out of the executable's archive.
#include "commands/command_routines.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/messages.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "exec/prepare_args.h"
#include "loader/include_paths.h"
#include "loader/script_line.h"
#include "loader/script_source.h"
#include "values/error_level.h"

namespace {

std::string ToUtf8(const wchar_t* text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return {};
    std::string out(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Writes beside the destination and renames over it, so that a failure (a full disk, a
// locked target) leaves the old file whole, or no file.
bool WriteReplacing(const std::wstring& dest, const std::vector<uint8_t>& bytes) {
    const std::wstring temporary = dest + L".zrb" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = bytes.empty() || (WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
                                written == bytes.size());
    ok = FlushFileBuffers(file) && ok;
    CloseHandle(file);
    if (ok) ok = MoveFileExW(temporary.c_str(), dest.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

}  // namespace

ExecResult FileInstallCommand(ScriptLine* line) {
    const wchar_t* source = ArgText(0);
    const std::wstring dest = ArgText(1);
    SetErrorLevel(true);
    if (!*source || dest.empty()) return ExecResult::Ok;
    if (ArgToInteger(line, 2) != 1 && GetFileAttributesW(dest.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ExecResult::Ok;
    const wchar_t* exe = Script().ExePath;
    std::vector<uint8_t> bytes;
    const ArchiveStatus status =
        ReadPackedEntry(exe, std::string(InstalledFileEntryPrefix) + ToUtf8(source), bytes);
    if (status == ArchiveStatus::Corrupted) {
        ShowErrorBox(MessageText(Msg::ExeCorrupted), exe);
        return ExecResult::Ok;
    }
    if (status == ArchiveStatus::Ok) SetErrorLevel(!WriteReplacing(dest, bytes));
    return ExecResult::Ok;
}

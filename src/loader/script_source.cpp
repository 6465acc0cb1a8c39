#include "loader/script_source.h"
#include "base/messages.h"

#include <windows.h>

#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/archive.h"

namespace {

bool ReadWholeFile(const wchar_t* path, std::vector<uint8_t>& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < (1LL << 30);
    if (ok) {
        bytes.resize(size_t(size.QuadPart));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            DWORD chunk = 0;
            DWORD want = DWORD(bytes.size() - done > (1u << 24) ? (1u << 24) : bytes.size() - done);
            ok = ReadFile(file, bytes.data() + done, want, &chunk, nullptr) && chunk > 0;
            done += chunk;
        }
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

bool ExtractScriptText(const wchar_t* exePath, std::vector<uint8_t>& fileBytes, std::string_view& script) {
    ArchiveView archive;
    ArchiveStatus status = ReadWholeFile(exePath, fileBytes)
                               ? ArchiveOpen(fileBytes.data(), fileBytes.size(), archive)
                               : ArchiveStatus::Corrupted;
    if (status == ArchiveStatus::Corrupted) {
        ShowErrorBox(MessageText(Msg::ExeCorrupted), exePath);
        return false;
    }
    if (status == ArchiveStatus::Ok) {
        if (ArchiveExtract(archive, ScriptEntryName, script)) return true;
        if (ArchiveExtract(archive, ScriptWithIconEntryName, script)) {
            Script().HasCustomIcon = true;
            return true;
        }
    }
    ShowErrorBox(MessageText(Msg::ScriptNotInExe), exePath);
    return false;
}

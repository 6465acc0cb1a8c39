/*
 * Reads an executable whole into memory, opens the archive appended to it and hands out the
 * script, the files it includes and the paths stored with them. PackedIdentityPath leaves the
 * bytes it read in g_early, and the next PackedScript::Open for the same path takes them over;
 * without such a read, Open goes to the disk. ScriptPath and Find search the archive that Open
 * filled, so Open must have succeeded first. ReadPackedEntry stands apart and reads the file anew
 * on each call.
 */
#include "loader/script_source.h"
#include "base/messages.h"

#include <windows.h>

#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/include_paths.h"

namespace {

// Refuses files of 1 GiB or more; an empty file succeeds with no bytes. On failure `bytes` may
// hold a partial read, so callers must go by the result.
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
            // At most 16 MiB are asked for at a time, so 40 MiB arrive as 16, 16 and 8. A read of
            // zero bytes means the file ended early; treating it as a failure keeps the loop from
            // running forever.
            ok = ReadFile(file, bytes.data() + done, want, &chunk, nullptr) && chunk > 0;
            done += chunk;
        }
    }
    CloseHandle(file);
    return ok;
}

// The identity is read before loading; loading then takes the same bytes over instead of
// reading the executable a second time.
struct EarlyRead {
    // Empty when no early read is waiting to be taken over.
    std::wstring Path;
    std::vector<uint8_t> Bytes;
    bool Ok = false;
};
EarlyRead g_early;

// An early read is handed out once and then cleared, so a second call goes to the disk. If the
// early read failed, that failure is returned without another attempt.
bool ReadExecutable(const wchar_t* exePath, std::vector<uint8_t>& bytes) {
    if (!g_early.Path.empty() && g_early.Path == exePath) {
        const bool ok = g_early.Ok;
        bytes = std::move(g_early.Bytes);
        g_early = EarlyRead();
        return ok;
    }
    return ReadWholeFile(exePath, bytes);
}

// Asks for the length first and converts second. Empty text returns early because
// MultiByteToWideChar fails on a length of 0.
std::wstring FromUtf8(std::string_view text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
    return out;
}

using DosFileNameFn = wchar_t*(__cdecl*)(const char*);

// Wine's own conversion from a Unix path to the name Windows programs see; absent on
// Windows itself.
DosFileNameFn WineDosFileName() {
    // Looked up once. A null result also tells the callers that the program is not running under
    // Wine.
    static DosFileNameFn fn = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        return kernel ? reinterpret_cast<DosFileNameFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                      : nullptr;
    }();
    return fn;
}

}  // namespace

std::wstring PackedPathForWindows(std::string_view path) {
    if (path.empty() || path[0] != '/') return FromUtf8(path);
    if (DosFileNameFn convert = WineDosFileName()) {
        // The conversion takes a terminated string, which a string_view does not promise.
        const std::string terminated(path);
        if (wchar_t* dos = convert(terminated.c_str())) {
            std::wstring out(dos);
            // Wine allocates the name on the process heap and leaves freeing it to the caller,
            // hence the copy.
            HeapFree(GetProcessHeap(), 0, dos);
            return out;
        }
        // Wine maps its Z: drive onto the Unix root.
        std::wstring out = L"Z:" + FromUtf8(path);
        for (wchar_t& c : out)
            if (c == L'/') c = L'\\';
        return out;
    }
    return FromUtf8(path);
}

std::wstring PackedIdentityPath(const wchar_t* exePath) {
    // The outcome stays in g_early even when no identity is found, so loading can still take the
    // bytes over.
    g_early = EarlyRead();
    g_early.Path = exePath;
    g_early.Ok = ReadWholeFile(exePath, g_early.Bytes);
    ArchiveView archive;
    std::string_view identity;
    if (!g_early.Ok || ArchiveOpen(g_early.Bytes.data(), g_early.Bytes.size(), archive) != ArchiveStatus::Ok ||
        !ArchiveExtract(archive, IdentityEntryName, identity) || identity.empty())
        return {};
    // A Linux path means nothing to a program outside Wine.
    if (identity[0] == '/' && !WineDosFileName()) return {};
    return PackedPathForWindows(identity);
}

bool PackedScript::Open(const wchar_t* exePath) {
    // An unreadable file counts as corrupted. A file without an archive ends in the same message
    // as an archive without a script.
    ArchiveStatus status = ReadExecutable(exePath, fileBytes_)
                               ? ArchiveOpen(fileBytes_.data(), fileBytes_.size(), archive_)
                               : ArchiveStatus::Corrupted;
    if (status == ArchiveStatus::Corrupted) {
        ShowErrorBox(MessageText(Msg::ExeCorrupted), exePath);
        return false;
    }
    if (status == ArchiveStatus::Ok) {
        if (ArchiveExtract(archive_, ScriptEntryName, text_)) return true;
        // The icon flag is carried by the entry's name alone: the script is stored under one of
        // two names, and this one sets it.
        if (ArchiveExtract(archive_, ScriptWithIconEntryName, text_)) {
            Script().HasCustomIcon = true;
            return true;
        }
    }
    ShowErrorBox(MessageText(Msg::ScriptNotInExe), exePath);
    return false;
}

std::string_view PackedScript::ScriptPath() {
    std::string_view path;
    return ArchiveExtract(archive_, SourcePathEntryName, path) ? path : std::string_view();
}

IncludeSource::Kind PackedScript::Find(std::string_view path, std::string_view& bytes) {
    const std::string key = IncludePathKey(path);
    // The prefix has to match exactly, the path only by its key. Comparing the lengths first
    // spares building a key for most names that cannot match.
    auto matches = [&](std::string_view name, std::string_view prefix) {
        return name.size() == prefix.size() + path.size() && name.substr(0, prefix.size()) == prefix &&
               IncludePathKey(name.substr(prefix.size())) == key;
    };
    // The first match in archive order wins. `bytes` is set for a file only and left alone for
    // Folder and Missing.
    for (const ArchiveEntryRef& entry : archive_.Entries) {
        if (matches(entry.Name, IncludedFileEntryPrefix)) {
            bytes = entry.Bytes;
            return Kind::File;
        }
        if (matches(entry.Name, IncludedFolderEntryPrefix)) return Kind::Folder;
    }
    return Kind::Missing;
}

std::wstring PackedScript::DisplayName(std::string_view path) { return PackedPathForWindows(path); }

ArchiveStatus ReadPackedEntry(const wchar_t* exePath, std::string_view name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::vector<uint8_t> file;
    if (!ReadWholeFile(exePath, file)) return ArchiveStatus::Corrupted;
    ArchiveView archive;
    const ArchiveStatus status = ArchiveOpen(file.data(), file.size(), archive);
    if (status != ArchiveStatus::Ok) return status;
    // Names compare as the file names they are: without regard to letter case or slash.
    const std::string key = IncludePathKey(name);
    for (const ArchiveEntryRef& entry : archive.Entries)
        if (IncludePathKey(entry.Name) == key) {
            // Copied, because `file` and `archive` end with this call.
            bytes.assign(entry.Bytes.begin(), entry.Bytes.end());
            return ArchiveStatus::Ok;
        }
    return ArchiveStatus::NoArchive;
}

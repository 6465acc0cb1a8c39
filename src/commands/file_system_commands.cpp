// The commands that delete, copy, move, create and inspect files and folders. None shows a
// message: ErrorLevel says "0" or "1" for one item, or counts the files a pattern failed on.
// Paths are limited to 259 characters; a longer result counts as a failure, never truncated.
#include "commands/command_routines.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

#include "base/file_attributes.h"
#include "core/script_context.h"
#include "events/thread_state.h"
#include "exec/loop_items.h"
#include "exec/prepare_args.h"
#include "exec/timestamps.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

// MAX_PATH counts the terminating null, so a path may hold one character less.
constexpr size_t MaxPathChars = MAX_PATH - 1;  // 259

bool HasWildcards(const wchar_t* text) { return std::wcspbrk(text, L"?*") != nullptr; }

// Matches exactly "." and ".."; a name such as ".git" is not a dot entry. WalkPattern depends on
// this to keep from recursing into the same folder again or climbing to its parent.
bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

// The pattern's folder part, up to and including the last backslash (empty when none).
std::wstring FolderOf(const wchar_t* pattern) {
    // The backslash stays in the result, so callers can append a found name directly: "C:\a\*.txt"
    // gives "C:\a\", and "*.txt" gives an empty folder, which leaves found names relative.
    const wchar_t* slash = std::wcsrchr(pattern, L'\\');
    return slash ? std::wstring(pattern, size_t(slash - pattern) + 1) : std::wstring();
}

DWORD AttributesOf(const wchar_t* path) { return GetFileAttributesW(path); }
// The comparison with INVALID_FILE_ATTRIBUTES must stay: that value has every bit set, so a
// missing path would otherwise pass the directory test.
bool IsFolder(const wchar_t* path) {
    const DWORD a = AttributesOf(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty file argument means the current item of the innermost file-pattern loop.
std::wstring FileArgOrLoopFile(int index) {
    // Without an argument and outside a file loop the result is empty, which the callers treat as
    // a failure before any file is touched.
    const wchar_t* text = ArgText(index);
    if (*text) return text;
    const FileLoopItem* item = CurrentThread().LoopFile;
    return item ? item->cFileName : L"";
}

// The shell's file operation, silently: no confirmation, progress or error dialogs.
bool ShellOperation(UINT operation, const std::wstring& from, const std::wstring& to, FILEOP_FLAGS extra = 0) {
    // Both lists end with two terminators.
    std::wstring source = from + L'\0';
    // The explicit null plus the one c_str() supplies make the double terminator. With a single
    // one the shell would read on past the path looking for more names.
    std::wstring target = to + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = operation;
    op.pFrom = source.c_str();
    // Deleting has no target, so an empty `to` is passed as null.
    op.pTo = to.empty() ? nullptr : target.c_str();
    op.fFlags = FILEOP_FLAGS(FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI | extra);
    // The call can return 0 although some part was aborted, so success needs both tests.
    return SHFileOperationW(&op) == 0 && !op.fAnyOperationsAborted;
}

// Works from the inside out: it recurses to the nearest existing ancestor, then creates each level
// on the way back. For "C:\a\b" it first handles "C:\a", whose own parent "C:" is skipped, then
// creates "C:\a" and finally "C:\a\b". Folders made before a later level fails are left in place.
bool CreateFolderWithParents(const std::wstring& path) {
    if (path.size() > MaxPathChars) return false;
    const DWORD a = AttributesOf(path.c_str());
    // An existing folder is a success and ends the recursion; an existing file of that name is a
    // failure, since no folder can take its place.
    if (a != INVALID_FILE_ATTRIBUTES) return (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const size_t slash = path.find_last_of(L'\\');
    if (slash != std::wstring::npos && slash > 0) {
        const std::wstring parent = path.substr(0, slash);
        // A drive ("C:") or a share root needs no creating.
        if (!(parent.size() == 2 && parent[1] == L':') && !CreateFolderWithParents(parent)) return false;
    }
    // ERROR_ALREADY_EXISTS is accepted because something else may create the folder between the
    // attribute check above and this call.
    return CreateDirectoryW(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

// The destination name for a found file: each "*" of the destination's name part becomes
// the found name without extension, each "*" of its extension part the found extension.
std::wstring ExpandDestName(const std::wstring& dest, const wchar_t* found) {
    // Only the part after the last backslash is expanded, so dots in folder names can't be
    // mistaken for the start of an extension.
    const size_t slash = dest.find_last_of(L'\\');
    const size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    std::wstring destName = dest.substr(nameStart);
    // Without a star the destination is used as it stands, so each file found by a pattern gets
    // the same target name.
    if (destName.find(L'*') == std::wstring::npos) return dest;
    const std::wstring foundName(found);
    // The split is at the last dot: "a.b.txt" has base "a.b" and extension "txt", so the
    // destination "*.bak" becomes "a.b.bak".
    const size_t foundDot = foundName.find_last_of(L'.');
    const std::wstring foundBase = foundDot == std::wstring::npos ? foundName : foundName.substr(0, foundDot);
    const std::wstring foundExt = foundDot == std::wstring::npos ? L"" : foundName.substr(foundDot + 1);
    const size_t destDot = destName.find_last_of(L'.');
    std::wstring base = destDot == std::wstring::npos ? destName : destName.substr(0, destDot);
    std::wstring ext = destDot == std::wstring::npos ? L"" : destName.substr(destDot + 1);
    auto replaceStars = [](std::wstring& text, const std::wstring& with) {
        std::wstring out;
        for (wchar_t c : text) {
            if (c == L'*') out += with;
            else out += c;
        }
        text = out;
    };
    replaceStars(base, foundBase);
    replaceStars(ext, foundExt);
    // The dot is written only before a non-empty extension; "*.*" applied to "README" therefore
    // gives "README" and not "README.".
    return dest.substr(0, nameStart) + base + (ext.empty() ? L"" : L"." + ext);
}

// Makes a path absolute against the current directory, or returns an empty string when it is empty
// or too long. Callers test for the empty string rather than for an error code.
std::wstring FullPathOf(const wchar_t* path) {
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path, MAX_PATH, full, nullptr);
    // When the buffer is too small the function returns the size it needs instead of the length
    // written, hence the upper check.
    if (!length || length >= MAX_PATH) return L"";
    std::wstring result(full, length);
    // A trailing backslash is dropped so that callers can append "\*.*", but a root such as "C:\"
    // keeps it: "C:" alone would mean the current folder of that drive.
    if (result.size() > 3 && result.back() == L'\\') result.pop_back();
    return result;
}

// FileCopy and FileMove: the number of files that failed.
int64_t CopyOrMove(const wchar_t* sourceArg, const wchar_t* destArg, bool overwrite, bool move) {
    // Both arguments become absolute before the search starts, so the whole run works on fixed
    // folders. An argument that can't be resolved counts as one failure.
    std::wstring source = FullPathOf(sourceArg);
    std::wstring dest = FullPathOf(destArg);
    if (source.empty() || dest.empty()) return 1;
    // A folder as source stands for the files directly in it, and a folder as destination keeps
    // the found names, through the "*.*" that ExpandDestName fills in.
    if (IsFolder(source.c_str())) source += L"\\*.*";
    if (IsFolder(dest.c_str())) dest += L"\\*.*";
    const std::wstring folder = FolderOf(source.c_str());
    int64_t failures = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(source.c_str(), &found);
    // A search that finds nothing adds no failure, so the count is 0.
    if (search == INVALID_HANDLE_VALUE) return 0;
    do {
        // In a do-while loop `continue` jumps to the condition, so the search still advances to
        // the next entry. Subfolders are passed over and not counted.
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring from = folder + found.cFileName;
        const std::wstring to = ExpandDestName(dest, found.cFileName);
        // The lengths are checked per file because a short pattern can still join with a long
        // found name to exceed the limit.
        if (from.size() > MaxPathChars || to.size() > MaxPathChars) {
            ++failures;
            continue;
        }
        bool done;
        if (move) {
            // The first try never replaces anything, because MOVEFILE_REPLACE_EXISTING is not
            // passed. An occupied destination makes it fail, and only `overwrite` leads to the
            // second try.
            done = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED);
            if (!done && overwrite) {
                // MoveFileEx with its copy allowed copies across volumes and deletes the
                // source only after the copy succeeded, so the old destination goes first.
                DeleteFileW(to.c_str());
                done = MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED);
            }
        } else {
            // The last parameter of CopyFile means "fail if it exists", so the flag is inverted.
            done = CopyFileW(from.c_str(), to.c_str(), !overwrite);
        }
        if (!done) ++failures;
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return failures;
}

// The legacy dialect gets only 0 or 1, other scripts the real count: three failed files give 1 or
// 3. Only FileCopy and FileMove go through here; the other pattern commands set the count
// directly.
void SetFailureCount(int64_t failures) {
    if (Script().LegacyDialect) SetErrorLevel(failures != 0);
    else SetErrorLevelNumber(failures);
}

// Translates the script's digit into the mode WalkPattern expects: empty or "0" gives 1 (files
// only), "1" gives 2 (files and folders), "2" gives 3 (folders only). Other text gives 0, which
// callers must reject before walking.
int ModeOf(const wchar_t* text) {
    if (!*text || !std::wcscmp(text, L"0")) return 1;
    if (!std::wcscmp(text, L"1")) return 2;
    if (!std::wcscmp(text, L"2")) return 3;
    return 0;
}

// Applies `action` to every entry of the pattern (the mode choosing files and folders),
// through all subfolders when asked; the number of failures.
template <typename Action>
int64_t WalkPattern(const std::wstring& pattern, int mode, bool recurse, Action action) {
    const std::wstring folder = FolderOf(pattern.c_str());
    const std::wstring namePattern = pattern.substr(folder.size());
    // A name without wildcards points at one item on purpose, so the mode doesn't filter it: a
    // folder given by name is processed even in files-only mode.
    const bool named = !HasWildcards(namePattern.c_str());
    int64_t failures = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (IsDotEntry(found.cFileName)) continue;
            const bool isDir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Mode 1 drops folders and mode 3 drops files; mode 2 drops neither.
            if (!named && (isDir ? mode == 1 : mode == 3)) continue;
            const std::wstring path = folder + found.cFileName;
            // The length test comes first, so the action is never called with a path over the
            // limit; such an entry counts as a failure.
            if (path.size() > MaxPathChars || !action(path, found)) ++failures;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    // The 3 is the length of the "*.*" appended for the subfolder search.
    if (!recurse || folder.size() + 3 > MaxPathChars) return failures;
    // A second search is needed because the first one returns only names that fit the pattern;
    // "*.txt" would not reveal a subfolder called "docs".
    search = FindFirstFileW((folder + L"*.*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return failures;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotEntry(found.cFileName)) continue;
        // Moves the name pattern one level down: "C:\a\*.txt" with subfolder "b" becomes
        // "C:\a\b\*.txt". Each level has its own `found` and search handle, so the recursion
        // doesn't disturb the loop it is called from, but one handle stays open per level.
        failures += WalkPattern(folder + found.cFileName + L"\\" + namePattern, mode, recurse, action);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return failures;
}

// Setting bit 0x20 turns an ASCII capital into its small letter, so case doesn't matter. An
// unknown letter gives 0, which FileSetAttribCommand ignores.
DWORD AttributeBit(wchar_t letter) {
    switch (letter | 0x20) {
    case L'r': return FILE_ATTRIBUTE_READONLY;
    case L'a': return FILE_ATTRIBUTE_ARCHIVE;
    case L's': return FILE_ATTRIBUTE_SYSTEM;
    case L'h': return FILE_ATTRIBUTE_HIDDEN;
    case L'n': return FILE_ATTRIBUTE_NORMAL;
    case L'o': return FILE_ATTRIBUTE_OFFLINE;
    case L't': return FILE_ATTRIBUTE_TEMPORARY;
    default: return 0;
    }
}

// The time FileGetTime and FileSetTime work on: "A" access, "C" creation, else modification.
FILETIME* ChosenTime(WIN32_FILE_ATTRIBUTE_DATA& data, const wchar_t* which) {
    // Returns a pointer into the caller's `data`, valid only as long as that is. Empty text gives
    // 0 | 0x20, a space, and so selects the modification time.
    switch (*which | 0x20) {
    case L'a': return &data.ftLastAccessTime;
    case L'c': return &data.ftCreationTime;
    default: return &data.ftLastWriteTime;
    }
}

}  // namespace

// A plain name is deleted directly and reports 0 or 1. A pattern is searched, deletes files only,
// and reports how many could not be deleted; no match reports 0.
ExecResult FileDeleteCommand(ScriptLine* line) {
    const wchar_t* pattern = ArgText(0);
    if (!HasWildcards(pattern)) {
        SetErrorLevel(!DeleteFileW(pattern));
        return ExecResult::Ok;
    }
    if (std::wcslen(pattern) > MaxPathChars) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    const std::wstring folder = FolderOf(pattern);
    int64_t failures = 0;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring path = folder + found.cFileName;
            if (path.size() > MaxPathChars || !DeleteFileW(path.c_str())) ++failures;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    SetErrorLevelNumber(failures);
    return ExecResult::Ok;
}

ExecResult FileRecycleCommand(ScriptLine* line) {
    // The path must be absolute: the shell ignores FOF_ALLOWUNDO for a relative one and would
    // delete the file for good. An empty argument stays empty and fails, instead of reaching the
    // shell.
    const std::wstring path = *ArgText(0) ? FullPathOf(ArgText(0)) : L"";
    SetErrorLevel(path.empty() || !ShellOperation(FO_DELETE, path, L"", FOF_ALLOWUNDO));
    return ExecResult::Ok;
}

ExecResult FileRecycleEmptyCommand(ScriptLine* line) {
    // Looked up by name: the program still starts on a system whose shell lacks it.
    using EmptyBinFn = HRESULT(WINAPI*)(HWND, const wchar_t*, DWORD);
    // The static initializer runs once, on first use. The library is deliberately not released,
    // since the stored pointer is called on later uses too.
    static const auto emptyBin = [] {
        HMODULE shell = LoadLibraryW(L"shell32.dll");
        return shell ? reinterpret_cast<EmptyBinFn>(reinterpret_cast<void*>(GetProcAddress(shell, "SHEmptyRecycleBinW")))
                     : nullptr;
    }();
    const wchar_t* drive = ArgText(0);
    // A null drive asks for the bins of all drives. If the function wasn't found, the first test
    // prevents a call through a null pointer.
    SetErrorLevel(!emptyBin || FAILED(emptyBin(nullptr, *drive ? drive : nullptr,
                                                SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND)));
    return ExecResult::Ok;
}

ExecResult FileCopyCommand(ScriptLine* line) {
    SetFailureCount(CopyOrMove(ArgText(0), ArgText(1), ArgToInteger(line, 2) == 1, false));
    return ExecResult::Ok;
}

ExecResult FileMoveCommand(ScriptLine* line) {
    SetFailureCount(CopyOrMove(ArgText(0), ArgText(1), ArgToInteger(line, 2) == 1, true));
    return ExecResult::Ok;
}

ExecResult FileCreateDirCommand(ScriptLine* line) {
    const wchar_t* path = ArgText(0);
    // The loop below strips trailing backslashes, because CreateFolderWithParents splits at the
    // last one and would otherwise take "C:\a" for the parent of "C:\a\". A lone "\" is kept.
    std::wstring folder(path);
    while (folder.size() > 1 && folder.back() == L'\\') folder.pop_back();
    SetErrorLevel(folder.empty() || !CreateFolderWithParents(folder));
    return ExecResult::Ok;
}

ExecResult FileRemoveDirCommand(ScriptLine* line) {
    const wchar_t* path = ArgText(0);
    if (!*path || !IsFolder(path)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    // Only the value 1 removes the folder with its contents, and permanently, as FOF_ALLOWUNDO
    // isn't passed. Otherwise RemoveDirectory is used, which fails on a folder that isn't empty.
    if (ArgToInteger(line, 1) == 1) SetErrorLevel(!ShellOperation(FO_DELETE, FullPathOf(path), L""));
    else SetErrorLevel(!RemoveDirectoryW(path));
    return ExecResult::Ok;
}

ExecResult FileCopyDirCommand(ScriptLine* line) {
    const std::wstring source = FullPathOf(ArgText(0));
    const std::wstring dest = FullPathOf(ArgText(1));
    const bool overwrite = ArgToInteger(line, 2) == 1;
    bool failed = source.empty() || dest.empty() || !IsFolder(source.c_str());
    if (!failed) {
        // An existing destination folder needs the overwrite flag. If a file has that name,
        // CreateFolderWithParents returns false and the command fails.
        if (IsFolder(dest.c_str())) failed = !overwrite;
        else failed = !CreateFolderWithParents(dest);
    }
    // Copying "*.*" puts the contents into `dest`; naming the source folder itself would create it
    // again inside the destination.
    if (!failed) failed = !ShellOperation(FO_COPY, source + L"\\*.*", dest);
    SetErrorLevel(failed);
    return ExecResult::Ok;
}

ExecResult FileMoveDirCommand(ScriptLine* line) {
    const std::wstring source = FullPathOf(ArgText(0));
    const std::wstring dest = FullPathOf(ArgText(1));
    const wchar_t* flag = ArgText(2);
    if (source.empty() || dest.empty() || !IsFolder(source.c_str())) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    // "R" only renames: MoveFile fails when the destination exists, and it can't take a folder to
    // another volume.
    if ((*flag | 0x20) == L'r') {
        SetErrorLevel(!MoveFileW(source.c_str(), dest.c_str()));
        return ExecResult::Ok;
    }
    const int64_t mode = ArgToInteger(line, 2);
    const DWORD destAttributes = AttributesOf(dest.c_str());
    if (destAttributes != INVALID_FILE_ATTRIBUTES) {
        // Mode 0 accepts no existing destination at all; mode 1 accepts an existing folder but not
        // a file.
        if (mode == 0 || (mode == 1 && !(destAttributes & FILE_ATTRIBUTE_DIRECTORY))) {
            SetErrorLevel(true);
            return ExecResult::Ok;
        }
    }
    // Volumes are compared by drive letter, ignoring case. Network paths have no colon in second
    // place, so they count as different volumes and take the slower route of copying and then
    // deleting.
    const bool sameVolume = source.size() > 1 && dest.size() > 1 && source[1] == L':' && dest[1] == L':' &&
                            (source[0] | 0x20) == (dest[0] | 0x20);
    bool failed;
    if (!sameVolume) {
        failed = !(IsFolder(dest.c_str()) || CreateFolderWithParents(dest)) ||
                 !ShellOperation(FO_COPY, source + L"\\*.*", dest);
        // The source goes only after everything reached the destination.
        if (!failed) failed = !ShellOperation(FO_DELETE, source, L"");
    } else if (destAttributes == INVALID_FILE_ATTRIBUTES) {
        // With nothing at the destination, a rename on the same drive moves the whole tree without
        // copying data.
        failed = !MoveFileW(source.c_str(), dest.c_str());
    } else {
        // Merges the contents into the existing folder, then removes the emptied source. The
        // result of that last removal doesn't affect ErrorLevel.
        failed = !ShellOperation(FO_MOVE, source + L"\\*.*", dest);
        if (!failed) RemoveDirectoryW(source.c_str());
    }
    SetErrorLevel(failed);
    return ExecResult::Ok;
}

ExecResult FileGetAttribCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const std::wstring path = FileArgOrLoopFile(1);
    // The output is cleared up front, so it stays empty on failure. `path` is already a string of
    // its own and isn't affected by this.
    if (out) ZRB_TRY(out->AssignText());
    const DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : AttributesOf(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    wchar_t text[FileAttributeLettersMax + 1];
    FileAttributeLetters(attributes, text);
    if (out) ZRB_TRY(out->AssignText(text));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult FileSetAttribCommand(ScriptLine* line) {
    const std::wstring changes = ArgText(0);
    const std::wstring pattern = FileArgOrLoopFile(1);
    const int mode = ModeOf(ArgText(2));
    const bool recurse = ArgToInteger(line, 3) == 1;
    if (pattern.empty() || !mode) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    const int64_t failures = WalkPattern(pattern, mode, recurse, [&](const std::wstring& path, const WIN32_FIND_DATAW& found) {
        DWORD attributes = found.dwFileAttributes;
        wchar_t sign = 0;
        // A sign holds until the next one, and letters before the first sign are ignored. An
        // archive file (0x20) with "+R-A" goes to 0x21 and then to 0x01; "^" flips a bit. The
        // changes start anew from each file's own attributes.
        for (wchar_t c : changes) {
            if (c == L'+' || c == L'-' || c == L'^') {
                sign = c;
                continue;
            }
            const DWORD bit = AttributeBit(c);
            if (!sign || !bit) continue;
            if (sign == L'+') attributes |= bit;
            else if (sign == L'-') attributes &= ~bit;
            else attributes ^= bit;
        }
        return SetFileAttributesW(path.c_str(), attributes) != 0;
    });
    SetErrorLevelNumber(failures);
    return ExecResult::Ok;
}

ExecResult FileGetTimeCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const std::wstring path = FileArgOrLoopFile(1);
    const std::wstring which = ArgText(2);
    if (out) ZRB_TRY(out->AssignText());
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME local;
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data) ||
        !FileTimeToLocalFileTime(ChosenTime(data, which.c_str()), &local)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    wchar_t text[TimestampBufferSize];
    // The two 32-bit halves form one 64-bit count of 100-nanosecond steps.
    FormatTimestamp((uint64_t(local.dwHighDateTime) << 32) | local.dwLowDateTime, text);
    if (out) ZRB_TRY(out->AssignText(text));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult FileSetTimeCommand(ScriptLine* line) {
    std::wstring stamp(ArgText(0));
    if (stamp.size() > 63) stamp.resize(63);
    const std::wstring pattern = FileArgOrLoopFile(1);
    const std::wstring which = ArgText(2);
    const int mode = ModeOf(ArgText(3));
    const bool recurse = ArgToInteger(line, 4) == 1;
    SYSTEMTIME time;
    uint64_t localTime;
    FILETIME local, utc;
    // The mode, pattern and time are all checked before the walk, so a bad argument changes no
    // file and reports 1.
    if (!mode || pattern.empty() || !ParseTimestampOrNow(stamp, time) || !TimestampToFileTime(time, localTime)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    local.dwLowDateTime = DWORD(localTime);
    local.dwHighDateTime = DWORD(localTime >> 32);
    // Files store UTC while the script gives local time, the reverse of the conversion in
    // FileGetTimeCommand.
    if (!LocalFileTimeToFileTime(&local, &utc)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    const wchar_t letter = wchar_t(which.empty() ? L'm' : which[0] | 0x20);
    const int64_t failures = WalkPattern(pattern, mode, recurse, [&](const std::wstring& path, const WIN32_FIND_DATAW&) {
        // FILE_FLAG_BACKUP_SEMANTICS is what allows a folder to be opened; without it the modes
        // that include folders would fail on each one. Write access to the attributes is enough
        // for SetFileTime.
        HANDLE file = CreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        // The parameters are creation, access and modification time in this order. Exactly one is
        // given; a null leaves that time unchanged.
        const bool done = SetFileTime(file, letter == L'c' ? &utc : nullptr, letter == L'a' ? &utc : nullptr,
                                      letter != L'a' && letter != L'c' ? &utc : nullptr);
        CloseHandle(file);
        return done;
    });
    SetErrorLevelNumber(failures);
    return ExecResult::Ok;
}

ExecResult FileGetSizeCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const std::wstring path = FileArgOrLoopFile(1);
    const wchar_t units = wchar_t(*ArgText(2) | 0x20);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (path.empty() || !GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        if (out) ZRB_TRY(out->AssignText());
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    uint64_t size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    // The division rounds down: 2047 bytes are 1 in K, and 1048575 bytes are 0 in M. Other units,
    // or none, give bytes.
    if (units == L'k') size /= 1024;
    else if (units == L'm') size /= 1048576;
    if (out) ZRB_TRY(out->AssignInteger(int64_t(size)));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult FileGetVersionCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const std::wstring path = FileArgOrLoopFile(1);
    if (out) ZRB_TRY(out->AssignText());
    // Failure is set in advance, so the early returns below need not set it; only the last step
    // changes it to 0.
    SetErrorLevel(true);
    DWORD ignored = 0;
    const DWORD size = path.empty() ? 0 : GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (!size) return ExecResult::Ok;
    // `size` is in bytes, so it is halved for the wide characters, and the extra one covers an odd
    // size: 7 bytes get 4 characters, or 8 bytes. `info` will point into this block, which must
    // outlive its use.
    std::wstring block(size / sizeof(wchar_t) + 1, L'\0');
    VS_FIXEDFILEINFO* info = nullptr;
    UINT infoLength = 0;
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()) ||
        !VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &infoLength) || !info)
        return ExecResult::Ok;
    wchar_t text[64];
    // Each 32-bit field holds two 16-bit numbers: 0x000A0002 in the upper field prints as "10.2".
    swprintf(text, 64, L"%u.%u.%u.%u", unsigned(HIWORD(info->dwFileVersionMS)), unsigned(LOWORD(info->dwFileVersionMS)),
             unsigned(HIWORD(info->dwFileVersionLS)), unsigned(LOWORD(info->dwFileVersionLS)));
    if (out) ZRB_TRY(out->AssignText(text));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

// Changes the directory of the whole process, so relative paths in later commands resolve against
// it. If the change fails, the old directory remains.
ExecResult SetWorkingDirCommand(ScriptLine* line) {
    const wchar_t* folder = ArgText(0);
    if (!SetCurrentDirectoryW(folder)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    // A bare drive ("X:") goes to that drive's remembered folder; the root is meant.
    if (folder[0] && folder[1] == L':' && !folder[2]) {
        wchar_t now[MAX_PATH];
        const DWORD length = GetCurrentDirectoryW(MAX_PATH, now);
        if (length && _wcsicmp(now, folder) != 0) {
            const wchar_t root[] = {folder[0], L':', L'\\', 0};
            SetCurrentDirectoryW(root);
        }
    }
    SetErrorLevel(false);
    return ExecResult::Ok;
}

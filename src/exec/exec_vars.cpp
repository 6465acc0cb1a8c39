// The built-in variables of the executor: the line running (A_LineNumber, A_LineFile) and
// the current item of the innermost running special loop of each kind, empty outside every
// such loop.
#include <windows.h>

#include <cwchar>

#include "exec/exec_vars.h"

#include "base/file_attributes.h"
#include "events/thread_state.h"
#include "exec/loop_items.h"
#include "exec/timestamps.h"
#include "core/script_context.h"
#include "exec/execute_lines.h"
#include "loader/script_line.h"
#include "values/builtin_var_text.h"
#include "values/builtin_vars.h"
#include "values/number_text.h"

namespace builtin_vars {

namespace {

// Null outside a file loop, which the getters that take the path apart must test before they
// search it.
const wchar_t* FoundPath() {
    const FileLoopItem* item = CurrentThread().LoopFile;
    return item ? item->cFileName : nullptr;
}

// A path without a backslash is already a bare name and comes back whole; "C:\Docs\a.txt" gives
// "a.txt". The result points into the path passed in.
const wchar_t* AfterLastBackslash(const wchar_t* path) {
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

// The part [0, length) of text.
size_t PutPart(wchar_t* buffer, const wchar_t* text, size_t length) {
    // The length is returned with or without a buffer, so the measuring and the filling call
    // agree. The buffer needs room for one more character, the terminator.
    if (buffer) {
        std::wmemcpy(buffer, text, length);
        buffer[length] = L'\0';
    }
    return length;
}

// A file time as local YYYYMMDDHH24MISS; empty for an unset time.
size_t PutFileTime(wchar_t* buffer, const FILETIME& time) {
    FILETIME local;
    SYSTEMTIME parts;
    // The zero test comes first because a zero FILETIME denotes the start of 1601 and could
    // otherwise come out as a real date. FileTimeToLocalFileTime applies the daylight saving
    // offset in force now, not the one in force at the file's date.
    if ((time.dwLowDateTime == 0 && time.dwHighDateTime == 0) || !FileTimeToLocalFileTime(&time, &local) ||
        !FileTimeToSystemTime(&local, &parts))
        return PutText(buffer, L"");
    wchar_t text[TimestampBufferSize];
    FormatTimestamp(parts, text);
    return PutText(buffer, text);
}

// GetFullPathNameW and friends report the needed room including the terminator when the
// buffer is too small; the two calls of a getter must agree, so both use fixed room.
constexpr DWORD PathRoom = 32768;

}  // namespace

size_t GetLoopField(wchar_t* buffer, const wchar_t*) { return PutText(buffer, CurrentThread().LoopField); }

size_t GetLoopReadLine(wchar_t* buffer, const wchar_t*) {
    const ReadLoopState* state = CurrentThread().LoopReadLine;
    return PutText(buffer, state ? state->CurrentLine : L"");
}

size_t GetLoopFileName(wchar_t* buffer, const wchar_t*) {
    const wchar_t* path = FoundPath();
    return PutText(buffer, path ? AfterLastBackslash(path) : L"");
}

size_t GetLoopFileShortName(wchar_t* buffer, const wchar_t*) {
    const FileLoopItem* item = CurrentThread().LoopFile;
    if (!item) return PutText(buffer, L"");
    // An empty alternate name means there is no separate short form, and the ordinary name without
    // its directory stands in for it.
    if (item->cAlternateFileName[0]) return PutText(buffer, item->cAlternateFileName);
    return PutText(buffer, AfterLastBackslash(item->cFileName));
}

size_t GetLoopFileExt(wchar_t* buffer, const wchar_t*) {
    const wchar_t* path = FoundPath();
    const wchar_t* point = path ? std::wcsrchr(path, L'.') : nullptr;
    // The last point counts only when no backslash follows it, as it otherwise belongs to a
    // directory: "C:\a.b\readme" has no extension, while "x.tar.gz" gives "gz".
    if (!point || std::wcschr(point, L'\\')) return PutText(buffer, L"");
    return PutText(buffer, point + 1);
}

// Gives what stands before the last backslash, without the backslash itself: "C:\Docs\a.txt" gives
// "C:\Docs" and "C:\a.txt" gives "C:". A bare file name has no directory and gives an empty text.
size_t GetLoopFileDir(wchar_t* buffer, const wchar_t*) {
    const wchar_t* path = FoundPath();
    const wchar_t* slash = path ? std::wcsrchr(path, L'\\') : nullptr;
    if (!slash) return PutText(buffer, L"");
    return PutPart(buffer, path, size_t(slash - path));
}

size_t GetLoopFileFullPath(wchar_t* buffer, const wchar_t*) { return PutText(buffer, FoundPath()); }

size_t GetLoopFileLongPath(wchar_t* buffer, const wchar_t*) {
    const wchar_t* path = FoundPath();
    if (!path) return PutText(buffer, L"");
    // The measuring call answers with fixed room and does not ask the system. The filling call
    // tells Windows that the buffer holds PathRoom characters, so a caller must really provide
    // that many.
    if (!buffer) return PathRoom - 1;
    const DWORD full = GetFullPathNameW(path, PathRoom, buffer, nullptr);
    // Zero is a failure, and a value of PathRoom or more is the size that would have been needed,
    // not the length of a path written.
    if (full == 0 || full >= PathRoom) return PutText(buffer, L"");
    // In place: the long form of each component, in its stored letter case.
    const DWORD longLength = GetLongPathNameW(buffer, buffer, PathRoom);
    // When the long form cannot be had, the length of the full path from the step before is the
    // answer.
    if (longLength == 0 || longLength >= PathRoom) return full;
    return longLength;
}

// Unlike the long path, a failure here gives an empty text and has no other form to fall back on.
size_t GetLoopFileShortPath(wchar_t* buffer, const wchar_t*) {
    const wchar_t* path = FoundPath();
    if (!path) return PutText(buffer, L"");
    if (!buffer) return PathRoom - 1;
    const DWORD length = GetShortPathNameW(path, buffer, PathRoom);
    if (length == 0 || length >= PathRoom) return PutText(buffer, L"");
    return length;
}

size_t GetLoopFileAttrib(wchar_t* buffer, const wchar_t*) {
    const FileLoopItem* item = CurrentThread().LoopFile;
    if (!item) return PutText(buffer, L"");
    wchar_t text[FileAttributeLettersMax + 1];
    // The letters go to a local array first, so the measuring call and the filling call pass the
    // same text to PutText.
    FileAttributeLetters(item->dwFileAttributes, text);
    return PutText(buffer, text);
}

// A_LoopFileTimeModified, ...Created, ...Accessed: by the letter after "A_LoopFileTime".
size_t GetLoopFileTime(wchar_t* buffer, const wchar_t* name) {
    const FileLoopItem* item = CurrentThread().LoopFile;
    if (!item) return PutText(buffer, L"");
    // A measuring call gets the full timestamp length even when the time turns out to be unset and
    // the filling call then returns 0.
    if (!buffer) return TimestampBufferSize - 1;
    // "A_LoopFileTime" is 14 characters long, so index 14 is the first letter that differs between
    // the three names. The modified time is the default case.
    switch (NameLetter(name, 14)) {
    case L'C': return PutFileTime(buffer, item->ftCreationTime);
    case L'A': return PutFileTime(buffer, item->ftLastAccessTime);
    default: return PutFileTime(buffer, item->ftLastWriteTime);
    }
}

// A_LoopFileSize, ...SizeKB, ...SizeMB: by the letter after "A_LoopFileSize".
size_t GetLoopFileSize(wchar_t* buffer, const wchar_t* name) {
    const FileLoopItem* item = CurrentThread().LoopFile;
    if (!item) return PutText(buffer, L"");
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 0 make 4294967296 bytes, which is 4194304 KB or 4096 MB.
    uint64_t size = (uint64_t(item->nFileSizeHigh) << 32) | item->nFileSizeLow;
    switch (NameLetter(name, 14)) {
    // Integer division drops the remainder: 1535 bytes count as 1 KB, and a file below 1024 bytes
    // as 0.
    case L'K': size /= 1024; break;
    case L'M': size /= 1048576; break;
    default: break;
    }
    return PutFormatted(buffer, int64_t(size));
}

size_t GetLoopRegType(wchar_t* buffer, const wchar_t*) {
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    if (!item) return PutText(buffer, L"");
    switch (item->Type) {
    // The value -2 marks a subkey rather than a registry value type. GetLoopRegTimeModified relies
    // on the same mark.
    case -2: return PutText(buffer, L"KEY");
    case REG_SZ: return PutText(buffer, L"REG_SZ");
    case REG_EXPAND_SZ: return PutText(buffer, L"REG_EXPAND_SZ");
    case REG_BINARY: return PutText(buffer, L"REG_BINARY");
    case REG_DWORD: return PutText(buffer, L"REG_DWORD");
    case REG_DWORD_BIG_ENDIAN: return PutText(buffer, L"REG_DWORD_BIG_ENDIAN");
    case REG_LINK: return PutText(buffer, L"REG_LINK");
    case REG_MULTI_SZ: return PutText(buffer, L"REG_MULTI_SZ");
    case REG_RESOURCE_LIST: return PutText(buffer, L"REG_RESOURCE_LIST");
    case REG_FULL_RESOURCE_DESCRIPTOR: return PutText(buffer, L"REG_FULL_RESOURCE_DESCRIPTOR");
    case REG_RESOURCE_REQUIREMENTS_LIST: return PutText(buffer, L"REG_RESOURCE_REQUIREMENTS_LIST");
    case REG_QWORD: return PutText(buffer, L"REG_QWORD");
    case REG_NONE: return PutText(buffer, L"REG_NONE");
    default: return PutText(buffer, L"REG_SUBKEY");
    }
}

size_t GetLoopRegKey(wchar_t* buffer, const wchar_t*) {
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    if (!item) return PutText(buffer, L"");
    const HKEY root = item->RootKey;
    // The predefined roots are handles, which are pointers and cannot be case labels, hence the
    // chain of comparisons. A root that is none of these five gives an empty text.
    if (root == HKEY_LOCAL_MACHINE) return PutText(buffer, L"HKEY_LOCAL_MACHINE");
    if (root == HKEY_CLASSES_ROOT) return PutText(buffer, L"HKEY_CLASSES_ROOT");
    if (root == HKEY_CURRENT_CONFIG) return PutText(buffer, L"HKEY_CURRENT_CONFIG");
    if (root == HKEY_CURRENT_USER) return PutText(buffer, L"HKEY_CURRENT_USER");
    if (root == HKEY_USERS) return PutText(buffer, L"HKEY_USERS");
    return PutText(buffer, L"");
}

size_t GetLoopRegSubKey(wchar_t* buffer, const wchar_t*) {
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    return PutText(buffer, item ? item->Subkey : L"");
}

size_t GetLoopRegName(wchar_t* buffer, const wchar_t*) {
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    return PutText(buffer, item ? item->Name : L"");
}

size_t GetLoopRegTimeModified(wchar_t* buffer, const wchar_t*) {
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    // Values have no time of their own: only subkeys carry one.
    if (!item || item->Type != -2 || item->LastWriteTime == 0) return PutText(buffer, L"");
    if (!buffer) return TimestampBufferSize - 1;
    FILETIME time;
    // The 64-bit time is split into the two halves a FILETIME holds: the cast keeps the low 32
    // bits and the shift brings down the high ones.
    time.dwLowDateTime = DWORD(item->LastWriteTime);
    time.dwHighDateTime = DWORD(item->LastWriteTime >> 32);
    return PutFileTime(buffer, time);
}

// Gives the line that ExecuteLines started last, or 0 before a first line has run. During the
// expansion of a line's arguments that is already the line itself.
size_t GetLineNumber(wchar_t* buffer, const wchar_t*) {
    const ScriptLine* line = CurrentLine();
    return PutDecimal(buffer, line ? int64_t(line->PhysicalLine) : 0);
}

size_t GetLineFile(wchar_t* buffer, const wchar_t*) {
    const ScriptLine* line = CurrentLine();
    const auto& files = Script().FileNames;
    // The index is checked against the list of file names before it is used, and a line from no
    // listed file gives an empty text.
    if (!line || line->SourceIndex >= files.size()) return PutText(buffer, L"");
    return PutText(buffer, files[line->SourceIndex]);
}

}  // namespace builtin_vars

namespace {

using namespace builtin_vars;

// The rows this module registers.
constexpr BuiltInVarRow ExecRows[] = {
    {L"A_LineFile",             GetLineFile},
    {L"A_LineNumber",           GetLineNumber},
    {L"A_LoopField",            GetLoopField},
    {L"A_LoopFileAttrib",       GetLoopFileAttrib},
    {L"A_LoopFileDir",          GetLoopFileDir},
    {L"A_LoopFileExt",          GetLoopFileExt},
    {L"A_LoopFileFullPath",     GetLoopFileFullPath},
    {L"A_LoopFileLongPath",     GetLoopFileLongPath},
    {L"A_LoopFileName",         GetLoopFileName},
    {L"A_LoopFileShortName",    GetLoopFileShortName},
    {L"A_LoopFileShortPath",    GetLoopFileShortPath},
    {L"A_LoopFileSize",         GetLoopFileSize},
    {L"A_LoopFileSizeKB",       GetLoopFileSize},
    {L"A_LoopFileSizeMB",       GetLoopFileSize},
    {L"A_LoopFileTimeAccessed", GetLoopFileTime},
    {L"A_LoopFileTimeCreated",  GetLoopFileTime},
    {L"A_LoopFileTimeModified", GetLoopFileTime},
    {L"A_LoopReadLine",         GetLoopReadLine},
    {L"A_LoopRegKey",           GetLoopRegKey},
    {L"A_LoopRegName",          GetLoopRegName},
    {L"A_LoopRegSubKey",        GetLoopRegSubKey},
    {L"A_LoopRegTimeModified",  GetLoopRegTimeModified},
    {L"A_LoopRegType",          GetLoopRegType},
};

}  // namespace

// Both names in a pair such as A_LoopFileSize and A_LoopFileSizeKB reach one getter, so a renamed
// row must keep its telling letter at the index that getter reads.
void RegisterExecVariables() { RegisterBuiltInVars(ExecRows); }

// The loops over outside data: the lines of a text file, the fields of a text (delimited,
// by character, or comma-separated values), the files and folders matching a pattern, and
// the values and subkeys of a registry key. Each runner owns its item record while it runs
// and releases what it holds (copy, file, search handle, key) on every way out.
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string_view>

#include "base/messages.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "exec/loop_items.h"
#include "exec/loop_runners.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"

namespace {

constexpr size_t MaxSetChars = 511;  // delimiters and omit characters are cut to this

// wcschr also finds the terminator when asked for a zero character, so without the check on c the
// end of a text would count as a member of any set.
bool InSet(wchar_t c, const wchar_t* set) { return c && std::wcschr(set, c) != nullptr; }

// Copies at most MaxSetChars of `text` into `out` (MaxSetChars + 1 units).
void CopySet(wchar_t* out, const wchar_t* text) {
    size_t n = 0;
    while (n < MaxSetChars && text[n]) { out[n] = text[n]; ++n; }
    out[n] = 0;
}

// Removes omit characters from the field's start and, when anything remains, its end.
wchar_t* TrimOmitted(wchar_t* field, const wchar_t* omit) {
    // Works in place: the returned pointer may lie past the one passed in, and an earlier
    // terminator cuts the tail. With a space as omit character, "  ab " gives "ab" and "   " gives
    // the empty text.
    if (!*omit || !*field) return field;
    while (*field && InSet(*field, omit)) ++field;
    if (*field) {
        wchar_t* end = field + std::wcslen(field);
        while (end > field && InSet(end[-1], omit)) --end;
        *end = 0;
    }
    return field;
}

// The private copy of the parse input, so that the body may change the input variable.
struct ParseCopy {
    wchar_t* Text = nullptr;
    ~ParseCopy() { delete[] Text; }
};

// Runs the body for one item; true when the loop must stop (result set).
bool RunItem(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump, ExecResult& result) {
    if (RunLoopBody(line, holder, restart, jump, result)) return true;
    // The index moves on after a body that did not stop the loop. Entries the callers skip without
    // calling this, such as filtered files, leave no gap in the count.
    ++CurrentThread().LoopIndex;
    return false;
}

// Cuts one field at a time out of the private copy by putting a terminator where the field ends. A
// comma at the very end leaves one more, empty field: "a," runs the body for "a" and for "".
ExecResult RunCsvFields(ScriptLine* line, wchar_t* s, const wchar_t* omit, ExprToken* holder, bool& restart,
                        ScriptLine*& jump) {
    for (;;) {
        wchar_t* field;
        wchar_t* end;
        bool quoted = *s == L'"';
        if (quoted) {
            field = ++s;
            for (end = s; *end; ++end) {
                if (*end != L'"') continue;
                // In "a""b" the scan stops at the first inner quote, the move turns the rest into
                // a"b", and the loop's ++end then steps over the quote that was kept. The field
                // becomes a"b.
                if (end[1] == L'"') {
                    // A doubled quote: the first goes, the second stays as a literal quote.
                    std::memmove(end, end + 1, (std::wcslen(end + 1) + 1) * sizeof(wchar_t));
                    continue;
                }
                break;
            }
        } else {
            field = s;
            for (end = s; *end && *end != L','; ++end) {}
        }
        // Kept because the terminator overwrites it: zero means the text is used up, even inside
        // an unclosed quote, while a quote or comma means there may be more.
        const wchar_t ending = *end;
        *end = 0;
        CurrentThread().LoopField = TrimOmitted(field, omit);
        ExecResult result;
        if (RunItem(line, holder, restart, jump, result)) return result;
        *end = ending;
        if (!ending) return ExecResult::Ok;
        if (quoted) {
            // Whatever follows the closing quote up to the next comma is skipped.
            wchar_t* comma = std::wcschr(end + 1, L',');
            if (!comma) return ExecResult::Ok;
            s = comma + 1;
        } else {
            s = end + 1;
        }
    }
}

ExecResult RunDelimitedFields(ScriptLine* line, wchar_t* s, const wchar_t* delims, const wchar_t* omit,
                              ExprToken* holder, bool& restart, ScriptLine*& jump) {
    // An empty delimiter set means each character is a field of its own.
    const bool byChar = !*delims;
    for (;;) {
        wchar_t* end;
        if (byChar) {
            if (*omit && InSet(*s, omit)) {
                // An omitted character gets no iteration. When it is also the last one, the loop
                // must end here, or the next round would run the body for the terminator.
                if (!s[1]) return ExecResult::Ok;
                ++s;
                continue;
            }
            end = s + 1;
        } else {
            for (end = s; *end && !InSet(*end, delims); ++end) {}
        }
        // By character, this is the next field itself, so it must be put back before s moves onto
        // it. With delimiters it is the delimiter, which is stepped over: "a,b," gives "a", "b"
        // and an empty last field.
        const wchar_t ending = *end;
        *end = 0;
        wchar_t* field = byChar ? s : TrimOmitted(s, omit);
        CurrentThread().LoopField = field;
        ExecResult result;
        if (RunItem(line, holder, restart, jump, result)) return result;
        if (!ending) return ExecResult::Ok;
        *end = ending;
        s = byChar ? end : end + 1;
    }
}

// Mode argument text: "0" or empty 1, "1" 2, "2" 3; 0 when invalid.
int LoopModeOf(const wchar_t* text) {
    if (!*text) return 1;
    // Exactly one digit is accepted, so "01" and "12" are invalid. Reading text[1] is allowed
    // because the text is known not to be empty here.
    if (text[1] == 0 && text[0] >= L'0' && text[0] <= L'2') return text[0] - L'0' + 1;
    return 0;
}

// Reads the mode at argIndex and the recurse flag right after it. Argument indexes start at 0, and
// the message number is Param1Invalid plus the index, so the messages for successive parameters
// must stay consecutive in Msg.
ExecResult CheckMode(ScriptLine* line, int argIndex, int& mode, bool& recurse) {
    mode = LoopModeOf(ArgText(argIndex));
    if (!mode) return ReportThreadError(line, Msg(int(Msg::Param1Invalid) + argIndex), ArgText(argIndex));
    const wchar_t* flag = ArgText(argIndex + 1);
    if (*flag && std::wcscmp(flag, L"0") && std::wcscmp(flag, L"1"))
        return ReportThreadError(line, Msg(int(Msg::Param1Invalid) + argIndex + 1), flag);
    // An empty flag passes the check above and means no recursion, like "0".
    recurse = std::wcscmp(flag, L"1") == 0;
    return ExecResult::Ok;
}

// --- files and folders ---

struct LoopContext {
    ScriptLine* Line;
    ExprToken* Holder;
    // References to the caller's variables, so what a body sets deep in a nested pass is seen by
    // each pass above it.
    bool& Restart;
    ScriptLine*& Jump;
    // 1 takes files or registry values, 3 takes folders or subkeys, and 2 takes both kinds.
    int Mode;
    bool Recurse;
};

// Matches just "." and "..", not names such as ".git". Following these two entries would make the
// recursion revisit the same folder or climb to its parent.
bool IsDotEntry(const wchar_t* name) {
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

struct FindHandle {
    // FindFirstFileW reports failure with INVALID_HANDLE_VALUE rather than null, so that is the
    // value for nothing to close.
    HANDLE Handle = INVALID_HANDLE_VALUE;
    ~FindHandle() {
        if (Handle != INVALID_HANDLE_VALUE) FindClose(Handle);
    }
};

// Handles one folder in two searches: first the entries matching the name pattern, then, when
// recursing, the subfolders, calling itself with the same name pattern in each. A folder's own
// matches therefore come before those of its subfolders.
ExecResult FilePatternPass(LoopContext& c, const wchar_t* patternText) {
    wchar_t pattern[MAX_PATH];
    wcsncpy(pattern, patternText, MAX_PATH - 1);
    pattern[MAX_PATH - 1] = 0;
    const wchar_t* slash = std::wcsrchr(pattern, L'\\');
    // The folder part keeps its final backslash: "C:\a\*.txt" gives length 5, folder "C:\a\" and
    // name pattern "*.txt". Without a backslash it is empty and the names found stay bare.
    const size_t dirLength = slash ? size_t(slash - pattern) + 1 : 0;
    wchar_t dir[MAX_PATH];
    wmemcpy(dir, pattern, dirLength);
    dir[dirLength] = 0;
    const wchar_t* namePattern = pattern + dirLength;

    FileLoopItem item;
    // Decides whether an entry gets an iteration and, if so, puts the folder in front of its name.
    // The dot test has to come first, since it compares the bare name.
    auto passes = [&](WIN32_FIND_DATAW& found) {
        const bool isDir = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (isDir ? (c.Mode == 1 || IsDotEntry(found.cFileName)) : c.Mode == 3) return false;
        if (dirLength) {
            const size_t nameLength = std::wcslen(found.cFileName);
            // Leaves room for the terminator: a folder part of 250 and a name of 9 make 259 and
            // fit, a name of 10 is skipped. The move below must cope with overlap, as source and
            // target share one buffer.
            if (dirLength + nameLength >= MAX_PATH) return false;
            std::memmove(found.cFileName + dirLength, found.cFileName, (nameLength + 1) * sizeof(wchar_t));
            wmemcpy(found.cFileName, dir, dirLength);
        }
        return true;
    };
    {
        FindHandle search;
        search.Handle = FindFirstFileW(pattern, &item);
        if (search.Handle != INVALID_HANDLE_VALUE) {
            do {
                // In a do-while loop, continue goes to the condition, so the next entry is still
                // fetched.
                if (!passes(item)) continue;
                CurrentThread().LoopFile = &item;
                ExecResult result;
                if (RunItem(c.Line, c.Holder, c.Restart, c.Jump, result)) return result;
            } while (FindNextFileW(search.Handle, &item));
        }
    }
    // The search text built below adds "*.*" and a terminator: 256 + 3 + 1 is exactly MAX_PATH.
    if (!c.Recurse || dirLength > 256) return ExecResult::Ok;

    wchar_t all[MAX_PATH];
    // Subfolders are searched with "*.*" instead of the name pattern, because a folder holding
    // matches for "*.txt" need not match it itself.
    swprintf(all, MAX_PATH, L"%ls*.*", dir);
    WIN32_FIND_DATAW sub;
    FindHandle search;
    search.Handle = FindFirstFileW(all, &sub);
    if (search.Handle == INVALID_HANDLE_VALUE) return ExecResult::Ok;
    const size_t nameLength = std::wcslen(namePattern);
    do {
        if (!(sub.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || IsDotEntry(sub.cFileName)) continue;
        // With the backslash that joins the parts, 258 becomes 259 characters, the most that fits
        // beside the terminator. Deeper folders are skipped.
        if (dirLength + std::wcslen(sub.cFileName) + nameLength > 258) continue;
        wchar_t next[MAX_PATH];
        swprintf(next, MAX_PATH, L"%ls%ls\\%ls", dir, sub.cFileName, namePattern);
        ExecResult result = FilePatternPass(c, next);
        if (result != ExecResult::Ok && result != ExecResult::NextIteration) return result;
        // A nested pass can end with Ok or NextIteration although its body asked for a restart or
        // a jump, so these two are checked separately before going on to the next subfolder.
        if (c.Restart || c.Jump) return ExecResult::Ok;
    } while (FindNextFileW(search.Handle, &sub));
    return ExecResult::Ok;
}

// --- the registry ---

struct OpenKey {
    HKEY Key = nullptr;
    ~OpenKey() {
        if (Key) RegCloseKey(Key);
    }
};

// Visits one key: its values first, then its subkeys, descending into each subkey right after its
// own iteration. A key that cannot be opened or queried counts as empty, so the loop goes on with
// the others.
ExecResult RegistryPass(LoopContext& c, HKEY rootKey, HKEY rootHandle, const wchar_t* subkey) {
    RegLoopItem item;
    item.RootKey = rootKey;
    item.RootHandle = rootHandle;
    wcsncpy(item.Subkey, subkey, 1023);
    item.Subkey[1023] = 0;
    size_t length = std::wcslen(item.Subkey);
    // One trailing backslash is dropped, so that joining a subkey name below does not double it.
    if (length && item.Subkey[length - 1] == L'\\') item.Subkey[--length] = 0;

    OpenKey key;
    if (RegOpenKeyExW(rootHandle, item.Subkey, 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, &key.Key) != ERROR_SUCCESS) {
        key.Key = nullptr;
        return ExecResult::Ok;
    }
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key.Key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return ExecResult::Ok;

    // From the last index to the first, so that a body deleting the item it visits makes
    // the enumeration neither skip nor repeat one.
    if (values && c.Mode != 3) {
        // Registry values have no write time of their own; only keys do.
        item.LastWriteTime = 0;
        // The test comes before the decrement, which suits an unsigned index: 3 values are visited
        // as 2, 1, 0.
        for (DWORD i = values; i-- > 0;) {
            item.Name[0] = 0;
            // Set anew for each value, because the call replaces it with the length of the name it
            // found.
            DWORD nameLength = 1024;
            DWORD type = 0;
            if (RegEnumValueW(key.Key, i, item.Name, &nameLength, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
                continue;
            item.Type = int32_t(type);
            CurrentThread().LoopRegEntry = &item;
            ExecResult result;
            if (RunItem(c.Line, c.Holder, c.Restart, c.Jump, result)) return result;
        }
    }
    // Mode 1 gives subkeys no iteration, but they must still be enumerated when recursing, to
    // reach the values inside them.
    if (subkeys && (c.Mode != 1 || c.Recurse)) {
        for (DWORD i = subkeys; i-- > 0;) {
            // Marks the item as a subkey, where a value would carry its registry type.
            item.Type = -2;
            DWORD nameLength = 1024;
            FILETIME written{};
            if (RegEnumKeyExW(key.Key, i, item.Name, &nameLength, nullptr, nullptr, nullptr, &written) != ERROR_SUCCESS)
                continue;
            item.LastWriteTime = (uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
            if (c.Mode != 1) {
                CurrentThread().LoopRegEntry = &item;
                ExecResult result;
                if (RunItem(c.Line, c.Holder, c.Restart, c.Jump, result)) return result;
            }
            if (c.Recurse) {
                wchar_t next[1024];
                // The separator is left out at the root: "" and "A" give "A", while "Software" and
                // "A" give "Software\A".
                swprintf(next, 1024, L"%ls%ls%ls", item.Subkey, item.Subkey[0] ? L"\\" : L"", item.Name);
                // If the body has just deleted this subkey, the nested pass fails to open it and
                // returns Ok.
                ExecResult result = RegistryPass(c, rootKey, rootHandle, next);
                if (result != ExecResult::Ok && result != ExecResult::NextIteration) return result;
                if (c.Restart || c.Jump) return ExecResult::Ok;
            }
        }
    }
    return ExecResult::Ok;
}

}  // namespace

ExecResult RunParseLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    restart = false;
    jump = nullptr;
    const size_t length = ArgLength(line, 1);
    if (!length) return ExecResult::Ok;
    ParseCopy copy;
    copy.Text = new (std::nothrow) wchar_t[length + 1];
    if (!copy.Text) return ReportLineError(line, Msg::OutOfMemory, ErrorKind::Error, ArgText(1));
    wmemcpy(copy.Text, ArgText(1), length);
    copy.Text[length] = 0;
    // Tested before the argument is used as a delimiter set, where the same word would mean the
    // letters C, S and V.
    const bool csv = WordEquals(std::wstring_view(ArgText(2), ArgLength(line, 2)), L"CSV");
    wchar_t delims[MaxSetChars + 1];
    wchar_t omit[MaxSetChars + 1];
    CopySet(delims, csv ? L"" : ArgText(2));
    CopySet(omit, ArgText(3));
    if (csv) return RunCsvFields(line, copy.Text, omit, holder, restart, jump);
    return RunDelimitedFields(line, copy.Text, delims, omit, holder, restart, jump);
}

ExecResult RunReadFileLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    restart = false;
    jump = nullptr;
    if (!*ArgText(1)) return ExecResult::Ok;
    std::unique_ptr<ReadLoopState> state(new (std::nothrow) ReadLoopState);
    if (!state) return ReportLineError(line, Msg::OutOfMemory);
    // Sharing for reading and writing lets the file be opened elsewhere, the loop's body included,
    // while it is being read.
    const uint32_t flags = ModeRead | TranslateCrlf | TranslateLoneCr | ShareRead | ShareWrite;
    // A file that cannot be opened gives no iterations rather than an error.
    if (!OpenText(state->InputFile, ArgText(1), flags, uint32_t(CurrentThread().FileEncoding) & ~CodePageNoMarkBit))
        return ExecResult::Ok;
    wcsncpy(state->OutputFileName, ArgText(2), 259);
    state->OutputFileName[259] = 0;
    // One unit is held back for the terminator written at text[count].
    constexpr size_t capacity = sizeof(state->CurrentLine) / sizeof(wchar_t) - 1;
    for (;;) {
        wchar_t* text = state->CurrentLine;
        size_t count = state->InputFile.ReadLine(text, capacity);
        // Zero means no more lines. A blank line still counts 1 for its newline, which is then
        // removed, so the body runs with an empty text.
        if (!count) return ExecResult::Ok;
        if (text[count - 1] == L'\n') --count;
        text[count] = 0;
        CurrentThread().LoopReadLine = state.get();
        ExecResult result;
        if (RunItem(line, holder, restart, jump, result)) return result;
    }
}

ExecResult RunFilePatternLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    restart = false;
    jump = nullptr;
    int mode;
    bool recurse;
    ZRB_TRY(CheckMode(line, 1, mode, recurse));
    // Takes restart and jump by reference, so they have to be cleared before the pass starts, as
    // done above.
    LoopContext context{line, holder, restart, jump, mode, recurse};
    return FilePatternPass(context, ArgText(0));
}

ExecResult RunRegistryLoop(ScriptLine* line, ExprToken* holder, bool& restart, ScriptLine*& jump) {
    restart = false;
    jump = nullptr;
    int mode;
    bool recurse;
    ZRB_TRY(CheckMode(line, 2, mode, recurse));
    const std::wstring_view rootText(ArgText(0), ArgLength(line, 0));
    HKEY rootKey = RegistryRootOf(rootText);
    bool isRemote = false;
    HKEY rootHandle = OpenRegistryRoot(rootText, isRemote);
    // A root that is unknown or cannot be opened gives no iterations rather than an error.
    if (!rootKey || !rootHandle) return ExecResult::Ok;
    wchar_t subkey[1024];
    wcsncpy(subkey, ArgText(1), 1023);
    subkey[1023] = 0;
    LoopContext context{line, holder, restart, jump, mode, recurse};
    ExecResult result = RegistryPass(context, rootKey, rootHandle, subkey);
    // Only a remote root is a connection opened for this loop. It stays open until the whole
    // recursion is done, since each pass opens its key through it.
    if (isRemote) RegCloseKey(rootHandle);
    return result;
}

// FileRead (a whole file into a variable, as text in a code page or as raw bytes) and
// FileReadLine (one numbered line). Both set ErrorLevel; a file that cannot be read is
// never reported as a message.
#include "commands/command_routines.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string_view>

#include "commands/text_stream.h"
#include "events/message_pump.h"
#include "events/thread_state.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// Keeps the byte count within the DWORD that ReadFile takes and the int that the text conversion
// takes.
constexpr uint64_t MaxReadBytes = 1073741824;  // 1 GiB

struct FileReadOptions {
    bool Binary = false;
    bool TranslateCrlf = false;
    bool HasLimit = false;
    uint64_t Limit = 0;
    bool HasCodePage = false;
    uint32_t CodePage = 0;
    bool Invalid = false;  // a limit above 1 GiB
};

bool IsSpaceOrTab(wchar_t c) { return c == L' ' || c == L'\t'; }

// A number in decimal or with "0x" in hexadecimal, up to the next space or tab.
uint64_t OptionNumber(const wchar_t*& p) {
    // Moves the caller's pointer to the blank or the end after the number. A negative number turns
    // into a huge unsigned one, which as a limit is then refused as above 1 GiB.
    const wchar_t* start = p;
    while (*p && !IsSpaceOrTab(*p)) ++p;
    return uint64_t(TextToInteger(std::wstring_view(start, size_t(p - start))));
}

// Options stand before the name: an asterisk and a letter, then one space or tab.
const wchar_t* ParseOptions(const wchar_t* p, FileReadOptions& options) {
    // For example, "*m1024 *t a.txt" sets Limit to 1024, then TranslateCrlf, and returns a pointer
    // to "a.txt". The result points into the given text, so it is valid only as long as that text
    // is.
    for (;;) {
        while (IsSpaceOrTab(*p)) ++p;
        if (*p != L'*' || !p[1]) return p;
        // Setting this bit turns an ASCII capital into its small letter, so "*C" and "*c" are the
        // same.
        const wchar_t letter = wchar_t(p[1] | 0x20);
        p += 2;
        switch (letter) {
        case L'c': options.Binary = true; break;
        case L't': options.TranslateCrlf = true; break;
        case L'm':
            options.HasLimit = true;
            options.Limit = OptionNumber(p);
            if (options.Limit > MaxReadBytes) options.Invalid = true;
            break;
        case L'p':
            options.HasCodePage = true;
            options.CodePage = uint32_t(OptionNumber(p));
            break;
        // An unknown letter is ignored, and the rest of its word is skipped below.
        default: break;
        }
        while (*p && !IsSpaceOrTab(*p)) ++p;
        if (IsSpaceOrTab(*p)) ++p;
    }
}

// Closes the file on every return path. It must not be copied, or the same handle would be closed
// twice.
struct FileHandle {
    HANDLE Handle = INVALID_HANDLE_VALUE;
    ~FileHandle() {
        if (Handle != INVALID_HANDLE_VALUE) CloseHandle(Handle);
    }
};

ExecResult StoreBinary(ScriptVar& out, const uint8_t* bytes, size_t count) {
    ScriptVar* target = out.Resolved();
    // Rounds up to whole characters with room to spare: 5 bytes give 3 characters, which with the
    // terminator make 8 bytes, so 3 zero bytes follow the data.
    const size_t chars = count / 2 + 1;
    ZRB_TRY(target->AssignText(nullptr, ptrdiff_t(chars)));
    std::memcpy(target->Contents, bytes, count);
    // Two zero bytes after the data, whatever its parity, so the text view ends there.
    std::memset(reinterpret_cast<uint8_t*>(target->Contents) + count, 0, chars * 2 + 2 - count);
    // The exact byte count is recorded, without the zeros added after it, so an odd size survives.
    target->ByteLength = uint32_t(count);
    return target->CloseDirectWrite(true);
}

// Replaces each CR LF by LF in place; returns the new length.
size_t CollapseCrlf(wchar_t* text, size_t length) {
    // Only a CR directly before LF is dropped: "a", CR, LF, "b" shrinks from 4 characters to 3,
    // while a lone CR stays. The text needs room for a terminator at index length, which is
    // written there if nothing was removed.
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == L'\r' && i + 1 < length && text[i + 1] == L'\n') continue;
        text[out++] = text[i];
    }
    text[out] = 0;
    return out;
}

ExecResult StoreText(ScriptVar& out, const uint8_t* bytes, size_t count, uint32_t codePage, bool translate) {
    ScriptVar* target = out.Resolved();
    // A byte order mark is removed and overrides the code page that was asked for, even one given
    // with "*p".
    if (count >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        count -= 3;
        codePage = CodePageUtf8;
    } else if (count >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bytes += 2;
        count -= 2;
        codePage = CodePageUtf16;
    }
    // Code page 0 stands for the system's own.
    if (!codePage) codePage = SystemCodePage();
    size_t chars;
    if (codePage == CodePageUtf16) {
        // An odd last byte cannot form a character and is dropped.
        chars = count / 2;
        ZRB_TRY(target->AssignText(nullptr, ptrdiff_t(chars)));
        std::memcpy(target->Contents, bytes, chars * 2);
    } else {
        // The first call only measures, so that the variable can be sized before the second
        // converts into it. An empty input skips both calls, since a length of 0 is an error for
        // this function.
        const int needed = count ? MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(bytes), int(count), nullptr, 0) : 0;
        if (count && needed <= 0) {
            ZRB_TRY(target->AssignText());
            SetErrorLevel(true);
            return ExecResult::Ok;
        }
        chars = size_t(needed);
        ZRB_TRY(target->AssignText(nullptr, ptrdiff_t(chars)));
        if (chars) MultiByteToWideChar(codePage, 0, reinterpret_cast<const char*>(bytes), int(count), target->Contents, needed);
    }
    target->Contents[chars] = 0;
    if (translate) chars = CollapseCrlf(target->Contents, chars);
    // The length is set after the line ends are collapsed, as that may have shortened the text.
    target->SetTextLength(chars);
    return target->CloseDirectWrite();
}

}  // namespace

ExecResult FileReadCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    FileReadOptions options;
    const wchar_t* name = ParseOptions(ArgText(1), options);
    // The old content goes first, so a failed read leaves an empty variable.
    if (out) ZRB_TRY(out->AssignText());
    SetErrorLevel(true);
    if (options.Invalid || !out) return ExecResult::Ok;
    // Loading a saved clipboard image onto the clipboard itself is not offered: the
    // variable stays empty and ErrorLevel says so.
    if (options.Binary && out->Resolved()->Kind != KindNormal) return ExecResult::Ok;

    FileHandle file;
    file.Handle = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file.Handle == INVALID_HANDLE_VALUE) return ExecResult::Ok;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.Handle, &size)) return ExecResult::Ok;
    uint64_t bytes = uint64_t(size.QuadPart);
    // Without a limit a file above 1 GiB is refused; with one, a larger file is cut to its first
    // Limit bytes.
    if (!options.HasLimit && bytes > MaxReadBytes) return ExecResult::Ok;
    if (options.HasLimit && bytes > options.Limit) bytes = options.Limit;
    SetErrorLevel(false);
    // An empty file, or a limit of 0, is a success with an empty result.
    if (!bytes) return ExecResult::Ok;

    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(bytes)]);
    DWORD read = 0;
    if (!data || !ReadFile(file.Handle, data.get(), DWORD(bytes), &read, nullptr)) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    // From here on the count is what was really read, which can be less than asked if the file
    // shrank meanwhile. Raw mode returns before any code page or line end option is looked at.
    if (options.Binary) return StoreBinary(*out, data.get(), read);
    // The thread's default encoding can carry a flag bit that is not part of the code page number,
    // so it is masked off.
    const uint32_t codePage = options.HasCodePage ? options.CodePage
                                                  : uint32_t(CurrentThread().FileEncoding) & ~CodePageNoMarkBit;
    return StoreText(*out, data.get(), read, codePage, options.TranslateCrlf);
}

// Reads from the top of the file and counts lines until the wanted one. The variable is assigned
// only on success, so unlike FileRead a failure keeps its old content.
ExecResult FileReadLineCommand(ScriptLine* line) {
    SetErrorLevel(true);
    ScriptVar* out = ArgVariable(0);
    const int64_t wanted = TextToInteger(std::wstring_view(ArgText(2), ArgLength(line, 2)));
    if (wanted < 1 || !out) return ExecResult::Ok;
    std::unique_ptr<TextFile> file(new (std::nothrow) TextFile);
    if (!file) return ExecResult::Ok;
    const uint32_t flags = ModeRead | TranslateCrlf | TranslateLoneCr | ShareRead | ShareWrite;
    if (!OpenText(*file, ArgText(1), flags, uint32_t(CurrentThread().FileEncoding) & ~CodePageNoMarkBit))
        return ExecResult::Ok;
    constexpr size_t MaxLine = 65535;
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[MaxLine + 1]);
    if (!buffer) return ExecResult::Ok;
    // Long files: stay responsive by letting waiting messages through at the peek interval.
    DWORD lastPeek = GetTickCount();
    size_t count = 0;
    for (int64_t n = 1;; ++n) {
        count = file->ReadLine(buffer.get(), MaxLine);
        // No characters means that the file ended, or reading failed, before the wanted line;
        // ErrorLevel stays 1.
        if (!count) return ExecResult::Ok;
        if (n == wanted) break;
        const DWORD now = GetTickCount();
        // The unsigned difference stays right when the tick counter wraps round to 0.
        if (now - lastPeek > DWORD(CurrentThread().PeekIntervalMs)) {
            MSG msg;
            // The peek leaves the message in the queue for the pump to handle; without a waiting
            // message the pump is not entered.
            if (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) MessagePump(PumpProcessWaiting, PumpMode::Wait);
            lastPeek = GetTickCount();
        }
    }
    // Count is at least 1 here, so the index is valid. A blank line holds just the line feed and
    // gives an empty text; a last line without a line end is kept whole.
    if (buffer[count - 1] == L'\n') --count;
    ZRB_TRY(out->AssignText(buffer.get(), ptrdiff_t(count)));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

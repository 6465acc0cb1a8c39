/*
 * Reads, writes and snapshots the system clipboard for script variables through the routines
 * gathered in g_access. g_clip carries the state between calls: the first text read opens the
 * clipboard, locks the data and keeps both held for the copying call, until CloseHeld lets go.
 * Writing goes the other way: PrepareClipboardWrite hands out a locked block without touching the
 * clipboard, and CommitClipboardWrite later opens, empties and fills it, while AbortClipboardWrite
 * discards the block. Images turn the available formats into one run of records, which
 * PutClipboardImage unpacks again.
 */
#include "clipboard/clipboard.h"

#include <shellapi.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <vector>

#include "base/messages.h"
#include "core/error_report.h"
#include "events/message_pump.h"
#include "events/scheduler.h"
#include "gui/main_window.h"
#include "values/clipboard_access.h"
#include "values/script_var.h"
#include "values/value_settings.h"

namespace {

struct ClipboardState {
    // Belongs to the clipboard, so it is unlocked and forgotten here but not freed.
    HANDLE ReadHandle = nullptr;
    // Owned by this code until SetClipboardData accepts it; on other paths it has to be freed.
    HGLOBAL WriteHandle = nullptr;
    // Non-null means that a read has been fetched and measured. For a file list it is just the
    // locked block, and the names come through DragQueryFileW.
    wchar_t* ReadText = nullptr;
    wchar_t* WriteBuffer = nullptr;
    uint32_t ReadLength = 0;
    // In characters, with the terminator's place included.
    uint32_t WriteCapacity = 0;
    bool IsOpen = false;
    bool ReadIsFileList = false;
};
ClipboardState g_clip;

constexpr size_t FileNameMaxChars = 998;
constexpr uint32_t FileListMaxBytes = 0x7FFFFFF0;

// One tick of messages between attempts, without starting script threads: a clipboard
// operation must not be interrupted by a thread that uses the clipboard itself.
void PauseBetweenAttempts() {
    // A reference to the live setting, so the value found here is put back afterwards even if it
    // was already false.
    bool& allow = AllowInterruption();
    const bool saved = allow;
    allow = false;
    MessagePump(PumpTick, PumpMode::Wait);
    allow = saved;
}

// Whether another attempt may be made after one failed at `start`.
bool MayRetry(DWORD start) {
    const int32_t timeout = ValueConfig().ClipboardTimeoutMs;
    if (timeout == 0) return false;
    if (timeout < 0) return true;
    // Unsigned subtraction gives the right elapsed time even when the tick counter wraps between
    // the two readings.
    const DWORD elapsed = GetTickCount() - start;
    // Stops once 5 ms or less remain: with a timeout of 1000, a failure at 994 ms is tried again
    // and one at 995 ms is not.
    return int64_t(timeout) - int64_t(elapsed) > 5;
}

// Tells by name which formats GetClipboardDataWithRetry must skip. Names exist just for registered
// formats, 0xC000 to 0xFFFF, so the predefined ones pass at once. "Link Source" matches as a
// prefix, the other names in full, all without regard to case.
bool NeverFetched(UINT format) {
    if (format < 0xC000 || format > 0xFFFF) return false;
    wchar_t name[261];
    const int length = GetClipboardFormatNameW(format, name, 261);
    if (length <= 0) return false;
    if (length >= 11 && _wcsnicmp(name, L"Link Source", 11) == 0) return true;
    static const wchar_t* const objectFormats[] = {L"ObjectLink", L"OwnerLink", L"Native", L"Embed Source"};
    for (const wchar_t* word : objectFormats)
        if (_wcsicmp(name, word) == 0) return true;
    return false;
}

// Clipboard failures belong to the line that touched the clipboard; its thread goes on
// (the read is empty, the write fails).
ExecResult ReportClipboardError(const wchar_t* message) { return ReportLineError(ErrorLine(), message); }
ExecResult ReportClipboardError(Msg message) { return ReportClipboardError(MessageText(message)); }

// Clearing ReadText also makes the next ReadClipboardText fetch and measure again, even if the
// clipboard is still open.
void UnlockRead() {
    if (g_clip.ReadText && g_clip.ReadHandle) GlobalUnlock(g_clip.ReadHandle);
    g_clip.ReadText = nullptr;
}

// The lock goes before CloseClipboard, because the handle may not be used once the clipboard is
// closed. Calling this with nothing held is harmless, which lets the error paths call it freely.
void CloseHeld() {
    if (g_clip.IsOpen) {
        UnlockRead();
        CloseClipboard();
        g_clip.IsOpen = false;
        g_clip.ReadHandle = nullptr;
    }
    g_clipboardHeldOpen = false;
}

// Measures what CopyFileList will write: the names joined by CR LF, with no break after the last.
// Names of 10 and 20 characters give 10 + 2 + 20 = 32. The sum is 64-bit so that it can be capped
// before it is narrowed.
uint32_t FileListLength(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    uint64_t total = 0;
    for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length > FileNameMaxChars) length = FileNameMaxChars;
        total += length + (i + 1 < count ? 2 : 0);
    }
    return total > FileListMaxBytes ? FileListMaxBytes : uint32_t(total);
}

// Stops at room and writes no terminator; the caller keeps a place for it and adds it. Both
// functions cut names at FileNameMaxChars, so the measure and the copy agree.
size_t CopyFileList(HDROP drop, wchar_t* buffer, size_t room) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    size_t at = 0;
    wchar_t name[FileNameMaxChars + 1];
    for (UINT i = 0; i < count; ++i) {
        UINT length = DragQueryFileW(drop, i, name, FileNameMaxChars + 1);
        if (length > FileNameMaxChars) length = FileNameMaxChars;
        for (UINT c = 0; c < length && at < room; ++c) buffer[at++] = name[c];
        if (i + 1 < count)
            for (const wchar_t* sep = L"\r\n"; *sep && at < room; ++sep) buffer[at++] = *sep;
    }
    return at;
}

// First call (no buffer): opens, fetches, locks and measures. Second call: copies.
ptrdiff_t ReadClipboardText(wchar_t* buffer, size_t capacity) {
    if (buffer && capacity) buffer[0] = L'\0';
    const bool files = IsClipboardFormatAvailable(CF_HDROP) != 0;
    if (!files && !IsClipboardFormatAvailable(CF_UNICODETEXT)) return 0;
    // An open clipboard is not enough: without ReadText nothing has been measured, or another
    // operation has dropped the lock.
    if (!g_clip.IsOpen || !g_clip.ReadText) {
        // A copy asked for without a measure first measures now: a caller that skipped
        // the first call still gets the text, never stale data.
        if (!OpenClipboardWithRetry()) {
            (void)CloseClipboardState(MessageText(Msg::ClipboardOpenFailed));
            return -1;
        }
        g_clip.ReadIsFileList = files;
        g_clip.ReadHandle = GetClipboardDataWithRetry(files ? CF_HDROP : CF_UNICODETEXT);
        if (!g_clip.ReadHandle) {
            (void)CloseClipboardState();
            return 0;
        }
        // A file list is locked too, although its names are not read through this pointer, because
        // ReadText marks the read as ready.
        g_clip.ReadText = static_cast<wchar_t*>(GlobalLock(g_clip.ReadHandle));
        if (!g_clip.ReadText) {
            (void)CloseClipboardState(L"GlobalLock");
            return -1;
        }
        if (files) {
            g_clip.ReadLength = FileListLength(static_cast<HDROP>(g_clip.ReadHandle));
        } else {
            // The block's size bounds the text: a block without a terminator is not read past.
            const size_t slots = GlobalSize(g_clip.ReadHandle) / sizeof(wchar_t);
            g_clip.ReadLength = uint32_t(wcsnlen(g_clip.ReadText, slots));
        }
        g_clipboardHeldOpen = true;
        // The clipboard stays open on return, so the copying call sees the same data that was
        // measured. The caller has to end the read through the table's closing routine.
        if (!buffer) return g_clip.ReadLength;
    }
    if (!buffer) return g_clip.ReadLength;
    if (capacity == 0) return 0;
    size_t copied;
    if (g_clip.ReadIsFileList) {
        copied = CopyFileList(static_cast<HDROP>(g_clip.ReadHandle), buffer, capacity - 1);
    } else {
        // Cuts the text to leave a place for the terminator: 10 characters into a capacity of 8
        // copies 7.
        copied = g_clip.ReadLength < capacity - 1 ? g_clip.ReadLength : capacity - 1;
        std::memcpy(buffer, g_clip.ReadText, copied * sizeof(wchar_t));
    }
    buffer[copied] = L'\0';
    return ptrdiff_t(copied);
}

// A pending write buffer comes first, then the clipboard's own text, then a fixed mark for a file
// list, then an empty text. When the clipboard's text is returned, the clipboard stays open and
// the pointer holds until the read is unlocked.
wchar_t* ClipboardTextPointer() {
    static wchar_t empty[1] = L"";
    static wchar_t fileListMark[] = L"<<>>";
    if (g_clip.WriteBuffer) return g_clip.WriteBuffer;
    if (IsClipboardFormatAvailable(CF_UNICODETEXT) && !IsClipboardFormatAvailable(CF_HDROP)) {
        if (ReadClipboardText(nullptr, 0) > 0 && g_clip.ReadText) return g_clip.ReadText;
        // The caller gets a writable pointer, so the shared empty text is reset before it is
        // handed out.
        empty[0] = L'\0';
        return empty;
    }
    if (IsClipboardFormatAvailable(CF_HDROP)) return fileListMark;
    empty[0] = L'\0';
    return empty;
}

// The count includes the terminator, and its limit keeps the byte size below 2 GB. A buffer that
// is already pending is returned as it is, whatever size is asked for, so callers must respect the
// capacity reported back.
wchar_t* PrepareClipboardWrite(size_t chars, size_t* capacityChars) {
    if (chars == 0 || chars > 0x3FFFFFF0) return nullptr;
    if (g_clip.WriteBuffer) {
        if (capacityChars) *capacityChars = g_clip.WriteCapacity;
        return g_clip.WriteBuffer;
    }
    g_clip.WriteHandle = GlobalAlloc(GMEM_MOVEABLE, chars * sizeof(wchar_t));
    if (!g_clip.WriteHandle) {
        (void)ReportClipboardError(L"GlobalAlloc");
        return nullptr;
    }
    g_clip.WriteBuffer = static_cast<wchar_t*>(GlobalLock(g_clip.WriteHandle));
    if (!g_clip.WriteBuffer) {
        GlobalFree(g_clip.WriteHandle);
        g_clip.WriteHandle = nullptr;
        (void)ReportClipboardError(L"GlobalLock");
        return nullptr;
    }
    g_clip.WriteCapacity = uint32_t(chars);
    g_clip.WriteBuffer[0] = L'\0';
    if (capacityChars) *capacityChars = chars;
    return g_clip.WriteBuffer;
}

// With no pending buffer this just empties the clipboard, which is how SetClipboardText stores an
// empty text. Failures go through AbortClipboardWrite, so no block stays pending after an error.
ExecResult CommitClipboardWrite() {
    if (!g_clip.IsOpen && !OpenClipboardWithRetry()) return AbortClipboardWrite(MessageText(Msg::ClipboardWriteFailed));
    // EmptyClipboard frees the handles held by the clipboard, so a read lock must be gone before
    // it.
    UnlockRead();
    if (!EmptyClipboard()) {
        CloseHeld();
        return AbortClipboardWrite(L"EmptyClipboard");
    }
    if (g_clip.WriteBuffer) {
        // The buffer's last character is kept for the terminator, whatever was written.
        g_clip.WriteBuffer[g_clip.WriteCapacity - 1] = L'\0';
        const bool empty = g_clip.WriteBuffer[0] == L'\0';
        // The block has to be unlocked before the system takes it. Clearing WriteBuffer here also
        // keeps AbortClipboardWrite from unlocking it a second time if SetClipboardData fails.
        GlobalUnlock(g_clip.WriteHandle);
        g_clip.WriteBuffer = nullptr;
        g_clip.WriteCapacity = 0;
        if (!empty) {
            if (!SetClipboardData(CF_UNICODETEXT, g_clip.WriteHandle)) {
                CloseHeld();
                return AbortClipboardWrite(L"SetClipboardData");
            }
            g_clip.WriteHandle = nullptr;  // the system's from now on
        } else {
            // An empty text is not placed as a format; the clipboard is left with nothing on it.
            GlobalFree(g_clip.WriteHandle);
            g_clip.WriteHandle = nullptr;
        }
    }
    CloseHeld();
    return ExecResult::Ok;
}

ExecResult SetClipboardText(const wchar_t* text, ptrdiff_t length) {
    // A pending buffer may be smaller than this text, and PrepareClipboardWrite would hand it back
    // unchanged, so the call is refused.
    if (g_clip.WriteBuffer) return ExecResult::Fail;
    if (text && *text && length != 0) {
        // A negative length means that the text runs up to its terminator.
        if (length < 0) length = ptrdiff_t(std::wcslen(text));
        wchar_t* buffer = PrepareClipboardWrite(size_t(length) + 1, nullptr);
        if (!buffer) return ExecResult::Fail;
        std::memcpy(buffer, text, size_t(length) * sizeof(wchar_t));
        buffer[length] = L'\0';
    }
    return CommitClipboardWrite();
}

// The formats of one enumeration that go into an image: of the text formats only the first
// whose data comes; of each pair of bitmap and metafile forms only the first.
struct ImagePlan {
    // Zero means that no text format has been chosen yet.
    UINT TextFormat = 0;
    bool DibTaken = false, DibV5Taken = false;
    UINT MetaFormat = 0;
};

bool IsTextFormat(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT; }

// The image records of every format on the open clipboard, in two passes: the first
// chooses which forms of the same content go in (only the first whose data comes), the
// second writes them.
bool WriteImageRecords(std::vector<uint8_t>& image) {
    ImagePlan plan;
    // Starts with the 4 bytes of the end mark; a format adds an 8-byte header and its data, so one
    // format of 10 bytes makes 22.
    uint64_t total = 4;
    UINT format = 0;
    while ((format = EnumClipboardFormats(format)) != 0) {
        if (IsTextFormat(format) && plan.TextFormat) continue;
        if ((format == CF_DIB && plan.DibV5Taken) || (format == CF_DIBV5 && plan.DibTaken)) continue;
        if ((format == CF_ENHMETAFILE || format == CF_METAFILEPICT) && plan.MetaFormat && plan.MetaFormat != format) continue;
        // A form is marked as taken after its data has come, so if the first text format yields
        // nothing, the next one gets its chance.
        HANDLE data = GetClipboardDataWithRetry(format);
        if (!data) continue;
        if (IsTextFormat(format)) plan.TextFormat = format;
        if (format == CF_DIB) plan.DibTaken = true;
        if (format == CF_DIBV5) plan.DibV5Taken = true;
        if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT) plan.MetaFormat = format;
        total += 8 + GlobalSize(data);
    }
    if (total > 0x7FFFFFF0) return false;
    // Reserving the measured size spares the second pass any reallocation. If memory is short this
    // throws, and CaptureClipboardImage catches it.
    image.reserve(size_t(total));
    format = 0;
    while ((format = EnumClipboardFormats(format)) != 0) {
        if (IsTextFormat(format) && format != plan.TextFormat) continue;
        if ((format == CF_DIB && !plan.DibTaken) || (format == CF_DIBV5 && !plan.DibV5Taken)) continue;
        if ((format == CF_ENHMETAFILE || format == CF_METAFILEPICT) && format != plan.MetaFormat) continue;
        HANDLE data = GetClipboardDataWithRetry(format);
        if (!data) continue;
        const SIZE_T size = GlobalSize(data);
        const uint8_t* block = nullptr;
        // A block of size zero is not locked; its record is a header alone.
        if (size) {
            block = static_cast<const uint8_t*>(GlobalLock(data));
            if (!block) continue;
        }
        // What was measured bounds what is written: a block that grew meanwhile is left out.
        if (image.size() + 8 + size + 4 <= total) {
            const uint32_t header[2] = {format, uint32_t(size)};
            const auto* h = reinterpret_cast<const uint8_t*>(header);
            image.insert(image.end(), h, h + 8);
            if (size) image.insert(image.end(), block, block + size);
        }
        if (block) GlobalUnlock(data);
    }
    // A format number of zero ends the records. Its 4 bytes were counted in the bound above, so
    // they fit in the reserved space.
    image.insert(image.end(), 4, uint8_t(0));
    return true;
}

ExecResult ReadClipboardAll(ScriptVar& var) {
    ScriptVar& target = *var.Resolved();
    // Storing the clipboard's image into the clipboard variable itself is accepted and changes
    // nothing.
    if (target.Kind == KindClipboard) return ExecResult::Ok;
    std::vector<uint8_t> image;
    ZRB_TRY(CaptureClipboardImage(image));
    if (image.size() <= 4) return target.AssignText();  // nothing on the clipboard
    // Makes room in characters, rounded up so that an odd byte fits: an image of 35 bytes needs 18
    // characters.
    ZRB_TRY(target.AssignText(nullptr, ptrdiff_t((image.size() + 1) / 2), true, false));
    auto* out = reinterpret_cast<uint8_t*>(target.Contents);
    std::memcpy(out, image.data(), image.size());
    // Two zero bytes after the image, so its text view ends there whatever its parity.
    std::memset(out + image.size(), 0, target.Capacity - image.size() >= 2 ? 2 : target.Capacity - image.size());
    // The exact byte count is kept, odd or not, because PutClipboardImage uses it as the limit of
    // the records.
    target.ByteLength = uint32_t(image.size());
    return target.CloseDirectWrite(true);
}

// Walks the records until the zero format number, the end of the bytes or a record cut short.
// Records placed before such a stop remain on the clipboard.
ExecResult PutClipboardImage(const ScriptVar& image) {
    const ScriptVar& source = *const_cast<ScriptVar&>(image).Resolved();
    if (!OpenClipboardWithRetry()) return ReportClipboardError(Msg::ClipboardWriteFailed);
    UnlockRead();
    EmptyClipboard();
    const auto* bytes = reinterpret_cast<const uint8_t*>(source.Contents);
    const size_t length = source.ByteLength;
    size_t at = 0;
    while (at + 8 <= length) {
        uint32_t header[2];
        std::memcpy(header, bytes + at, 8);
        if (header[0] == 0) break;
        // Compared by subtraction so that a huge stored size cannot wrap the sum; the loop
        // condition guarantees that at + 8 does not exceed length.
        if (header[1] > length - at - 8) break;  // a record cut short: nothing of it is placed
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, header[1]);
        if (!block) {
            CloseHeld();
            return ReportClipboardError(Msg::OutOfMemory);
        }
        if (header[1]) {
            void* to = GlobalLock(block);
            if (!to) {
                GlobalFree(block);
                CloseHeld();
                return ReportClipboardError(L"GlobalLock");
            }
            std::memcpy(to, bytes + at + 8, header[1]);
            GlobalUnlock(block);
        }
        // On success the system owns the block, so it is freed here just on refusal.
        if (!SetClipboardData(header[0], block)) GlobalFree(block);  // a refused format is left out
        at += 8 + size_t(header[1]);
    }
    CloseHeld();
    return ExecResult::Ok;
}

// The entries are matched by position, so their order must follow the fields of ClipboardAccess.
const ClipboardAccess g_access = {
    ReadClipboardText, ClipboardTextPointer, SetClipboardText, PrepareClipboardWrite,
    CommitClipboardWrite, ReadClipboardAll, PutClipboardImage, [] { CloseHeld(); },
};

}  // namespace

void RegisterClipboard() { SetClipboardAccess(&g_access); }

// Drops the lock of a read in progress and closes the clipboard at the end, so a text read begun
// earlier has to start again.
ExecResult CaptureClipboardImage(std::vector<uint8_t>& image) {
    image.clear();
    if (!OpenClipboardWithRetry()) return ReportClipboardError(Msg::ClipboardOpenFailed);
    UnlockRead();
    bool whole;
    try {
        whole = WriteImageRecords(image);
    } catch (const std::bad_alloc&) {
        whole = false;
    }
    // Runs after success and after failure alike, and before the error is reported, so the
    // clipboard is not kept from other programs meanwhile.
    CloseHeld();
    if (!whole) {
        image.clear();
        return ReportClipboardError(Msg::OutOfMemory);
    }
    return ExecResult::Ok;
}

bool OpenClipboardWithRetry() {
    // Openings are not counted: however many callers came through here, one CloseHeld closes the
    // clipboard.
    if (g_clip.IsOpen) return true;
    const DWORD start = GetTickCount();
    for (;;) {
        if (OpenClipboard(MainWindow())) {
            g_clip.IsOpen = true;
            return true;
        }
        if (!MayRetry(start)) return false;
        PauseBetweenAttempts();
    }
}

// The clipboard must be open. The handle returned stays the clipboard's property, so callers copy
// from it and do not free it.
HANDLE GetClipboardDataWithRetry(UINT format) {
    if (NeverFetched(format)) return nullptr;
    const DWORD start = GetTickCount();
    for (;;) {
        if (HANDLE data = GetClipboardData(format)) return data;
        // A file list that is not there now will not come by waiting.
        if (format == CF_HDROP || !MayRetry(start)) return nullptr;
        PauseBetweenAttempts();
    }
}

ExecResult CloseClipboardState(const wchar_t* message) {
    CloseHeld();
    if (message && *message) return ReportClipboardError(message);
    return ExecResult::Ok;
}

// Copes with each stage of a write: a locked buffer, a block already unlocked by
// CommitClipboardWrite, or nothing pending at all.
ExecResult AbortClipboardWrite(const wchar_t* message) {
    CloseHeld();
    if (g_clip.WriteBuffer) GlobalUnlock(g_clip.WriteHandle);
    g_clip.WriteBuffer = nullptr;
    g_clip.WriteCapacity = 0;
    if (g_clip.WriteHandle) GlobalFree(g_clip.WriteHandle);
    g_clip.WriteHandle = nullptr;
    if (message && *message) return ReportClipboardError(message);
    return ExecResult::Ok;
}

// These queries work without opening the clipboard, so no retry is needed and a held read is not
// disturbed.
bool ClipboardHasData(bool anyFormat) {
    if (anyFormat) return CountClipboardFormats() > 0;
    return IsClipboardFormatAvailable(CF_UNICODETEXT) || IsClipboardFormatAvailable(CF_HDROP);
}

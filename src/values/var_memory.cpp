// Where a variable's text lives: small arena blocks, growing heap blocks, the #MaxMem
// limit, emptying, and buffers written in place by commands and native code.
#include "base/messages.h"
#include "values/script_var.h"

#include "values/clipboard_access.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/arena.h"
#include "core/error_report.h"

namespace {

constexpr size_t ArenaBlockMaxBytes = 128;
constexpr size_t KeptOnEmptyMaxBytes = 4096;
constexpr size_t AdoptSlackBytes = 64;
// Appends beyond this size reserve room ahead of the capacity (see AppendGrowing).
constexpr uint64_t ReserveFromBytes = 0x50000;


ExecResult ReportRunTimeError(const wchar_t* message) {
    return ReportLineError(ErrorLine(), message);
}

// Three block sizes keep the arena from fragmenting into odd sizes that nothing reuses.
size_t ArenaBlockBytes(size_t need, bool exactSize) {
    if (need <= 8) return 8;
    if (exactSize) return need;
    return need <= 16 ? 16 : ArenaBlockMaxBytes;
}

// Headroom shrinks as values grow: repeated appends to a big variable must not
// reallocate every time, but a huge one must not waste megabytes either.
uint64_t HeapBlockBytes(uint64_t need, bool exactSize) {
    if (exactSize) return need;
    if (need < 32) return 32;
    if (need < 520) return 520;
    if (need < 0x50000) return need * 11 / 10;
    if (need < 3276800) return need + 32768;
    if (need < 13107200) return need * 101 / 100;
    return need + 131072;
}

}  // namespace

ExecResult ScriptVar::AllocateFor(size_t needBytes, bool exactSize, bool obeyLimit) {
    if (AllocKind != AllocHeap && needBytes <= ArenaBlockMaxBytes) {
        size_t bytes = ArenaBlockBytes(needBytes, exactSize);
        auto* block = static_cast<wchar_t*>(ScriptArena().Allocate(bytes));
        if (!block) return ReportRunTimeError(ThreadExitText(Msg::OutOfMemory));
        // The old arena block, if any, is abandoned: arena memory is never freed.
        Contents = block;
        Capacity = uint32_t(bytes);
        AllocKind = AllocArena;
    } else {
        uint64_t bytes = HeapBlockBytes(needBytes, exactSize);
        if (obeyLimit && bytes > ValueConfig().MaxMemBytes) bytes = ValueConfig().MaxMemBytes;
        bool freedOld = false;
        if (AllocKind == AllocHeap && Capacity) {
            // The new text replaces the old, so nothing is carried over.
            std::free(Contents);
            freedOld = true;
        }
        void* block = bytes <= UINT32_MAX && bytes <= SIZE_MAX ? std::malloc(size_t(bytes)) : nullptr;
        if (!block) {
            if (freedOld) {
                Contents = SharedEmptyText;
                Capacity = 0;
                ByteLength = 0;
            }
            return ReportRunTimeError(ThreadExitText(Msg::OutOfMemory));
        }
        Contents = static_cast<wchar_t*>(block);
        Capacity = uint32_t(bytes);
        AllocKind = AllocHeap;
    }
    // Whoever took the old buffer's address holds nothing of the new one.
    Attributes &= uint8_t(~FlagNeverCache);
    return ExecResult::Ok;
}

ExecResult ScriptVar::AssignText(const wchar_t* text, ptrdiff_t length, bool exactSize, bool obeyLimit) {
    if (Kind == KindAlias) return AliasTarget->AssignText(text, length, exactSize, true);

    size_t chars;
    if (length >= 0) chars = size_t(length);
    else if (!text) chars = 0;
    else if (text == Contents) chars = ByteLength / 2;
    else chars = std::wcslen(text);
    const bool plainEmptying = !text && length < 0;

    if (Kind == KindClipboard) return AssignClipboardText(text, length, chars);
    // Built-in variables and ClipboardAll are read-only: assigning them has no effect.
    if (Kind != KindNormal) return ExecResult::Ok;

    const uint64_t need = (uint64_t(chars) + 1) * sizeof(wchar_t);
    if (obeyLimit && need > ValueConfig().MaxMemBytes) return ReportRunTimeError(ThreadExitText(Msg::MemoryLimitReached));

    if (chars == 0) {
        FreeContents(plainEmptying ? FreeKeepMemoryPlain : FreeKeepSmall);
        return ExecResult::Ok;
    }

    ReleaseObject();
    Attributes &= FlagsKeptOnNewText;
    if (Capacity < need) {
        if (need > SIZE_MAX) return ReportRunTimeError(ThreadExitText(Msg::OutOfMemory));
        ExecResult result = AllocateFor(size_t(need), exactSize, obeyLimit);
        if (result != ExecResult::Ok) return result;
    }
    if (text) {
        // The source may be part of this very buffer (a substring of the old value).
        if (text != Contents) std::memmove(Contents, text, chars * sizeof(wchar_t));
        Contents[chars] = L'\0';
    } else {
        Contents[0] = L'\0';
    }
    ByteLength = uint32_t(chars * sizeof(wchar_t));
    return ExecResult::Ok;
}

void ScriptVar::FreeContents(FreeMode mode, bool skipAlias) {
    if (Kind == KindAlias) {
        if (!skipAlias) AliasTarget->FreeContents(mode, false);
        return;
    }
    if (mode == FreeUnlessStatic && (Attributes & FlagStatic)) return;
    ReleaseObject();
    Attributes &= FlagsKeptOnNewText;
    ByteLength = 0;
    if (AllocKind == AllocArena) {
        Contents[0] = L'\0';
    } else if (AllocKind == AllocHeap && Capacity) {
        bool release = mode == FreeReleaseMemory || mode == FreeUnlessStatic ||
                       (mode == FreeKeepSmall && Capacity > KeptOnEmptyMaxBytes);
        if (release) {
            std::free(Contents);
            Contents = SharedEmptyText;
            Capacity = 0;
            Attributes &= uint8_t(~FlagNeverCache);
        } else {
            Contents[0] = L'\0';
        }
    }
}

ExecResult ScriptVar::AdoptBuffer(wchar_t* heapBuffer, size_t chars) {
    if (Kind == KindAlias) return AliasTarget->AdoptBuffer(heapBuffer, chars);
    if (!heapBuffer) return AssignText();
    if (Kind != KindNormal) {
        ExecResult result = AssignText(heapBuffer, ptrdiff_t(chars));
        std::free(heapBuffer);
        return result;
    }
    FreeContents(FreeReleaseMemory);
    const size_t bytes = chars * sizeof(wchar_t);
    size_t usable = _msize(heapBuffer);
    // Builders over-allocate; give back the slack when it is worth a call.
    if (usable > bytes + AdoptSlackBytes && _expand(heapBuffer, bytes + sizeof(wchar_t)))
        usable = _msize(heapBuffer);
    Contents = heapBuffer;
    Capacity = uint32_t(usable);
    AllocKind = AllocHeap;
    ByteLength = uint32_t(bytes);
    if (usable >= bytes + sizeof(wchar_t)) Contents[chars] = L'\0';
    Attributes &= uint8_t(~FlagNeverCache);
    return ExecResult::Ok;
}

bool ScriptVar::AppendIfRoom(const wchar_t* text, size_t chars) {
    if (Kind == KindAlias) return AliasTarget->AppendIfRoom(text, chars);
    if (Kind != KindNormal) return false;
    if ((Attributes & FlagTextStale) && RefreshText() != ExecResult::Ok) return false;
    const size_t length = ByteLength / 2;
    if (length + chars >= Capacity / 2) return false;
    ReleaseObject();
    std::memmove(Contents + length, text, chars * sizeof(wchar_t));
    Contents[length + chars] = L'\0';
    ByteLength = uint32_t((length + chars) * sizeof(wchar_t));
    Attributes &= FlagsKeptOnNewText;
    return true;
}

ExecResult ScriptVar::AppendGrowing(const wchar_t* text, size_t chars) {
    if (Kind == KindAlias) return AliasTarget->AppendGrowing(text, chars);
    const size_t length = ByteLength / 2;
    const uint64_t need = (uint64_t(length) + chars + 1) * sizeof(wchar_t);
    if (need > ValueConfig().MaxMemBytes) return ReportRunTimeError(ThreadExitText(Msg::MemoryLimitReached));
    if (Capacity < need) {
        uint64_t bytes = HeapBlockBytes(need, false);
        if (bytes > ValueConfig().MaxMemBytes) bytes = ValueConfig().MaxMemBytes;
        // The capacity follows the growth table, but the block behind it grows by half of
        // itself at least: a long run of appends then copies the text a few times, not at
        // every 32 KB step of the table (each copy of a large block also costs fresh pages).
        if (bytes > ReserveFromBytes && _msize(Contents) < bytes) {
            const uint64_t current = Capacity;
            uint64_t reserve = current + current / 2;
            if (reserve > ValueConfig().MaxMemBytes) reserve = ValueConfig().MaxMemBytes;
            if (reserve < bytes) reserve = bytes;
            void* block = reserve <= UINT32_MAX && reserve <= SIZE_MAX ? std::realloc(Contents, size_t(reserve)) : nullptr;
            if (!block && reserve > bytes) block = bytes <= UINT32_MAX ? std::realloc(Contents, size_t(bytes)) : nullptr;
            if (!block) return ReportRunTimeError(ThreadExitText(Msg::OutOfMemory));
            Contents = static_cast<wchar_t*>(block);
        } else if (bytes <= ReserveFromBytes) {
            // The old text is kept by the reallocation instead of being built again elsewhere.
            void* block = std::realloc(Contents, size_t(bytes));
            if (!block) return ReportRunTimeError(ThreadExitText(Msg::OutOfMemory));
            Contents = static_cast<wchar_t*>(block);
        }
        Capacity = uint32_t(bytes);
        Attributes &= uint8_t(~FlagNeverCache);
    }
    std::memcpy(Contents + length, text, chars * sizeof(wchar_t));
    Contents[length + chars] = L'\0';
    ByteLength = uint32_t((length + chars) * sizeof(wchar_t));
    Attributes &= FlagsKeptOnNewText;
    return ExecResult::Ok;
}

void ScriptVar::SetTextLength(size_t chars) {
    if (Kind == KindAlias) return AliasTarget->SetTextLength(chars);
    if (Kind != KindNormal) return;
    ByteLength = uint32_t(chars * sizeof(wchar_t));
}

// Text for the clipboard. Without text but with a length, the caller writes the text itself:
// the variable's buffer is then the pending write buffer until CloseDirectWrite.
ExecResult ScriptVar::AssignClipboardText(const wchar_t* text, ptrdiff_t length, size_t chars) {
    const ClipboardAccess* clipboard = Clipboard();
    if (!clipboard) return ExecResult::Fail;
    if (text || length <= 0) return clipboard->SetText(text, text ? ptrdiff_t(chars) : 0);
    size_t capacity = 0;
    wchar_t* buffer = clipboard->PrepareWrite(chars + 1, &capacity);
    // A write already pending keeps its buffer: it must hold what the caller will write.
    if (!buffer || capacity < chars + 1) return ExecResult::Fail;
    Contents = buffer;
    Capacity = uint32_t(capacity * sizeof(wchar_t));
    ByteLength = uint32_t(chars * sizeof(wchar_t));
    return ExecResult::Ok;
}

ExecResult ScriptVar::CloseDirectWrite(bool binary) {
    if (Kind == KindAlias) return AliasTarget->CloseDirectWrite(binary);
    if (Kind == KindClipboard) {
        // What was written into the pending buffer goes onto the clipboard.
        Contents = SharedEmptyText;
        Capacity = 0;
        ByteLength = 0;
        return Clipboard() ? Clipboard()->CommitWrite() : ExecResult::Fail;
    }
    Attributes &= FlagsKeptOnNewText;
    if (binary) Attributes |= FlagClipImage;
    return ExecResult::Ok;
}

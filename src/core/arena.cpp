/*
 * Hands out memory from a chain of malloc'd chunks that the destructor frees as a whole. Allocate
 * serves blocks from the newest chunk, and GiveBackLast can undo just the latest of them. CopyText
 * builds terminated strings on top of Allocate.
 */
#include "core/arena.h"
#include "base/messages.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/error_report.h"

wchar_t SharedEmptyText[1] = {L'\0'};

PermArena::~PermArena() {
    while (chunks_) {
        Chunk* previous = chunks_->previous;
        std::free(chunks_);
        chunks_ = previous;
    }
}

void* PermArena::Allocate(size_t bytes) {
    // Checking before rounding is enough, because the limit is itself a multiple of 4: 65,533
    // becomes 65,536 and still fits a fresh chunk.
    if (bytes < 1 || bytes > ArenaChunkBytes) return nullptr;
    bytes = (bytes + 3) & ~size_t(3);
    if (bytes > left_) {
        // The rest of the old chunk is abandoned; the header sits before the usable bytes.
        auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk) + ArenaChunkBytes));
        if (!chunk) return nullptr;
        chunk->previous = chunks_;
        chunks_ = chunk;
        next_ = reinterpret_cast<char*>(chunk) + sizeof(Chunk);
        left_ = ArenaChunkBytes;
        ++chunkCount_;
    }
    void* block = next_;
    next_ += bytes;
    left_ -= bytes;
    last_ = block;
    lastBytes_ = bytes;
    return block;
}

bool PermArena::GiveBackLast(void* block) {
    // Only one step can be undone: last_ is cleared below, so a second call before another
    // Allocate returns false.
    if (!block || block != last_) return false;
    next_ -= lastBytes_;
    left_ += lastBytes_;
    last_ = nullptr;
    lastBytes_ = 0;
    return true;
}

wchar_t* PermArena::CopyText(const wchar_t* text, ptrdiff_t length) {
    if (!text) return SharedEmptyText;
    size_t chars = length < 0 ? std::wcslen(text) : size_t(length);
    if (chars == 0) return SharedEmptyText;
    size_t bytes = (chars + 1) * sizeof(wchar_t);
    auto* copy = bytes <= ArenaChunkBytes ? static_cast<wchar_t*>(Allocate(bytes)) : nullptr;
    if (!copy) {
        (void)ReportLoadError(Msg::OutOfMemory, text);
        return nullptr;
    }
    std::memcpy(copy, text, chars * sizeof(wchar_t));
    copy[chars] = L'\0';
    return copy;
}

PermArena& ScriptArena() {
    static PermArena arena;
    return arena;
}

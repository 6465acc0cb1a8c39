#pragma once
// The permanent arena: everything that lives as long as the loaded script.
// Blocks come from 65,536-byte chunks and are never freed, except that the most
// recent allocation can be handed back.
#include <cstddef>

constexpr size_t ArenaChunkBytes = 65536;

// One shared, writable empty string: every empty text and every variable without
// a buffer points at it. Nobody may write a character into it.
extern wchar_t SharedEmptyText[1];

class PermArena {
public:
    PermArena() = default;
    ~PermArena();
    PermArena(const PermArena&) = delete;
    PermArena& operator=(const PermArena&) = delete;

    // 1 to 65,536 bytes, rounded up to a multiple of 4; nullptr on failure or a bad size.
    void* Allocate(size_t bytes);
    // Gives back `block` when it is the most recent allocation; false otherwise.
    bool GiveBackLast(void* block);
    // A permanent copy of `text` (length chars, or up to its terminator when length < 0).
    // Empty or absent text yields SharedEmptyText. On failure reports "Out of memory."
    // with the text as detail and yields nullptr.
    wchar_t* CopyText(const wchar_t* text, ptrdiff_t length = -1);

    size_t ChunkCount() const { return chunkCount_; }

private:
    struct Chunk { Chunk* previous; };
    Chunk* chunks_ = nullptr;
    char* next_ = nullptr;       // first free byte in the current chunk
    size_t left_ = 0;            // bytes free in the current chunk
    void* last_ = nullptr;       // most recent allocation
    size_t lastBytes_ = 0;
    size_t chunkCount_ = 0;
};

// The arena of the loaded script.
PermArena& ScriptArena();

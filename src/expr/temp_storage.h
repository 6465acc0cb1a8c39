#pragma once
// The texts one expression evaluation makes (fetched variable texts, concatenations,
// copied function results). They live until the evaluation ends and are placed, by
// preference: in the free tail of the line's expansion buffer; in a process-wide stack of
// short texts (evaluations nest strictly, so it is taken and given back like the machine
// stack, without costing it); otherwise in heap blocks, at most MaxTempBlocks of them.
#include <cstddef>

constexpr int MaxTempBlocks = 200;
constexpr size_t TempStackTextLimit = 4096;      // longer texts never go to the shared stack
constexpr size_t TempStackEvaluationChars = 40000;  // one evaluation's share of it

class TempStorage {
public:
    // `tail` .. `tail + tailChars` is free for this evaluation (it may be null).
    TempStorage(wchar_t* tail, size_t tailChars);
    ~TempStorage() { Release(); }
    TempStorage(const TempStorage&) = delete;
    TempStorage& operator=(const TempStorage&) = delete;

    // Room for `chars` characters and a terminator, or null when no more heap blocks may be
    // had (the caller reports "Out of memory.").
    wchar_t* Allocate(size_t chars);
    // A malloc'd block handed over by a built-in or a function result, freed at the end.
    // False when the block list is full (the block is not taken).
    bool Keep(void* block);
    // A kept block that a variable adopted: it is no longer freed here.
    void Forget(void* block);
    // Frees the heap blocks and gives back the shared stack (also done by the destructor).
    void Release();

    int HeapBlockCount() const { return blockCount_; }

private:
    wchar_t* tail_;
    size_t tailLeft_;
    size_t stackMark_;   // the shared stack's top when this evaluation began
    size_t stackUsed_ = 0;
    void* blocks_[MaxTempBlocks];
    int blockCount_ = 0;
    bool released_ = false;
};

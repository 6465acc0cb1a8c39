#include "expr/temp_storage.h"

#include <cstdlib>

namespace {

// The shared stack of short temporaries. Made on first use; its size allows a few nested
// evaluations their full share before they fall back to the heap.
constexpr size_t SharedStackChars = 262144;
wchar_t* g_stack = nullptr;
size_t g_stackTop = 0;

}  // namespace

TempStorage::TempStorage(wchar_t* tail, size_t tailChars)
    : tail_(tail), tailLeft_(tail ? tailChars : 0), stackMark_(g_stackTop) {}

wchar_t* TempStorage::Allocate(size_t chars) {
    const size_t need = chars + 1;
    if (need <= tailLeft_) {
        wchar_t* text = tail_;
        tail_ += need;
        tailLeft_ -= need;
        return text;
    }
    if (chars <= TempStackTextLimit && stackUsed_ < TempStackEvaluationChars) {
        if (!g_stack) g_stack = static_cast<wchar_t*>(std::malloc(SharedStackChars * sizeof(wchar_t)));
        if (g_stack && g_stackTop + need <= SharedStackChars) {
            wchar_t* text = g_stack + g_stackTop;
            g_stackTop += need;
            stackUsed_ += need;
            return text;
        }
    }
    if (blockCount_ >= MaxTempBlocks) return nullptr;
    auto* block = static_cast<wchar_t*>(std::malloc(need * sizeof(wchar_t)));
    if (!block) return nullptr;
    blocks_[blockCount_++] = block;
    return block;
}

bool TempStorage::Keep(void* block) {
    if (blockCount_ >= MaxTempBlocks) return false;
    blocks_[blockCount_++] = block;
    return true;
}

void TempStorage::Forget(void* block) {
    for (int i = blockCount_ - 1; i >= 0; --i) {
        if (blocks_[i] == block) {
            blocks_[i] = blocks_[--blockCount_];
            return;
        }
    }
}

void TempStorage::Release() {
    if (released_) return;
    released_ = true;
    for (int i = 0; i < blockCount_; ++i) std::free(blocks_[i]);
    blockCount_ = 0;
    // Evaluations end in the reverse order of their start, so the top goes back to the mark.
    g_stackTop = stackMark_;
}

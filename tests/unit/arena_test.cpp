/*
 * Checks the permanent arena through its public calls. Allocate serves small requests one after
 * another from a chunk and opens a new chunk when a request no longer fits, GiveBackLast takes
 * back just the newest block, and CopyText places text in the same arena. Failure shows as a null
 * pointer, and an oversized text copy also adds an entry to the captured error reports.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "core/arena.h"

std::vector<std::wstring>& CapturedErrorReports();

namespace {

TEST(PermArena, RoundsUpToFourAndStartsNewChunksWhenFull) {
    PermArena arena;
    auto* a = static_cast<char*>(arena.Allocate(1));
    auto* b = static_cast<char*>(arena.Allocate(5));
    ASSERT_NE(a, nullptr);
    // One byte is rounded up to four, so the second block starts four bytes after the first.
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 4, 0u);
    EXPECT_EQ(arena.ChunkCount(), 1u);
    // What is left of the first chunk is abandoned when a request does not fit.
    void* big = arena.Allocate(ArenaChunkBytes);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(arena.ChunkCount(), 2u);
    EXPECT_EQ(arena.Allocate(0), nullptr);
    EXPECT_EQ(arena.Allocate(ArenaChunkBytes + 1), nullptr);
}

TEST(PermArena, OnlyTheLastAllocationCanBeGivenBack) {
    PermArena arena;
    void* first = arena.Allocate(16);
    void* second = arena.Allocate(16);
    EXPECT_FALSE(arena.GiveBackLast(first));
    EXPECT_TRUE(arena.GiveBackLast(second));
    EXPECT_FALSE(arena.GiveBackLast(second));  // once only
    EXPECT_EQ(arena.Allocate(16), second);     // the space is used again
}

TEST(PermArena, CopyTextSharesTheEmptyTextAndReportsOversizedCopies) {
    PermArena arena;
    EXPECT_EQ(arena.CopyText(nullptr), SharedEmptyText);
    EXPECT_EQ(arena.CopyText(L""), SharedEmptyText);
    EXPECT_EQ(arena.CopyText(L"abc", 0), SharedEmptyText);
    const wchar_t* copy = arena.CopyText(L"hello world", 5);
    ASSERT_NE(copy, nullptr);
    EXPECT_STREQ(copy, L"hello");

    // Emptied so that the single report expected below can be read at index 0.
    CapturedErrorReports().clear();
    std::wstring huge(ArenaChunkBytes, L'x');  // twice a chunk in bytes
    EXPECT_EQ(arena.CopyText(huge.c_str()), nullptr);
    ASSERT_EQ(CapturedErrorReports().size(), 1u);
    EXPECT_NE(CapturedErrorReports()[0].find(L"Out of memory."), std::wstring::npos);
}

}  // namespace

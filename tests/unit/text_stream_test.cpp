// Text streams: the bytes written in each encoding, byte-order marks and line-end
// translation, the encoding a mark selects when reading or appending, and decoding.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "commands/text_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// GetTempPathW returns a directory that ends in a backslash, so the prefix and name can follow it
// directly. The path depends on nothing but the name, so tests that may run at the same time need
// different names.
std::wstring TempPath(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    return std::wstring(dir) + L"zorbin_text_stream_" + name;
}

// A file that can't be opened gives the same empty result as a file with no bytes. A test that
// expects an empty file would therefore need its own check that the file exists.
Bytes ReadFileBytes(const std::wstring& path) {
    Bytes bytes;
    // Sharing is for reading only, so this open fails while another handle still has the file open
    // for writing. Tests that write through a TextFile must close it before they call this.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    uint8_t chunk[4096];
    // ReadFile reports the end of a file as success with a count of zero, so the loop has to test
    // both the result and the count.
    DWORD got;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    return bytes;
}

// CREATE_ALWAYS replaces earlier contents, so the file ends up holding just these bytes. A failed
// ASSERT_NE leaves this helper but not the calling test, which carries on with the failure
// recorded.
void WriteFileBytes(const std::wstring& path, const Bytes& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done;
    // An empty vector may have a null data pointer, so the write is skipped. The file has already
    // been created at length zero, which is what the empty-file append test needs.
    if (!bytes.empty()) WriteFile(file, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(file);
}

// GoogleTest builds a new fixture object for each test, so made_ lists the paths of one test only.
class TextFiles : public ::testing::Test {
protected:
    // This also runs when an ASSERT has ended the test body early. The result of DeleteFileW is
    // ignored, so a path that never became a file, as in the missing-file test, does no harm.
    void TearDown() override {
        for (const std::wstring& path : made_) DeleteFileW(path.c_str());
    }
    // The path is recorded for TearDown and any file left by an interrupted run is removed.
    // Without that, append_creates would append to old contents and the missing-file test could
    // find a file to open.
    std::wstring Path(const wchar_t* name) {
        made_.push_back(TempPath(name));
        DeleteFileW(made_.back().c_str());
        return made_.back();
    }

private:
    std::vector<std::wstring> made_;
};

// Name labels failures and also becomes part of the file name, so it has to be unique in the table
// and made of characters that are legal in a path.
struct WriteCase {
    const char* Name;
    uint32_t CodePage;
    uint32_t Flags;
    const wchar_t* Text;
    Bytes Expected;
};

// Line ends are translated as characters before encoding: in UTF-16 the added carriage return
// takes two bytes, 0D 00. A line feed that already follows a carriage return gets no second one.
// In the code page 1252 row the euro sign has its own byte, 0x80, while U+2713 has none and
// becomes a question mark.
TEST_F(TextFiles, new_files_get_the_bytes_of_their_encoding) {
    const WriteCase cases[] = {
        {"utf16_mark_translated", 1200, ModeWrite | MarkUtf16 | TranslateCrlf, L"a\nb",
         {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}},
        {"utf16_raw", 1200 | CodePageNoMarkBit, ModeWrite | TranslateCrlf, L"a\nb", {'a', 0, '\r', 0, '\n', 0, 'b', 0}},
        {"utf8_mark", 65001, ModeWrite | MarkUtf8 | TranslateCrlf, L"a\nb", {0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 'b'}},
        {"utf8_untranslated", 65001, ModeWrite, L"a\nb", {'a', '\n', 'b'}},
        {"crlf_not_doubled", 65001, ModeWrite | TranslateCrlf, L"a\r\nb\n", {'a', '\r', '\n', 'b', '\r', '\n'}},
        {"utf8_multibyte", 65001, ModeWrite, L"\u00e9\u20ac", {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {"cp1252_unrepresentable_is_question_mark", 1252, ModeWrite, L"\u00e9\u20ac\u2713", {0xE9, 0x80, '?'}},
        {"append_creates", 65001, ModeAppend | MarkUtf8, L"x", {0xEF, 0xBB, 0xBF, 'x'}},
    };
    for (const WriteCase& c : cases) {
        // Each char is widened by itself through the iterator pair, which is correct for ASCII
        // names only.
        std::wstring path = Path(std::wstring(c.Name, c.Name + strlen(c.Name)).c_str());
        TextFile file;
        ASSERT_TRUE(OpenText(file, path.c_str(), c.Flags, c.CodePage)) << c.Name;
        file.WriteText(c.Text);
        file.Close();
        EXPECT_EQ(ReadFileBytes(path), c.Expected) << c.Name;
    }
}

// The stream has to remember that its last character was a carriage return. The second call then
// writes \n, b, \r, \n and returns 4. If each call started afresh it would put another \r in front
// of the first \n and return 5.
TEST_F(TextFiles, line_feed_rule_carries_over_between_writes) {
    std::wstring path = Path(L"carry");
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeWrite | TranslateCrlf, 65001));
    EXPECT_EQ(file.WriteText(L"a\r"), 2u);
    EXPECT_EQ(file.WriteText(L"\nb\n"), 4u);
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'a', '\r', '\n', 'b', '\r', '\n'}));
}

// The FF FE already in the file overrides both the requested code page 1252 and the MarkUtf8 flag.
// Written in 1252, the y would be one byte and would break the file's two-byte units.
TEST_F(TextFiles, appending_to_a_utf16_file_keeps_utf16_and_adds_no_mark) {
    std::wstring path = Path(L"append16");
    WriteFileBytes(path, {0xFF, 0xFE, 'x', 0});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeAppend | MarkUtf8, 1252));
    EXPECT_EQ(file.CodePage(), 1200u);
    file.WriteText(L"y");
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), (Bytes{0xFF, 0xFE, 'x', 0, 'y', 0}));
}

// An existing file of length zero is treated like a new one. Deciding by existence alone would
// leave it without a mark.
TEST_F(TextFiles, appending_to_an_empty_file_writes_the_mark) {
    std::wstring path = Path(L"append_empty");
    WriteFileBytes(path, {});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeAppend | MarkUtf16, 1200));
    file.WriteText(L"z");
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), (Bytes{0xFF, 0xFE, 'z', 0}));
}

// Three characters' worth of bytes would come from 1252, which reads C3 A9 as two characters. The
// expected count of 2 shows that the pair was decoded as UTF-8 and that the mark itself is not
// handed out as text.
TEST_F(TextFiles, a_utf8_mark_wins_over_the_requested_code_page) {
    std::wstring path = Path(L"mark_wins");
    WriteFileBytes(path, {0xEF, 0xBB, 0xBF, 0xC3, 0xA9, '\n'});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeRead, 1252));
    wchar_t line[16];
    EXPECT_EQ(file.ReadLine(line, 16), 2u);
    // No length is given here, so the comparison also relies on ReadLine having put a terminator
    // after the two characters.
    EXPECT_EQ(std::wstring(line), L"\u00e9\n");
}

TEST_F(TextFiles, opening_a_missing_file_for_reading_fails) {
    TextFile file;
    EXPECT_FALSE(OpenText(file, Path(L"missing").c_str(), ModeRead, 0));
    EXPECT_FALSE(file.IsOpen());
}

// The three kinds of line end, \r\n, a lone \r and \n, all come back as one \n. ReadLine returns 0
// once nothing is left, which ends the loop.
TEST_F(TextFiles, read_lines_with_line_end_translation) {
    std::wstring path = Path(L"lines");
    WriteFileBytes(path, {'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\r', 't', 'h', 'r', 'e', 'e', '\n'});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeRead | TranslateCrlf | TranslateLoneCr, 65001));
    wchar_t line[32];
    std::vector<std::wstring> lines;
    while (size_t n = file.ReadLine(line, 32)) lines.emplace_back(line, n);
    EXPECT_EQ(lines, (std::vector<std::wstring>{L"one\n", L"two\n", L"three\n"}));
    EXPECT_TRUE(file.AtEof());
}

TEST_F(TextFiles, without_translation_line_ends_stay) {
    std::wstring path = Path(L"raw_lines");
    WriteFileBytes(path, {'a', '\r', '\n', 'b'});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeRead, 65001));
    wchar_t line[8];
    EXPECT_EQ(std::wstring(line, file.ReadLine(line, 8)), L"a\r\n");
    // The b is still unread at this point, so the end must be judged by what the caller has taken
    // and not by how far the file has been read.
    EXPECT_FALSE(file.AtEof());
    EXPECT_EQ(std::wstring(line, file.ReadLine(line, 8)), L"b");
    EXPECT_TRUE(file.AtEof());
}

// The bytes F0 9F 98 80 are U+1F600. Less 0x10000 that is 0xF600, whose upper ten bits give D83D
// and lower ten DE00. Asking for one unit at a time splits the pair, so the stream must keep the
// second half for the next call.
TEST_F(TextFiles, a_four_byte_character_reads_as_two_units) {
    std::wstring path = Path(L"surrogates");
    WriteFileBytes(path, {0xF0, 0x9F, 0x98, 0x80, 'x'});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeRead, 65001));
    wchar_t unit[2];
    ASSERT_EQ(file.ReadChars(unit, 1), 1u);
    EXPECT_EQ(unit[0], wchar_t(0xD83D));
    ASSERT_EQ(file.ReadChars(unit, 1), 1u);
    EXPECT_EQ(unit[0], wchar_t(0xDE00));
    EXPECT_EQ(file.ReadChar(), 'x');
    EXPECT_EQ(file.ReadChar(), TextStream::EndOfStream);
}

// Reading one character may fetch more bytes than it returns. The write still has to land at
// offset 1, right after the a, where it overwrites the b and leaves c and d alone.
TEST_F(TextFiles, write_after_read_continues_at_the_logical_position) {
    std::wstring path = Path(L"update");
    WriteFileBytes(path, {'a', 'b', 'c', 'd'});
    TextFile file;
    ASSERT_TRUE(OpenText(file, path.c_str(), ModeUpdate, 65001));
    EXPECT_EQ(file.ReadChar(), 'a');
    file.WriteText(L"X");
    EXPECT_EQ(file.Position(), 2);
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), (Bytes{'a', 'X', 'c', 'd'}));
}

// The FF FE at the start of the block wins over the requested 65001, just as it does for files. A
// stream opened with ModeRead takes no text, so WriteText returns 0.
TEST(TextMemory, decodes_a_block_and_replaces_bad_bytes) {
    static const uint8_t block[] = {0xFF, 0xFE, 'h', 0, 'i', 0};
    TextMem utf16;
    ASSERT_TRUE(utf16.Open(block, sizeof(block), false, ModeRead));
    ASSERT_TRUE(utf16.SetUpEncoding(65001, ModeRead));
    wchar_t text[8];
    EXPECT_EQ(std::wstring(text, utf16.ReadChars(text, 8)), L"hi");
    EXPECT_EQ(utf16.WriteText(L"nothing"), 0u);

    // The byte 0x80 can't start a UTF-8 sequence and becomes U+FFFD. The final C3 starts a
    // sequence that the block never completes, and it yields no character at all.
    static const uint8_t bad[] = {'a', 0x80, 'b', 0xC3};
    TextMem utf8;
    ASSERT_TRUE(utf8.Open(bad, sizeof(bad), false, ModeRead));
    ASSERT_TRUE(utf8.SetUpEncoding(65001, ModeRead));
    EXPECT_EQ(std::wstring(text, utf8.ReadChars(text, 8)), L"a\uFFFDb");
}

// Lines whose ends fall on every side of the 4096-byte read-ahead boundary, in each way of
// decoding (ASCII and multi-byte UTF-8, UTF-16, a one-byte code page, a double-byte one),
// come back exactly as a character-by-character decoder gives them.
TEST(TextMemory, lines_across_the_read_ahead_boundary_in_every_decoding) {
    struct Case {
        const char* Name;
        uint32_t CodePage;
        const wchar_t* Piece;  // repeated to fill the lines
    } cases[] = {
        {"utf8_ascii", 65001, L"ab"}, {"utf8_multibyte", 65001, L"a\u00e9\u20ac"}, {"utf16", 1200, L"a\u00e9"},
        {"cp1252", 1252, L"a\u00e9\u20ac"}, {"cp932", 932, L"a\u3042"},
    };
    for (const Case& c : cases) {
        for (size_t length : {4090u, 4093u, 4094u, 4095u, 4096u, 4097u}) {
            std::wstring text;
            std::vector<std::wstring> expected;
            // Each line is at least one character longer than the one before, rounded up to whole
            // pieces. With the two-character piece, 4093 gives lines of 4094, 4094 and 4096
            // characters, so the line ends shift against the boundary.
            for (int line = 0; line < 3; ++line) {
                std::wstring one;
                while (one.size() < length + size_t(line)) one += c.Piece;
                // The middle line ends in a lone \r followed directly by the next line's text, so
                // the decoder has to look at the following character, possibly across the
                // boundary, to tell it from \r\n.
                text += one + (line == 1 ? L"\r" : L"\r\n");
                expected.push_back(one + L"\n");
            }
            Bytes bytes;
            // WideCharToMultiByte does not convert to code page 1200, so the UTF-16 bytes are laid
            // out by hand, low byte first.
            if (c.CodePage == 1200) {
                for (wchar_t unit : text) {
                    bytes.push_back(uint8_t(unit));
                    bytes.push_back(uint8_t(unit >> 8));
                }
            } else {
                // The first call only measures. The explicit text length keeps a terminator out of
                // both the count and the bytes.
                const int n = WideCharToMultiByte(c.CodePage, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
                bytes.resize(size_t(n));
                WideCharToMultiByte(c.CodePage, 0, text.data(), int(text.size()), reinterpret_cast<char*>(bytes.data()), n,
                                    nullptr, nullptr);
            }
            TextMem stream;
            const uint32_t flags = ModeRead | TranslateCrlf | TranslateLoneCr;
            ASSERT_TRUE(stream.Open(bytes.data(), bytes.size(), false, flags));
            ASSERT_TRUE(stream.SetUpEncoding(c.CodePage, flags));
            // The longest line here is 4101 characters plus its line feed, so ReadLine never has
            // to cut one for lack of room.
            std::vector<wchar_t> line(10000);
            std::vector<std::wstring> lines;
            while (size_t n = stream.ReadLine(line.data(), line.size())) lines.emplace_back(line.data(), n);
            EXPECT_EQ(lines, expected) << c.Name << " " << length;
        }
    }
}

}  // namespace

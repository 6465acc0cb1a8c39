// The executable's appended archive: round trips, overlay detection and rejection of
// damaged files. The runtime is a small hand-made PE image so no real build is needed.
#include "loader/archive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the value low byte first whatever the host's byte order, as PE and archive fields need.
// The indexing is unchecked, so the caller must ensure that at + 1 lies inside the buffer.
void SetU16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
// Byte i receives bits 8*i to 8*i+7, so 0x10B becomes 0B 01 00 00. Four bytes from `at` must
// already exist; nothing here grows the buffer.
void SetU32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Low half first, which keeps all eight bytes little-endian.
void SetU64(Bytes& b, size_t at, uint64_t v) {
    SetU32(b, at, uint32_t(v));
    SetU32(b, at + 4, uint32_t(v >> 32));
}
// Reads from the highest byte down, so each shift makes room for the next lower one; the inverse
// of SetU64.
uint64_t GetU64(const Bytes& b, size_t at) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | b[at + i];
    return v;
}

Bytes ToBytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The test tables fill this by position, as in {false, true, false} for a signed image, so
// reordering the fields would silently change what those cases build.
struct FakePeShape {
    bool pe32Plus = false;
    bool certificate = false;  // a signature's certificate table after the sections
    bool symbols = false;      // an unstripped image's COFF symbols and string table
};

// The headers end well below this offset: with the larger PE32+ optional header the section table
// starts at 0x148, and its one 40-byte entry ends at 0x170.
constexpr size_t FakeSectionAt = 0x200;
constexpr size_t FakeSectionBytes = 0x200;
constexpr size_t FakeCertBytes = 0x18;
// A COFF symbol record takes 18 bytes, so this comes to 36 + 12 = 48.
constexpr size_t FakeSymbolBytes = 2 * 18 + 12;  // two symbols, a 12-byte string table

// DOS header, PE signature, COFF header, optional header with 16 data directories, one
// section of initialised data, and optionally a certificate table and a symbol table.
Bytes MakeFakePe(const FakePeShape& shape = {}) {
    // Both sizes end exactly after 16 directories of 8 bytes: 96 + 128 = 224 for PE32 and 112 +
    // 128 = 240 for PE32+.
    const size_t optionalSize = shape.pe32Plus ? 240 : 224;
    // The 24 bytes are the 4-byte signature and the 20-byte COFF header. This gives optional =
    // 0x58 and, for PE32, sections = 0x138, which the damage cases further down use as literal
    // offsets.
    const size_t pe = 0x40, optional = pe + 24, sections = optional + optionalSize;
    size_t size = FakeSectionAt + FakeSectionBytes;
    // Each optional part starts where the file ends so far, so the order of these steps is the
    // order in the file. Without a certificate the symbols start at 0x400, with one at 0x418.
    const size_t certAt = size;
    if (shape.certificate) size += FakeCertBytes;
    const size_t symbolsAt = size;
    if (shape.symbols) size += FakeSymbolBytes;

    Bytes b(size, 0);
    b[0] = 'M';
    b[1] = 'Z';
    SetU32(b, 0x3C, uint32_t(pe));
    std::memcpy(&b[pe], "PE\0\0", 4);
    SetU16(b, pe + 4, shape.pe32Plus ? 0x8664 : 0x14C);
    SetU16(b, pe + 6, 1);
    // Symbol table position and symbol count. The string table has no field of its own: it
    // directly follows the symbols, so its place follows from these two.
    if (shape.symbols) {
        SetU32(b, pe + 12, uint32_t(symbolsAt));
        SetU32(b, pe + 16, 2);
    }
    SetU16(b, pe + 20, uint16_t(optionalSize));
    SetU16(b, optional, shape.pe32Plus ? 0x20B : 0x10B);
    SetU32(b, optional + 60, uint32_t(FakeSectionAt));  // SizeOfHeaders
    // PE32+ widens the stack and heap sizes to 64 bits, which moves the directory count 16 bytes
    // further on.
    const size_t directoryCountAt = optional + (shape.pe32Plus ? 108 : 92);
    SetU32(b, directoryCountAt, 16);
    if (shape.certificate) {
        // The first 4 skips the count itself, then 4 * 8 skips four directories to reach the
        // certificate table's. Unlike the other directories, this one holds a file offset and not
        // a virtual address.
        SetU32(b, directoryCountAt + 4 + 4 * 8, uint32_t(certAt));
        SetU32(b, directoryCountAt + 4 + 4 * 8 + 4, uint32_t(FakeCertBytes));
        std::memset(&b[certAt], 0xCE, FakeCertBytes);
    }
    std::memcpy(&b[sections], ".data\0\0\0", 8);
    SetU32(b, sections + 16, uint32_t(FakeSectionBytes));
    SetU32(b, sections + 20, uint32_t(FakeSectionAt));
    // A varying pattern, so that comparing a packed file's start with the image also notices bytes
    // that were shifted or swapped.
    for (size_t i = 0; i < FakeSectionBytes; ++i) b[FakeSectionAt + i] = uint8_t(i * 7 + 1);
    if (shape.symbols) {
        std::memset(&b[symbolsAt], 0x5A, 36);
        // A string table's length includes its own four bytes: 4 + 8 for "longname" makes 12. A
        // reader finds the end of the image by adding this to the end of the symbols.
        SetU32(b, symbolsAt + 36, 12);
        std::memcpy(&b[symbolsAt + 40], "longname", 8);
    }
    return b;
}

// Returns the whole packed file, or an empty vector when ArchiveBuild refuses the runtime.
Bytes PackScript(const Bytes& runtime, const Bytes& script) {
    return ArchiveBuild(runtime.data(), runtime.size(), {{std::string(ScriptEntryName), script}});
}

ArchiveStatus Open(const Bytes& file, ArchiveView& view) {
    return ArchiveOpen(file.data(), file.size(), view);
}
// For tests that only need the status; the view is dropped.
ArchiveStatus Open(const Bytes& file) {
    ArchiveView view;
    return Open(file, view);
}

// Uses EXPECT because gtest's ASSERT macros need a function returning void. If the entry is not
// found the result is empty, so for an empty payload only the check in here tells "missing" from
// "empty".
Bytes Extracted(const Bytes& file, std::string_view name) {
    ArchiveView view;
    EXPECT_EQ(Open(file, view), ArchiveStatus::Ok);
    std::string_view bytes;
    EXPECT_TRUE(ArchiveExtract(view, name, bytes)) << name;
    // Copied because `bytes` is a non-owning view, while the result must stay usable by itself.
    return ToBytes(bytes);
}

// The byte order mark FF FE announces little-endian, so each unit follows low byte first: U+4E2D
// becomes 2D 4E.
Bytes Utf16WithBom(std::u16string_view text) {
    Bytes b = {0xFF, 0xFE};
    for (char16_t c : text) {
        b.push_back(uint8_t(c));
        b.push_back(uint8_t(c >> 8));
    }
    return b;
}

// Trailer field offsets, counted from the start of the trailer.
constexpr size_t TrArchiveStart = 0, TrDirectoryAt = 8, TrDirectorySize = 16, TrEntryCount = 24,
                 TrCrc = 28, TrTrailerSize = 32, TrVersion = 36, TrMagic = 40;

// The trailer is located from the end of the file, so it is found again after bytes are inserted
// before it. The file must hold at least ArchiveTrailerBytes, or the subtraction wraps.
size_t TrailerAt(const Bytes& file) { return file.size() - ArchiveTrailerBytes; }

// File offset of the first directory entry.
size_t DirectoryAt(const Bytes& file) {
    // The stored directory offset counts from the archive's start and not from the file's, so both
    // fields are added.
    const size_t t = TrailerAt(file);
    return size_t(GetU64(file, t + TrArchiveStart) + GetU64(file, t + TrDirectoryAt));
}

// After editing the entries or directory, make the CRC match again so that only the
// structural checks stand between the edit and an accepted archive.
void RefreshCrc(Bytes& file) {
    const size_t t = TrailerAt(file);
    // The CRC covers everything from the archive start up to the trailer, but not the trailer.
    // Edits to trailer fields therefore need no refresh, and the start field must still be right
    // when this runs.
    const size_t start = size_t(GetU64(file, t + TrArchiveStart));
    SetU32(file, t + TrCrc, ArchiveCrc32(file.data() + start, t - start));
}

}  // namespace

TEST(Archive, crc32_matches_the_standard_check_value) {
    const std::string check = "123456789";
    EXPECT_EQ(ArchiveCrc32(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0xCBF43926u);
    EXPECT_EQ(ArchiveCrc32(nullptr, 0), 0u);
}

// The payloads include byte order marks, a lone CR, a missing final newline, NUL bytes and no
// bytes at all, so text conversion or C-string handling on the way would alter at least one of
// them.
TEST(Archive, script_bytes_round_trip_exactly) {
    const struct {
        const char* what;
        Bytes script;
    } cases[] = {
        {"utf8 with bom", ToBytes("\xEF\xBB\xBFMsgBox, h\xC3\xA9llo\r\nReturn\n")},
        {"utf8 without bom", ToBytes("x := 1\rMsgBox %x%")},
        {"utf16 with bom", Utf16WithBom(u"MsgBox, \u00E9\u4E2D\r\nReturn")},
        {"empty", {}},
        {"binary with nul bytes", {0, 1, 0, 0xFF, 0, 0, 0x80, 0}},
    };
    const Bytes runtime = MakeFakePe();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes packed = PackScript(runtime, c.script);
        ASSERT_FALSE(packed.empty());
        EXPECT_TRUE(std::equal(runtime.begin(), runtime.end(), packed.begin()));
        ArchiveView view;
        ASSERT_EQ(Open(packed, view), ArchiveStatus::Ok);
        ASSERT_EQ(view.Entries.size(), 1u);
        EXPECT_EQ(view.Entries[0].Name, ScriptEntryName);
        EXPECT_EQ(Extracted(packed, ScriptEntryName), c.script);
    }
}

// An empty name and a non-ASCII one are ordinary keys here. The lookups that must fail include a
// name in other letter case, one cut short, and "xtra", the tail of a stored name.
TEST(Archive, several_entries_are_found_by_exact_name) {
    const Bytes runtime = MakeFakePe();
    const Bytes packed = ArchiveBuild(runtime.data(), runtime.size(),
                                      {{std::string(ScriptWithIconEntryName), ToBytes("icon script")},
                                       {"\xC3\xA9xtra", ToBytes("second")},
                                       {"", ToBytes("unnamed")}});
    EXPECT_EQ(Extracted(packed, ScriptWithIconEntryName), ToBytes("icon script"));
    EXPECT_EQ(Extracted(packed, "\xC3\xA9xtra"), ToBytes("second"));
    EXPECT_EQ(Extracted(packed, ""), ToBytes("unnamed"));

    ArchiveView view;
    ASSERT_EQ(Open(packed, view), ArchiveStatus::Ok);
    std::string_view bytes = "untouched";
    for (std::string_view missing : {ScriptEntryName, std::string_view(">zrb with icon<"),
                                     std::string_view(">ZRB WITH ICON"), std::string_view("xtra")}) {
        EXPECT_FALSE(ArchiveExtract(view, missing, bytes)) << missing;
    }
    // A failed lookup must leave the caller's output as it was.
    EXPECT_EQ(bytes, "untouched");
}

// An empty archive is still an archive: opening gives Ok and not NoArchive, and only the
// extraction fails.
TEST(Archive, archive_without_entries_opens_and_has_nothing_to_extract) {
    const Bytes runtime = MakeFakePe();
    const Bytes packed = ArchiveBuild(runtime.data(), runtime.size(), {});
    ArchiveView view;
    ASSERT_EQ(Open(packed, view), ArchiveStatus::Ok);
    EXPECT_TRUE(view.Entries.empty());
    std::string_view bytes;
    EXPECT_FALSE(ArchiveExtract(view, ScriptEntryName, bytes));
}

TEST(Archive, image_end_covers_headers_sections_certificate_and_symbols) {
    const struct {
        const char* what;
        FakePeShape shape;
        size_t end;
    } cases[] = {
        {"pe32", {}, FakeSectionAt + FakeSectionBytes},
        {"pe32+", {true, false, false}, FakeSectionAt + FakeSectionBytes},
        {"signed", {false, true, false}, FakeSectionAt + FakeSectionBytes + FakeCertBytes},
        {"unstripped", {false, false, true}, FakeSectionAt + FakeSectionBytes + FakeSymbolBytes},
        {"signed pe32+ unstripped", {true, true, true},
         FakeSectionAt + FakeSectionBytes + FakeCertBytes + FakeSymbolBytes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes image = MakeFakePe(c.shape);
        size_t end = 0;
        // Asserted and not just expected, since `end` means nothing when the image is not
        // recognised.
        ASSERT_TRUE(FindPeImageEnd(image.data(), image.size(), end));
        EXPECT_EQ(end, c.end);
        // Nothing after the image: no archive, and packing keeps the whole image.
        EXPECT_EQ(Open(image), ArchiveStatus::NoArchive);
        const Bytes packed = PackScript(image, ToBytes("s"));
        EXPECT_TRUE(std::equal(image.begin(), image.end(), packed.begin()));
        EXPECT_EQ(Extracted(packed, ScriptEntryName), ToBytes("s"));
    }
}

TEST(Archive, files_that_are_no_pe_image_are_corrupted) {
    const Bytes good = MakeFakePe();
    // Each case damages its own copy of the PE32 image. The literal offsets follow MakeFakePe:
    // 0x46 is the section count, 0x54 the optional header's size, 0x58 its magic, and 0x138 + 16
    // the section's data size. In "section data wraps", 0x200 + 0xFFFFFF00 would be 0x100 in 32
    // bits and look as if it were inside the file.
    auto edited = [&](auto edit) {
        Bytes b = good;
        edit(b);
        return b;
    };
    const struct {
        const char* what;
        Bytes file;
    } cases[] = {
        {"empty", {}},
        {"text", ToBytes("MsgBox, this is a script, not an executable\r\n")},
        {"only MZ", ToBytes("MZ")},
        {"no MZ", edited([](Bytes& b) { b[0] = 'X'; })},
        {"pe header offset huge", edited([](Bytes& b) { SetU32(b, 0x3C, 0xFFFFFFF0u); })},
        {"pe header offset past end", edited([](Bytes& b) { SetU32(b, 0x3C, uint32_t(b.size() - 10)); })},
        {"no PE signature", edited([](Bytes& b) { b[0x41] = 'X'; })},
        {"unknown optional header", edited([](Bytes& b) { SetU16(b, 0x58, 0x107); })},
        {"optional header too small", edited([](Bytes& b) { SetU16(b, 0x54, 8); })},
        {"section table past end", edited([](Bytes& b) { SetU16(b, 0x46, 0xFFFF); })},
        {"section data past end", edited([](Bytes& b) { SetU32(b, 0x138 + 16, 0x10000); })},
        {"section data wraps", edited([](Bytes& b) { SetU32(b, 0x138 + 16, 0xFFFFFF00u); })},
        {"headers past end", edited([](Bytes& b) { SetU32(b, 0x58 + 60, 0x7FFFFFFF); })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        size_t end = 0;
        EXPECT_FALSE(FindPeImageEnd(c.file.data(), c.file.size(), end));
        ArchiveView view;
        EXPECT_EQ(Open(c.file, view), ArchiveStatus::Corrupted);
        EXPECT_TRUE(view.Entries.empty());
        // An empty result is how ArchiveBuild reports a refusal; even a packed file without
        // entries would contain the runtime.
        EXPECT_TRUE(ArchiveBuild(c.file.data(), c.file.size(), {{"x", {1}}}).empty());
    }
}

TEST(Archive, bytes_after_the_image_without_a_trailer_are_corrupted) {
    Bytes file = MakeFakePe();
    // Lengths on both sides of 48, where the trailer's last magic byte falls (offset 40 plus 8
    // bytes), and one well beyond it. Zeros hold no magic, yet the answer must be Corrupted,
    // because NoArchive is kept for a file that ends exactly with its image.
    for (size_t extra : {1, 47, 48, 200}) {
        Bytes b = file;
        b.resize(b.size() + extra, 0);
        EXPECT_EQ(Open(b), ArchiveStatus::Corrupted) << extra;
    }
}

// Every prefix of a packed file is a damaged file: exactly the cut at the image end
// reads as "no archive", every other cut as corrupted. The second payload is itself a
// packed file, so some cuts end in a complete, well-formed trailer that belongs to the
// inner archive and must still be rejected.
TEST(Archive, every_truncation_is_detected) {
    const Bytes runtime = MakeFakePe();
    // Cut right after this payload, the file ends in the inner trailer. Its fields were written
    // for the inner file alone, so the directory position they give is 0x400 bytes, one runtime,
    // too early.
    const Bytes inner = PackScript(runtime, ToBytes("inner script"));
    for (const Bytes& script : {ToBytes("Loop 3\n  MsgBox %A_Index%\n"), inner}) {
        const Bytes packed = ArchiveBuild(runtime.data(), runtime.size(),
                                          {{std::string(ScriptEntryName), script}, {"two", {0, 2}}});
        ASSERT_EQ(Open(packed), ArchiveStatus::Ok);
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            const Bytes prefix(packed.begin(), packed.begin() + cut);
            // A new view for every cut, so entries cannot be left over from an earlier one.
            ArchiveView view;
            const ArchiveStatus status = Open(prefix, view);
            EXPECT_EQ(status, cut == runtime.size() ? ArchiveStatus::NoArchive : ArchiveStatus::Corrupted)
                << "cut at " << cut;
            EXPECT_TRUE(view.Entries.empty());
        }
    }
}

// The CRC catches flips in entries and directory, but does not cover the trailer, so there each
// field has to be checked against the others or against a fixed value. Flipping the lowest and the
// highest bit tries both a small and a large change.
TEST(Archive, every_flipped_byte_after_the_image_is_detected) {
    const Bytes runtime = MakeFakePe();
    const Bytes packed = ArchiveBuild(runtime.data(), runtime.size(),
                                      {{std::string(ScriptEntryName), ToBytes("Send, {Enter}\n")},
                                       {"blob", {0, 0, 0}}});
    for (size_t at = runtime.size(); at < packed.size(); ++at) {
        for (uint8_t mask : {0x01, 0x80}) {
            Bytes b = packed;
            b[at] ^= mask;
            EXPECT_EQ(Open(b), ArchiveStatus::Corrupted) << "byte " << at << " mask " << int(mask);
        }
    }
}

// Packing keeps the input only up to the end of its PE image, so the old archive vanishes and
// packing twice gives the same bytes as packing once. The runtime has symbols, which belong to the
// image and must survive.
TEST(Archive, repacking_a_packed_file_replaces_the_script) {
    const Bytes runtime = MakeFakePe({false, false, true});
    const Bytes first = ArchiveBuild(runtime.data(), runtime.size(),
                                     {{std::string(ScriptWithIconEntryName), ToBytes("old script, longer")},
                                      {"old extra", {1, 2, 3}}});
    const Bytes second = PackScript(first, ToBytes("new"));
    EXPECT_EQ(second, PackScript(runtime, ToBytes("new")));
    ArchiveView view;
    ASSERT_EQ(Open(second, view), ArchiveStatus::Ok);
    ASSERT_EQ(view.Entries.size(), 1u);
    EXPECT_EQ(Extracted(second, ScriptEntryName), ToBytes("new"));

    // A damaged archive is dropped the same way: the image is all that is kept.
    Bytes damaged = first;
    // Cuts into the trailer, so the old archive can no longer be opened although the image is
    // whole.
    damaged.resize(damaged.size() - 5);
    EXPECT_EQ(PackScript(damaged, ToBytes("new")), second);
}

TEST(Archive, names_longer_than_the_limit_are_not_packed) {
    const Bytes runtime = MakeFakePe();
    const std::string longest(ArchiveMaxNameBytes, 'n');
    const Bytes packed = ArchiveBuild(runtime.data(), runtime.size(), {{longest, {7}}});
    // The longest permitted name must work, which puts the limit between this length and the next.
    EXPECT_EQ(Extracted(packed, longest), Bytes{7});
    EXPECT_TRUE(ArchiveBuild(runtime.data(), runtime.size(), {{longest + "n", {7}}}).empty());

    // A file written by other means is held to the same limit.
    Bytes tooLong = packed;
    const size_t dir = DirectoryAt(tooLong);
    // The edit keeps all else consistent, so that the name limit alone can reject the file: the
    // length field and the name grow by one byte, then the directory size does. Entry offsets stay
    // valid because the payloads lie before the directory.
    SetU32(tooLong, dir, uint32_t(ArchiveMaxNameBytes + 1));
    tooLong.insert(tooLong.begin() + dir + 4, 'n');
    // Looked up after the insertion, which moved the trailer by one byte.
    const size_t t = TrailerAt(tooLong);
    SetU64(tooLong, t + TrDirectorySize, GetU64(tooLong, t + TrDirectorySize) + 1);
    RefreshCrc(tooLong);
    EXPECT_EQ(Open(tooLong), ArchiveStatus::Corrupted);
}

// Trailers and directories that pass the magic (and, for directory edits, the CRC)
// but describe impossible places must be rejected without reading outside the file.
TEST(Archive, garbage_trailers_and_directories_are_corrupted) {
    const Bytes runtime = MakeFakePe();
    const Bytes good = ArchiveBuild(runtime.data(), runtime.size(),
                                    {{std::string(ScriptEntryName), ToBytes("script text")},
                                     {"second", ToBytes("xy")}});
    ASSERT_EQ(Open(good), ArchiveStatus::Ok);
    // Close enough to 2^64 that adding 0x10 or more wraps round to a small number.
    constexpr uint64_t huge = 0xFFFFFFFFFFFFFFF0ull;

    // Where the fields of `good` are: the trailer, and the first directory entry.
    struct Places {
        // A directory entry is a 4-byte name length, the name, an 8-byte offset and an 8-byte
        // size. `trailer` and the entry members are positions in the file, while `directoryOffset`
        // is the stored value, relative to the archive start.
        size_t trailer, entry, entryOffset, entrySize;
        uint64_t directoryOffset;
    };
    const size_t entry = DirectoryAt(good);
    const Places at = {TrailerAt(good), entry, entry + 4 + ScriptEntryName.size(),
                       entry + 4 + ScriptEntryName.size() + 8, GetU64(good, TrailerAt(good) + TrDirectoryAt)};

    using Edit = void (*)(Bytes&, const Places&);
    const struct {
        const char* what;
        Edit edit;
    } cases[] = {
        {"magic", [](Bytes& b, const Places& p) { b[p.trailer + TrMagic + 7] = '2'; }},
        {"newer version", [](Bytes& b, const Places& p) { SetU32(b, p.trailer + TrVersion, 2); }},
        {"trailer size", [](Bytes& b, const Places& p) { SetU32(b, p.trailer + TrTrailerSize, 64); }},
        {"archive start huge", [](Bytes& b, const Places& p) { SetU64(b, p.trailer + TrArchiveStart, huge); }},
        {"archive start inside image", [](Bytes& b, const Places& p) { SetU64(b, p.trailer + TrArchiveStart, 16); }},
        {"directory offset huge", [](Bytes& b, const Places& p) { SetU64(b, p.trailer + TrDirectoryAt, huge); }},
        {"directory size huge", [](Bytes& b, const Places& p) { SetU64(b, p.trailer + TrDirectorySize, huge); }},
        {"directory end wraps",
         [](Bytes& b, const Places& p) {
             // huge + 0x20 wraps to 0x10, so a check that simply adds offset and size would see a
             // small, harmless end.
             SetU64(b, p.trailer + TrDirectoryAt, huge);
             SetU64(b, p.trailer + TrDirectorySize, 0x20);
         }},
        {"directory shorter than its place",
         [](Bytes& b, const Places& p) {
             // Leaves one byte between the directory's stated end and the trailer; the two must
             // meet exactly.
             SetU64(b, p.trailer + TrDirectorySize, GetU64(b, p.trailer + TrDirectorySize) - 1);
         }},
        {"bytes between directory and trailer",
         [](Bytes& b, const Places& p) {
             // The added zero is included in the new CRC, so only the rule that the directory ends
             // where the trailer begins can reject this.
             b.insert(b.begin() + p.trailer, 0);
             RefreshCrc(b);
         }},
        {"entry count huge", [](Bytes& b, const Places& p) { SetU32(b, p.trailer + TrEntryCount, 0xFFFFFFFFu); }},
        {"entry count one more", [](Bytes& b, const Places& p) { SetU32(b, p.trailer + TrEntryCount, 3); }},
        {"entry count one less", [](Bytes& b, const Places& p) { SetU32(b, p.trailer + TrEntryCount, 1); }},
        {"whole trailer 0xFF", [](Bytes& b, const Places& p) { std::memset(&b[p.trailer], 0xFF, ArchiveTrailerBytes); }},
        {"name length huge",
         [](Bytes& b, const Places& p) {
             // Adding even 16 to this length wraps in 32 bits, unlike the 60000 of the next case,
             // which is simply longer than the whole file.
             SetU32(b, p.entry, 0xFFFFFFF0u);
             RefreshCrc(b);
         }},
        {"name length past directory",
         [](Bytes& b, const Places& p) {
             SetU32(b, p.entry, 60000);
             RefreshCrc(b);
         }},
        {"entry offset huge",
         [](Bytes& b, const Places& p) {
             // With the entry's 11 bytes the end is still below 2^64, so this tests a position
             // that is too far away and not a wrapped one.
             SetU64(b, p.entryOffset, huge);
             RefreshCrc(b);
         }},
        {"entry size huge",
         [](Bytes& b, const Places& p) {
             SetU64(b, p.entrySize, huge);
             RefreshCrc(b);
         }},
        {"entry end wraps",
         [](Bytes& b, const Places& p) {
             SetU64(b, p.entryOffset, 8);
             // The size is 2^64 - 5, so 8 plus the size wraps to 3, an end that lies before the
             // entry's own start.
             SetU64(b, p.entrySize, ~uint64_t(0) - 4);
             RefreshCrc(b);
         }},
        {"entry reaches into directory",
         [](Bytes& b, const Places& p) {
             // Starts 4 bytes before the directory and is 5 long, so it overlaps by a single byte:
             // the smallest overrun possible.
             SetU64(b, p.entryOffset, p.directoryOffset - 4);
             SetU64(b, p.entrySize, 5);
             RefreshCrc(b);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        c.edit(b, at);
        ArchiveView view;
        EXPECT_EQ(Open(b, view), ArchiveStatus::Corrupted);
        EXPECT_TRUE(view.Entries.empty());
    }

    // The edits themselves are sound: an entry moved to another in-range place is accepted.
    Bytes moved = good;
    // Offsets count from the archive start, where "script text" lies, so 3 bytes from offset 1 are
    // "cri". That this opens shows the cases above fail for their values and not because the edits
    // hit the wrong fields.
    SetU64(moved, at.entryOffset, 1);
    SetU64(moved, at.entrySize, 3);
    RefreshCrc(moved);
    EXPECT_EQ(Extracted(moved, ScriptEntryName), ToBytes("cri"));
}

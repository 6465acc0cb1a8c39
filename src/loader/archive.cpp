/*
 * Appends named blocks of bytes to a Windows executable and finds them again. The layout is the
 * image, the bytes of the entries, a directory and a fixed-size trailer, all numbers being
 * little-endian. Reader and writer both ask FindPeImageEnd where the image stops, and the start
 * stored in the trailer must agree with it. ArchiveOpen goes from the trailer to the checksum and
 * then to the directory, and hands out views into the caller's buffer, which must therefore
 * outlive them. ArchiveExtract searches those views.
 */
#include "loader/archive.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Every size in the format is a u64 while size_t may be 32 bits: all range checks are
// done in uint64_t and written so that no sum can wrap.
bool InRange(uint64_t offset, uint64_t length, uint64_t limit) {
    // The subtraction runs only once offset is known not to exceed limit. Offset 90 with length 20
    // and limit 100 fails as 20 > 10; an empty range at the very end passes.
    return offset <= limit && length <= limit - offset;
}

uint16_t ReadU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t ReadU32(const uint8_t* p) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int. Reading by bytes also needs no alignment, but the caller must have checked the
    // range.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint64_t ReadU64(const uint8_t* p) { return uint64_t(ReadU32(p)) | (uint64_t(ReadU32(p + 4)) << 32); }

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(value >> (8 * i)));
}

void PutU64(std::vector<uint8_t>& out, uint64_t value) {
    PutU32(out, uint32_t(value));
    PutU32(out, uint32_t(value >> 32));
}

constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // This is the reflected CRC-32 polynomial, one bit per step. For i = 0x80 seven shifts
        // leave 1 and the eighth step gives 0xEDB88320.
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> CrcTable = MakeCrcTable();

// PE layout constants (offsets from the start of each header).
constexpr size_t DosLfanewAt = 0x3C;
constexpr size_t CoffHeaderBytes = 20;
constexpr size_t SectionHeaderBytes = 40;
constexpr size_t CoffSymbolBytes = 18;
// This field has the same offset in PE32 and PE32+, so it needs no case distinction.
constexpr size_t OptionalSizeOfHeadersAt = 60;
constexpr size_t SecurityDirectoryIndex = 4;

// A directory entry holds at least its name length, offset and size.
constexpr uint64_t MinDirEntryBytes = 4 + 8 + 8;

}  // namespace

uint32_t ArchiveCrc32(const uint8_t* data, size_t size) {
    // Starting from all ones and inverting at the end is the usual CRC-32; empty input gives 0.
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) c = CrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The result is the furthest end among the headers, sections, certificate table and symbols. Each
// range is checked before it is read, and imageEnd is written only on success.
bool FindPeImageEnd(const uint8_t* file, size_t size, size_t& imageEnd) {
    if (!file || size < DosLfanewAt + 4 || file[0] != 'M' || file[1] != 'Z') return false;
    const uint64_t pe = ReadU32(file + DosLfanewAt);
    if (!InRange(pe, 4 + CoffHeaderBytes, size) || std::memcmp(file + pe, "PE\0\0", 4) != 0)
        return false;
    const uint8_t* coff = file + pe + 4;
    const uint64_t sectionCount = ReadU16(coff + 2);
    const uint64_t symbolTable = ReadU32(coff + 8);
    const uint64_t symbolCount = ReadU32(coff + 12);
    const uint64_t optionalSize = ReadU16(coff + 16);

    const uint64_t optional = pe + 4 + CoffHeaderBytes;
    // At least 64 bytes are required, which covers both the magic number and the size-of-headers
    // field read below.
    if (optionalSize < OptionalSizeOfHeadersAt + 4 || !InRange(optional, optionalSize, size))
        return false;
    const uint8_t* opt = file + optional;
    // PE32+ has four stack and heap sizes of 8 bytes instead of 4, which moves the directory count
    // by 16.
    uint64_t directoryCountAt = 0;
    switch (ReadU16(opt)) {
        case 0x10B: directoryCountAt = 92; break;   // PE32
        case 0x20B: directoryCountAt = 108; break;  // PE32+
        default: return false;
    }
    const uint64_t sectionTable = optional + optionalSize;
    if (!InRange(sectionTable, sectionCount * SectionHeaderBytes, size)) return false;
    uint64_t end = sectionTable + sectionCount * SectionHeaderBytes;

    const uint64_t headersSize = ReadU32(opt + OptionalSizeOfHeadersAt);
    if (headersSize > size) return false;
    end = std::max(end, headersSize);

    for (uint64_t i = 0; i < sectionCount; ++i) {
        const uint8_t* section = file + sectionTable + i * SectionHeaderBytes;
        const uint64_t rawSize = ReadU32(section + 16);
        const uint64_t rawAt = ReadU32(section + 20);
        if (rawSize == 0) continue;  // uninitialised data occupies no file bytes
        // A section cut short means the file itself was cut short.
        if (!InRange(rawAt, rawSize, size)) return false;
        end = std::max(end, rawAt + rawSize);
    }

    // The certificate table's "address" is a file offset; signing puts it after the sections.
    const uint64_t directories = directoryCountAt + 4;
    const uint64_t securityAt = directories + SecurityDirectoryIndex * 8;
    // For PE32 the entry starts at 96 + 32 = 128, so the header needs 136 bytes. Testing the size
    // first also makes the count field readable.
    if (optionalSize >= securityAt + 8 && ReadU32(opt + directoryCountAt) > SecurityDirectoryIndex) {
        const uint64_t certAt = ReadU32(opt + securityAt);
        const uint64_t certSize = ReadU32(opt + securityAt + 4);
        if (certSize != 0 && InRange(certAt, certSize, size)) end = std::max(end, certAt + certSize);
    }

    // An unstripped image (the linker's default) keeps its COFF symbols and their string
    // table after the sections. The fields are deprecated, so values that do not fit the
    // file are ignored instead of making the image invalid.
    if (symbolTable != 0) {
        const uint64_t stringTable = symbolTable + symbolCount * CoffSymbolBytes;
        // The extra 4 bytes are the string table's own length field, which is read next. That
        // length includes the field itself, hence the minimum of 4.
        if (InRange(symbolTable, symbolCount * CoffSymbolBytes + 4, size)) {
            const uint64_t stringSize = std::max<uint64_t>(ReadU32(file + stringTable), 4);
            if (InRange(stringTable, stringSize, size)) end = std::max(end, stringTable + stringSize);
        }
    }

    imageEnd = size_t(end);
    return true;
}

ArchiveStatus ArchiveOpen(const uint8_t* file, size_t size, ArchiveView& out) {
    // Entries is filled only at the very end, so every status but Ok leaves it empty.
    out.Entries.clear();
    size_t imageEnd = 0;
    if (!FindPeImageEnd(file, size, imageEnd)) return ArchiveStatus::Corrupted;
    if (imageEnd == size) return ArchiveStatus::NoArchive;
    // From here on there are bytes after the image, so anything short of a valid
    // archive is damage, never "no archive".
    if (size - imageEnd < ArchiveTrailerBytes) return ArchiveStatus::Corrupted;

    const uint8_t* trailer = file + size - ArchiveTrailerBytes;
    if (std::memcmp(trailer + 40, ArchiveMagic, sizeof ArchiveMagic) != 0 ||
        ReadU32(trailer + 36) != ArchiveVersion || ReadU32(trailer + 32) != ArchiveTrailerBytes)
        return ArchiveStatus::Corrupted;
    // The offsets used here mirror the order in which ArchiveBuild writes the trailer. This start
    // is a file offset, while the directory and data offsets count from the image end.
    const uint64_t archiveStart = ReadU64(trailer);
    const uint64_t directoryAt = ReadU64(trailer + 8);
    const uint64_t directorySize = ReadU64(trailer + 16);
    const uint64_t entryCount = ReadU32(trailer + 24);
    const uint32_t crc = ReadU32(trailer + 28);

    // The archive must fill exactly the space between the image and the trailer, with
    // the directory as its last part.
    if (archiveStart != imageEnd) return ArchiveStatus::Corrupted;
    const uint64_t regionSize = size - ArchiveTrailerBytes - imageEnd;
    if (!InRange(directoryAt, directorySize, regionSize) || directoryAt + directorySize != regionSize)
        return ArchiveStatus::Corrupted;
    const uint8_t* region = file + imageEnd;
    // The checksum covers the entry bytes and the directory, but neither the image nor the
    // trailer.
    if (ArchiveCrc32(region, size_t(regionSize)) != crc) return ArchiveStatus::Corrupted;
    // Bounding the count before the reserve keeps a wrong number from asking for huge memory: a
    // directory of 100 bytes holds at most 100 / 20 = 5 entries.
    if (entryCount > directorySize / MinDirEntryBytes) return ArchiveStatus::Corrupted;

    std::vector<ArchiveEntryRef> entries;
    entries.reserve(size_t(entryCount));
    const uint8_t* p = region + directoryAt;
    uint64_t left = directorySize;
    for (uint64_t i = 0; i < entryCount; ++i) {
        if (left < MinDirEntryBytes) return ArchiveStatus::Corrupted;
        const uint64_t nameSize = ReadU32(p);
        // The loop has just made sure that left is at least 20, so the subtraction cannot wrap.
        if (nameSize > ArchiveMaxNameBytes || nameSize > left - MinDirEntryBytes)
            return ArchiveStatus::Corrupted;
        const char* name = reinterpret_cast<const char*>(p + 4);
        p += 4 + nameSize;
        const uint64_t dataAt = ReadU64(p);
        const uint64_t dataSize = ReadU64(p + 8);
        p += 16;
        left -= MinDirEntryBytes + nameSize;
        // Entry bytes lie before the directory.
        if (!InRange(dataAt, dataSize, directoryAt)) return ArchiveStatus::Corrupted;
        entries.push_back({std::string_view(name, size_t(nameSize)),
                           std::string_view(reinterpret_cast<const char*>(region + dataAt),
                                            size_t(dataSize))});
    }
    // The entries must use up the directory exactly; leftover bytes count as damage.
    if (left != 0) return ArchiveStatus::Corrupted;
    out.Entries = std::move(entries);
    return ArchiveStatus::Ok;
}

bool ArchiveExtract(const ArchiveView& archive, std::string_view name, std::string_view& bytes) {
    // Names are compared exactly, including case, and the first of several equal names wins.
    // `bytes` is untouched when nothing matches.
    for (const ArchiveEntryRef& entry : archive.Entries) {
        if (entry.Name == name) {
            bytes = entry.Bytes;
            return true;
        }
    }
    return false;
}

std::vector<uint8_t> ArchiveBuild(const uint8_t* runtime, size_t runtimeSize,
                                  const std::vector<ArchiveEntry>& entries) {
    size_t imageEnd = 0;
    if (!FindPeImageEnd(runtime, runtimeSize, imageEnd)) return {};
    for (const ArchiveEntry& entry : entries)
        if (entry.Name.size() > ArchiveMaxNameBytes) return {};

    // Only the image is copied, so an archive already attached to the runtime is replaced. An
    // empty result means the image was invalid or a name too long.
    std::vector<uint8_t> out(runtime, runtime + imageEnd);
    std::vector<uint64_t> offsets;
    offsets.reserve(entries.size());
    for (const ArchiveEntry& entry : entries) {
        // Entries of 3 and 5 bytes get offsets 0 and 3, and the directory then starts at 8.
        offsets.push_back(out.size() - imageEnd);
        out.insert(out.end(), entry.Bytes.begin(), entry.Bytes.end());
    }
    const uint64_t directoryAt = out.size() - imageEnd;
    for (size_t i = 0; i < entries.size(); ++i) {
        PutU32(out, uint32_t(entries[i].Name.size()));
        out.insert(out.end(), entries[i].Name.begin(), entries[i].Name.end());
        PutU64(out, offsets[i]);
        PutU64(out, entries[i].Bytes.size());
    }
    const uint64_t directorySize = out.size() - imageEnd - directoryAt;
    // This has to be computed before the trailer is appended, because the reader's checksum stops
    // where the trailer begins.
    const uint32_t crc = ArchiveCrc32(out.data() + imageEnd, out.size() - imageEnd);

    PutU64(out, imageEnd);
    PutU64(out, directoryAt);
    PutU64(out, directorySize);
    PutU32(out, uint32_t(entries.size()));
    PutU32(out, crc);
    PutU32(out, uint32_t(ArchiveTrailerBytes));
    PutU32(out, ArchiveVersion);
    out.insert(out.end(), std::begin(ArchiveMagic), std::end(ArchiveMagic));
    return out;
}

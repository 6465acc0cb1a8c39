#pragma once
// The archive appended to the executable: it carries the script (and any other named
// blobs) after the runtime's PE image. This module only works on byte buffers; the
// callers read and write the files.
//
// Layout of a packed file, all numbers little-endian:
//   [PE image][entry bytes ...][directory][trailer]
// The archive starts where the PE image ends (the first byte no header, section,
// COFF symbol table or certificate table covers). Offsets inside it are relative to
// its start.
//   directory entry: u32 name length, name (UTF-8), u64 offset, u64 size
//   trailer (ArchiveTrailerBytes, the last bytes of the file):
//     u64 archive start (from the start of the file)
//     u64 directory offset, u64 directory size
//     u32 entry count, u32 CRC-32 of everything from the archive start to the trailer
//     u32 trailer size, u32 format version, 8 bytes ArchiveMagic
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two names the reader looks for; the second marks a script built with its own icon.
inline constexpr std::string_view ScriptEntryName = ">ZORBIN SCRIPT<";
inline constexpr std::string_view ScriptWithIconEntryName = ">ZRB WITH ICON<";

inline constexpr char ArchiveMagic[8] = {'Z', 'R', 'B', 'A', 'R', 'C', '0', '1'};
inline constexpr uint32_t ArchiveVersion = 1;
inline constexpr size_t ArchiveTrailerBytes = 48;
inline constexpr size_t ArchiveMaxNameBytes = 65535;

enum class ArchiveStatus {
    Ok,
    NoArchive,  // a well-formed PE image with nothing after it
    Corrupted,  // not a PE image, truncated, or the bytes after the image are no valid archive
};

struct ArchiveEntryRef {
    std::string_view Name;
    std::string_view Bytes;
};

// An opened archive. It borrows the file buffer given to ArchiveOpen: the buffer must
// outlive the view, and there is nothing to close beyond dropping both.
struct ArchiveView {
    std::vector<ArchiveEntryRef> Entries;  // in directory order
};

struct ArchiveEntry {
    std::string Name;
    std::vector<uint8_t> Bytes;
};

// Where the PE image in `file` ends (size of the file without any appended data).
// False when `file` is not a complete PE image.
bool FindPeImageEnd(const uint8_t* file, size_t size, size_t& imageEnd);

// Checks the whole archive (structure and CRC) before yielding any entry. On anything
// but Ok, `out` is left empty.
ArchiveStatus ArchiveOpen(const uint8_t* file, size_t size, ArchiveView& out);

// The bytes of the first entry called `name` (exact, case-sensitive); false if absent.
bool ArchiveExtract(const ArchiveView& archive, std::string_view name, std::string_view& bytes);

// `runtime` followed by a new archive of `entries`. Whatever followed the runtime's PE
// image (an earlier archive) is dropped, so packing a packed file replaces its entries.
// Empty when `runtime` is not a PE image or a name is longer than ArchiveMaxNameBytes.
std::vector<uint8_t> ArchiveBuild(const uint8_t* runtime, size_t runtimeSize,
                                  const std::vector<ArchiveEntry>& entries);

// CRC-32 (IEEE 802.3, as in zip and PNG) over `size` bytes.
uint32_t ArchiveCrc32(const uint8_t* data, size_t size);

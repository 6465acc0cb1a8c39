/*
 * Reads and writes text in a chosen code page over a store that derived classes reach through
 * ReadBytes, WriteBytes, Seek, Tell and Length. Reading pulls bytes into buffer_ through Fill and
 * Ensure, then ReadUnits takes them as UTF-16 units, in runs from BulkUnits or singly from
 * ReadChar, and settles line ends. Writing converts in chunks and goes straight to the store. Both
 * directions share one position, so WriteText, SeekTo, Position and the raw calls first run
 * GiveBackReadAhead. Opening leaves atEnd_ true, so SetUpEncoding must follow before reading.
 */
#include "commands/text_stream.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

constexpr wchar_t ReplacementChar = 0xFFFD;
constexpr uint8_t Utf8Mark[3] = {0xEF, 0xBB, 0xBF};
constexpr uint8_t Utf16Mark[2] = {0xFF, 0xFE};
// Units converted per chunk while writing.
constexpr size_t WriteChunkUnits = 2048;

bool IsDbcsCodePage(uint32_t codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

// Several system code pages (UTF-7, the ISO-2022 family, ...) refuse the strictness flags;
// those are converted without them.
int ToWide(uint32_t codePage, const char* bytes, int count, wchar_t* out, int outCount) {
    // MB_ERR_INVALID_CHARS makes a malformed sequence return 0 instead of a substitute character,
    // which is how DecodeMultiByte notices it.
    int n = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, out, outCount);
    if (n == 0 && GetLastError() == ERROR_INVALID_FLAGS) n = MultiByteToWideChar(codePage, 0, bytes, count, out, outCount);
    return n;
}

int FromWide(uint32_t codePage, const wchar_t* text, int count, char* out, int outCount) {
    // WideCharToMultiByte rejects the no-best-fit flag and a default character for UTF-8, so this
    // call passes neither.
    if (codePage == CodePageUtf8) return WideCharToMultiByte(CP_UTF8, 0, text, count, out, outCount, nullptr, nullptr);
    BOOL usedDefault = FALSE;
    // The flag stops a character the code page lacks from turning into a lookalike; it is written
    // as "?" instead.
    int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, text, count, out, outCount, "?", &usedDefault);
    if (n == 0 && (GetLastError() == ERROR_INVALID_FLAGS || GetLastError() == ERROR_INVALID_PARAMETER))
        n = WideCharToMultiByte(codePage, 0, text, count, out, outCount, nullptr, nullptr);
    return n;
}

}  // namespace

uint32_t SystemCodePage() {
    static const uint32_t codePage = GetACP();
    return codePage;
}

// ---- TextStream ----

TextStream::~TextStream() {
    std::free(buffer_);
    std::free(byteTable_);
}

void TextStream::BuildByteTable() {
    // The old table goes first, so a switch to a multi-byte code page leaves byteTable_ null.
    // ReadChar and BulkUnits take a non-null table to mean that one byte is one unit.
    std::free(byteTable_);
    byteTable_ = nullptr;
    CPINFO info;
    if (codePage_ == CodePageUtf8 || codePage_ == CodePageUtf16 || !GetCPInfo(codePage_, &info) || info.MaxCharSize != 1)
        return;
    byteTable_ = static_cast<wchar_t*>(std::malloc(256 * sizeof(wchar_t)));
    if (!byteTable_) return;  // decoding goes through the system, one byte at a time
    for (int b = 0; b < 256; ++b) {
        const char byte = char(b);
        wchar_t unit[2];
        byteTable_[b] = ToWide(codePage_, &byte, 1, unit, 2) == 1 ? unit[0] : ReplacementChar;
    }
}

// The buffer, its capacity and the byte table stay allocated for the next open. With atEnd_ true
// and nothing unread, ReadChar returns EndOfStream and Fill returns 0 without touching the store.
void TextStream::ResetState() {
    bufferLength_ = 0;
    readPos_ = 0;
    atEnd_ = true;
    pendingUnit_ = 0;
    lastWritten_ = 0;
}

// Appends up to `bytes` bytes behind those already buffered. A return of 0 can mean the end, a
// failed read or allocation, or a full buffer; Ensure therefore shifts the unread bytes down
// before calling it.
size_t TextStream::Fill(size_t bytes) {
    if (atEnd_) return 0;
    if (!buffer_) {
        buffer_ = static_cast<uint8_t*>(std::malloc(ReadAheadBytes));
        if (!buffer_) return 0;
        bufferCapacity_ = ReadAheadBytes;
    }
    size_t room = bufferCapacity_ - bufferLength_;
    if (bytes > room) bytes = room;
    if (bytes == 0) return 0;
    size_t got = ReadBytes(buffer_ + bufferLength_, bytes);
    if (got == 0) {
        // Bytes still buffered remain readable; the end is reached once they are used up.
        if (Unread() == 0) atEnd_ = true;
        return 0;
    }
    bufferLength_ += got;
    return got;
}

// Makes `bytes` unread bytes available in one piece from readPos_. If a three-byte character
// starts at offset 4095 of a full 4096-byte buffer, its first byte moves to offset 0 and Fill then
// has room for 4095 more.
bool TextStream::Ensure(size_t bytes) {
    if (Unread() >= bytes) return true;
    if (buffer_ && readPos_ > 0) {
        std::memmove(buffer_, buffer_ + readPos_, Unread());
        bufferLength_ -= readPos_;
        readPos_ = 0;
    }
    while (Unread() < bytes && Fill(ReadAheadBytes) > 0) {}
    if (Unread() < bytes) {
        // Bytes of a cut-off character may still be buffered here. With atEnd_ set, Fill reads no
        // more, so further attempts at that character also give EndOfStream.
        atEnd_ = true;
        return false;
    }
    return true;
}

// Moves the store's position back over bytes read but not consumed: with 4096 bytes read and 100
// used, it seeks by -3996. With nothing unread there is no seek, so atEnd_ keeps its value.
void TextStream::GiveBackReadAhead() {
    size_t unread = Unread();
    if (unread) Seek(-int64_t(unread), 1);
    bufferLength_ = 0;
    readPos_ = 0;
}

bool TextStream::SetUpEncoding(uint32_t codePage, uint32_t flags) {
    codePage &= ~CodePageNoMarkBit;
    if (codePage == 0) codePage = SystemCodePage();
    codePage_ = codePage;
    isDbcs_ = IsDbcsCodePage(codePage);
    flags_ = flags;
    atEnd_ = false;
    pendingUnit_ = 0;
    lastWritten_ = 0;
    bufferLength_ = 0;
    readPos_ = 0;

    const uint32_t mode = flags & ModeMask;
    if (mode != ModeWrite) {
        // One read may return fewer than the three bytes a mark can need, hence the loop. A
        // shorter file ends it when Fill returns 0.
        while (Unread() < 3 && Fill(ReadAheadBytes) > 0) {}
        const size_t have = Unread();
        if (have >= 2 && buffer_[0] == Utf16Mark[0] && buffer_[1] == Utf16Mark[1]) {
            // A mark found in the data overrides the code page the caller asked for.
            codePage_ = CodePageUtf16;
            isDbcs_ = false;
            readPos_ = 2;
        } else if (have >= 3 && std::memcmp(buffer_, Utf8Mark, 3) == 0) {
            codePage_ = CodePageUtf8;
            isDbcs_ = false;
            readPos_ = 3;
        }
        BuildByteTable();
        if (mode == ModeRead) return true;
        if (Length() > 0) {
            if (mode == ModeAppend) {
                // The seek to the end is absolute, so the buffered bytes can be dropped without
                // giving them back.
                bufferLength_ = 0;
                readPos_ = 0;
                Seek(0, 2);
            } else {
                // Leaves the position just behind the mark: with 100 bytes buffered and a UTF-8
                // mark, readPos_ is 3, the seek is -97 and the position becomes 3.
                GiveBackReadAhead();
            }
            return true;
        }
        GiveBackReadAhead();
    } else {
        BuildByteTable();
    }
    // Existing content has already returned above, so a mark is not put behind old text. The flags
    // alone decide which mark is written, not codePage_, and MarkUtf8 wins if both are set.
    if (flags & MarkUtf8) {
        WriteBytes(Utf8Mark, sizeof(Utf8Mark));
    } else if (flags & MarkUtf16) {
        WriteBytes(Utf16Mark, sizeof(Utf16Mark));
    }
    return true;
}

// Bytes already read ahead stay in the buffer and are decoded in the new code page. A mark already
// consumed is not looked at again.
void TextStream::SetCodePage(uint32_t codePage) {
    codePage &= ~CodePageNoMarkBit;
    if (codePage == 0) codePage = SystemCodePage();
    codePage_ = codePage;
    isDbcs_ = IsDbcsCodePage(codePage);
    BuildByteTable();
}

// Expects `bytes` unread bytes, ensured by ReadChar. A character beyond U+FFFF gives two units: F0
// 9F 98 80 returns D83D and leaves DE00 in pendingUnit_. On failure only the first byte is
// consumed, so E2 41 42 in UTF-8 reads as U+FFFD, then "A", then "B".
int TextStream::DecodeMultiByte(size_t bytes) {
    wchar_t units[2];
    int n = ToWide(codePage_, reinterpret_cast<const char*>(buffer_ + readPos_), int(bytes), units, 2);
    if (n <= 0) {
        ++readPos_;  // an undecodable sequence costs one byte
        return ReplacementChar;
    }
    readPos_ += bytes;
    if (n == 2) pendingUnit_ = units[1];
    return units[0];
}

int TextStream::ReadChar() {
    // A unit held over from an earlier call precedes the buffered bytes, so it must go out before
    // any more of them are decoded.
    if (pendingUnit_) {
        wchar_t unit = pendingUnit_;
        pendingUnit_ = 0;
        return unit;
    }
    if (atEnd_ && Unread() == 0) return EndOfStream;
    if (codePage_ == CodePageUtf16) {
        if (!Ensure(2)) return EndOfStream;
        int unit = buffer_[readPos_] | (buffer_[readPos_ + 1] << 8);
        readPos_ += 2;
        return unit;
    }
    if (!Ensure(1)) return EndOfStream;
    const uint8_t lead = buffer_[readPos_];
    size_t length = 1;
    if (codePage_ == CodePageUtf8) {
        if (lead < 0x80) {
            ++readPos_;
            return lead;
        }
        // The lead byte's high bits give the sequence length: E2 & F0 is E0, so three bytes. A
        // stray continuation byte such as 80 matches no pattern and costs one byte and one U+FFFD.
        if ((lead & 0xE0) == 0xC0) length = 2;
        else if ((lead & 0xF0) == 0xE0) length = 3;
        else if ((lead & 0xF8) == 0xF0) length = 4;
        else {
            ++readPos_;
            return ReplacementChar;
        }
    } else if (byteTable_) {
        ++readPos_;
        return byteTable_[lead];
    } else if (isDbcs_ && IsDBCSLeadByteEx(codePage_, lead)) {
        length = 2;
    }
    if (!Ensure(length)) return EndOfStream;
    return DecodeMultiByte(length);
}

// A return of 0 is normal: the next unit may be a carriage return or non-ASCII UTF-8, or the code
// page may have no table. ReadUnits then lets ReadChar take one unit, which guarantees progress.
size_t TextStream::BulkUnits(wchar_t* out, size_t max, bool stopAtLineFeed) {
    const bool crMatters = (flags_ & (TranslateCrlf | TranslateLoneCr)) != 0;
    const uint8_t* p = buffer_ + readPos_;
    size_t count = 0;
    if (codePage_ == CodePageUtf16) {
        // An odd last byte stays buffered until Ensure can pair it with the next one.
        size_t units = Unread() / 2;
        if (units > max) units = max;
        while (count < units) {
            const wchar_t unit = wchar_t(p[0] | (p[1] << 8));
            if (unit == L'\r' && crMatters) break;
            out[count++] = unit;
            p += 2;
            if (unit == L'\n' && stopAtLineFeed) break;
        }
        readPos_ += count * 2;
        return count;
    }
    size_t bytes = Unread();
    // Each byte handled below yields exactly one unit, so `max` units also bounds the bytes.
    if (bytes > max) bytes = max;
    if (codePage_ == CodePageUtf8) {
        while (count < bytes) {
            const uint8_t b = p[count];
            if (b >= 0x80 || (b == '\r' && crMatters)) break;
            out[count++] = b;
            if (b == '\n' && stopAtLineFeed) break;
        }
    } else if (byteTable_) {
        while (count < bytes) {
            const uint8_t b = p[count];
            if (b == '\r' && crMatters) break;
            out[count++] = byteTable_[b];
            if (b == '\n' && stopAtLineFeed) break;
        }
    }
    readPos_ += count;
    return count;
}

// Alternates between BulkUnits for plain runs and ReadChar for whatever stopped the run, including
// refilling an empty buffer. With TranslateCrlf, "a\r\nb" yields "a" in bulk, then ReadChar takes
// the CR and sees the LF, and a single LF is stored.
size_t TextStream::ReadUnits(wchar_t* buffer, size_t max, bool stopAtLineFeed) {
    const bool translateCrlf = (flags_ & TranslateCrlf) != 0;
    const bool translateLoneCr = (flags_ & TranslateLoneCr) != 0;
    size_t count = 0;
    while (count < max) {
        // A pending unit comes before the buffered bytes, so bulk decoding must wait until
        // ReadChar has returned it.
        if (!pendingUnit_ && buffer_ && Unread() > 0) {
            const size_t n = BulkUnits(buffer + count, max - count, stopAtLineFeed);
            count += n;
            if (n && stopAtLineFeed && buffer[count - 1] == L'\n') break;
            if (count >= max) break;
        }
        int unit = ReadChar();
        if (unit == EndOfStream) break;
        if (unit == L'\r' && (translateCrlf || translateLoneCr)) {
            int next = ReadChar();
            if (next == L'\n') {
                if (translateCrlf) {
                    unit = L'\n';
                } else if (count + 1 < max) {
                    buffer[count++] = L'\r';
                    unit = L'\n';
                } else {
                    pendingUnit_ = L'\n';  // no room for both: the line feed comes next time
                }
            } else {
                // The look-ahead took one unit too many, so it is held for the next ReadChar.
                if (next != EndOfStream) pendingUnit_ = wchar_t(next);
                if (translateLoneCr) unit = L'\n';
            }
        }
        buffer[count++] = wchar_t(unit);
        if (stopAtLineFeed && unit == L'\n') break;
    }
    if (count < max) buffer[count] = L'\0';
    return count;
}

size_t TextStream::ReadLine(wchar_t* buffer, size_t max) { return ReadUnits(buffer, max, true); }

size_t TextStream::ReadChars(wchar_t* buffer, size_t max) { return ReadUnits(buffer, max, false); }

// Adds the missing CR after conversion, on the encoded bytes. lastWritten_ lasts across calls, so
// "\r" in one write and "\n" in the next give one CR LF, not CR CR LF.
size_t TextStream::WriteTranslatedBytes(const uint8_t* bytes, size_t count) {
    uint8_t out[WriteChunkUnits * 2];
    size_t used = 0, written = 0;
    for (size_t i = 0; i < count; ++i) {
        // One input byte can produce two output bytes, so the block is flushed while there is
        // still room for a pair.
        if (used + 2 > sizeof(out)) {
            written += WriteBytes(out, used);
            used = 0;
        }
        if (bytes[i] == '\n' && lastWritten_ != L'\r') out[used++] = '\r';
        out[used++] = bytes[i];
        lastWritten_ = bytes[i];
    }
    if (used) written += WriteBytes(out, used);
    return written;
}

size_t TextStream::WriteText(const wchar_t* text, size_t count) {
    if (!text) return 0;
    if (count == 0) count = std::wcslen(text);
    if (count == 0) return 0;
    // Without this, text written after a read would land where the read-ahead stopped, up to a
    // buffer's length beyond what the caller consumed.
    GiveBackReadAhead();
    const bool translate = (flags_ & TranslateCrlf) != 0;
    size_t written = 0;

    if (codePage_ == CodePageUtf16) {
        if (!translate) {
            written = WriteBytes(text, count * sizeof(wchar_t));
            lastWritten_ = text[count - 1];
            return written;
        }
        wchar_t out[WriteChunkUnits];
        size_t used = 0;
        for (size_t i = 0; i < count; ++i) {
            if (used + 2 > WriteChunkUnits) {
                written += WriteBytes(out, used * sizeof(wchar_t));
                used = 0;
            }
            if (text[i] == L'\n' && lastWritten_ != L'\r') out[used++] = L'\r';
            out[used++] = text[i];
            lastWritten_ = text[i];
        }
        if (used) written += WriteBytes(out, used * sizeof(wchar_t));
        return written;
    }

    // Other code pages: convert chunk by chunk, never splitting a surrogate pair. A chunk
    // that needs more room than the usual buffer (UTF-7 can) gets a block of its own.
    char stackBytes[WriteChunkUnits * 4];
    std::vector<char> heapBytes;
    size_t done = 0;
    while (done < count) {
        size_t take = count - done;
        if (take > WriteChunkUnits) {
            take = WriteChunkUnits;
            // If unit 2048 of a chunk is a high surrogate, the chunk takes 2047 units and the pair
            // starts the next one. Converted apart, the halves would not form the character.
            if (IS_HIGH_SURROGATE(text[done + take - 1])) --take;
        }
        char* bytes = stackBytes;
        int room = int(sizeof(stackBytes));
        // The first call only measures. In UTF-8 a full chunk needs at most 2048 * 3 = 6144 bytes
        // and fits the 8192-byte stack block.
        const int needed = FromWide(codePage_, text + done, int(take), nullptr, 0);
        if (needed > room) {
            heapBytes.resize(size_t(needed));
            bytes = heapBytes.data();
            room = needed;
        }
        int n = needed > 0 ? FromWide(codePage_, text + done, int(take), bytes, room) : 0;
        if (n > 0) {
            if (translate) {
                written += WriteTranslatedBytes(reinterpret_cast<const uint8_t*>(bytes), size_t(n));
            } else {
                written += WriteBytes(bytes, size_t(n));
                // WriteTranslatedBytes keeps lastWritten_ itself; this path has to record it here.
                lastWritten_ = text[done + take - 1];
            }
        }
        done += take;
    }
    return written;
}

size_t TextStream::RawRead(void* buffer, size_t bytes) {
    GiveBackReadAhead();
    size_t got = ReadBytes(buffer, bytes);
    if (Tell() == Length()) atEnd_ = true;
    return got;
}

size_t TextStream::RawWrite(const void* buffer, size_t bytes) {
    GiveBackReadAhead();
    return WriteBytes(buffer, bytes);
}

bool TextStream::SeekTo(int64_t distance, int origin) {
    GiveBackReadAhead();
    return Seek(distance, origin);
}

int64_t TextStream::Position() {
    GiveBackReadAhead();
    return Tell();
}

// SetEndOfFile cuts or extends at the current file position, so the position is moved to `length`
// first and put back afterwards, also on failure.
int64_t TextStream::SetLength(int64_t length) {
    GiveBackReadAhead();
    if (!CanTruncate() || length < 0) return -1;
    int64_t position = Tell();
    if (!Seek(length, 0) || !SetEndOfFile(FileHandle())) {
        Seek(position, 0);
        return -1;
    }
    // A position beyond the new end is pulled back: cutting to 40 bytes moves position 100 to 40
    // but leaves 10 alone.
    Seek(position < length ? position : length, 0);
    return Length();
}

// Code using the raw handle sees the system's file position, so that must first match what has
// been consumed.
HANDLE TextStream::Handle() {
    GiveBackReadAhead();
    return FileHandle();
}

// Buffered bytes or a pending unit count as data still to come, even when the file position is
// already at the end. Once atEnd_ is set, the answer stays true until a seek clears it.
bool TextStream::AtEof() {
    if (atEnd_) return true;
    if (pendingUnit_ || Unread() > 0) return false;
    int64_t position = Tell(), length = Length();
    if (position >= 0 && position < length) return false;
    atEnd_ = true;
    return true;
}

// ---- TextFile ----

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const wchar_t* name, uint32_t flags) {
    Close();
    DWORD access, disposition;
    switch (flags & ModeMask) {
    case ModeRead: access = GENERIC_READ; disposition = OPEN_EXISTING; break;
    case ModeWrite: access = GENERIC_WRITE; disposition = CREATE_ALWAYS; break;
    // Append also asks for read access, because SetUpEncoding has to look for a byte-order mark in
    // existing content.
    case ModeAppend: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_ALWAYS; break;
    default: access = GENERIC_READ | GENERIC_WRITE; disposition = OPEN_EXISTING; break;
    }
    // ShareRead, 0x100, becomes 1, which is FILE_SHARE_READ; the other two share flags line up the
    // same way.
    const DWORD share = (flags & ShareMask) >> 8;
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    if (flags & (TranslateCrlf | TranslateLoneCr)) attributes |= FILE_FLAG_SEQUENTIAL_SCAN;
    file_ = CreateFileW(name, access, share, nullptr, disposition, attributes, nullptr);
    ResetState();
    return file_ != INVALID_HANDLE_VALUE;
}

void TextFile::Close() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    ResetState();
}

size_t TextFile::ReadBytes(void* buffer, size_t count) {
    DWORD got = 0;
    if (file_ == INVALID_HANDLE_VALUE || !ReadFile(file_, buffer, DWORD(count), &got, nullptr)) return 0;
    return got;
}

size_t TextFile::WriteBytes(const void* buffer, size_t count) {
    DWORD done = 0;
    if (file_ == INVALID_HANDLE_VALUE || !WriteFile(file_, buffer, DWORD(count), &done, nullptr)) return 0;
    return done;
}

bool TextFile::Seek(int64_t distance, int origin) {
    if (file_ == INVALID_HANDLE_VALUE || origin < 0 || origin > 2) return false;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    if (!SetFilePointerEx(file_, move, nullptr, DWORD(origin))) return false;
    // Moving anywhere but exactly to the end makes reading possible again. Origins 0 to 2 equal
    // the system's FILE_BEGIN, FILE_CURRENT and FILE_END.
    if (!(distance == 0 && origin == 2)) atEnd_ = false;
    return true;
}

int64_t TextFile::Tell() {
    LARGE_INTEGER zero, position;
    // A move by zero reports the position without changing it. It is the store's position, ahead
    // of the consumed one by whatever is still unread.
    zero.QuadPart = 0;
    if (file_ == INVALID_HANDLE_VALUE || !SetFilePointerEx(file_, zero, &position, FILE_CURRENT)) return -1;
    return position.QuadPart;
}

int64_t TextFile::Length() {
    LARGE_INTEGER size;
    if (file_ == INVALID_HANDLE_VALUE || !GetFileSizeEx(file_, &size)) return -1;
    return size.QuadPart;
}

bool OpenText(TextFile& stream, const wchar_t* name, uint32_t flags, uint32_t codePage) {
    if (!stream.Open(name, flags)) return false;
    if (!stream.SetUpEncoding(codePage, flags)) {
        stream.Close();
        return false;
    }
    return true;
}

// ---- TextMem ----

TextMem::~TextMem() { Close(); }

// An owned block must come from malloc, since Close releases it with free; one that is not owned
// must outlive its use here. A null block gives size 0 and a false return.
bool TextMem::Open(const void* block, size_t bytes, bool owned, uint32_t flags) {
    Close();
    block_ = static_cast<const uint8_t*>(block);
    size_ = block ? bytes : 0;
    owned_ = owned;
    flags_ = flags;
    return block != nullptr;
}

void TextMem::Close() {
    if (owned_) std::free(const_cast<uint8_t*>(block_));
    block_ = nullptr;
    size_ = offset_ = 0;
    owned_ = false;
    ResetState();
}

size_t TextMem::ReadBytes(void* buffer, size_t count) {
    // offset_ never passes size_, so the subtraction cannot wrap, and at the end `left` is 0.
    size_t left = size_ - offset_;
    if (count > left) count = left;
    if (count) std::memcpy(buffer, block_ + offset_, count);
    offset_ += count;
    return count;
}

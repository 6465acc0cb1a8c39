#pragma once
// Text streams: buffered reading of characters and lines in a code page, with optional
// line-end translation, and writing of text in that code page. TextFile works over an
// operating-system file, TextMem over a block of memory. Every text file the program reads
// or writes goes through these (FileAppend, FileRead, FileReadLine, file-reading loops,
// File objects).
#include <windows.h>

#include <cstddef>
#include <cstdint>

// Stream flags, given when a stream is opened. The mode is the low two bits.
enum StreamFlag : uint32_t {
    ModeRead = 0,        // an existing file, read only
    ModeWrite = 1,       // create or truncate, write only
    ModeAppend = 2,      // open or create, read and write, positioned at the end
    ModeUpdate = 3,      // an existing file, read and write, positioned at the start
    ModeMask = 3,
    TranslateCrlf = 4,   // read: CR LF becomes LF; write: a LF not after a CR is written as CR LF
    TranslateLoneCr = 8, // read: a CR not followed by LF becomes LF
    MarkUtf8 = 0x10,     // write the UTF-8 byte-order mark when writing from the start
    MarkUtf16 = 0x20,    // write the UTF-16 LE byte-order mark when writing from the start
    ShareRead = 0x100,
    ShareWrite = 0x200,
    ShareDelete = 0x400,
    ShareMask = 0x700,   // shifted down by 8: the system's share flags
};

constexpr uint32_t CodePageUtf16 = 1200;
constexpr uint32_t CodePageUtf8 = 65001;
// The top bit of a code page marks the "-RAW" encodings: no byte-order mark.
constexpr uint32_t CodePageNoMarkBit = 0x80000000u;

// The system's ANSI code page, read once.
uint32_t SystemCodePage();

class TextStream {
public:
    static constexpr size_t ReadAheadBytes = 4096;
    static constexpr int EndOfStream = -1;

    TextStream() = default;
    virtual ~TextStream();
    TextStream(const TextStream&) = delete;
    TextStream& operator=(const TextStream&) = delete;

    virtual void Close() = 0;
    virtual size_t ReadBytes(void* buffer, size_t count) = 0;
    virtual size_t WriteBytes(const void* buffer, size_t count) = 0;
    // Origin 0 start, 1 current position, 2 end.
    virtual bool Seek(int64_t distance, int origin) = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t Length() = 0;

    // After a successful open: chooses the code page (the top bit cleared; 0 means the
    // system's), detects a byte-order mark unless writing, and writes one when due.
    bool SetUpEncoding(uint32_t codePage, uint32_t flags);

    // One UTF-16 code unit, or EndOfStream.
    int ReadChar();
    // Units up to and including the next line feed, or to the end, or `max` units; the
    // terminator is stored after them when fewer than `max` were stored. Returns the count.
    size_t ReadLine(wchar_t* buffer, size_t max);
    // As ReadLine without stopping at a line feed.
    size_t ReadChars(wchar_t* buffer, size_t max);
    // Writes `count` units (0: the whole terminated text) in the stream's code page and
    // returns the bytes written.
    size_t WriteText(const wchar_t* text, size_t count = 0);

    // These first give back whatever was read ahead and not consumed, so that reading and
    // writing share one position.
    size_t RawRead(void* buffer, size_t bytes);
    size_t RawWrite(const void* buffer, size_t bytes);
    bool SeekTo(int64_t distance, int origin);
    int64_t Position();
    int64_t SetLength(int64_t length);  // the new length, or -1
    HANDLE Handle();
    bool AtEof();

    uint32_t CodePage() const { return codePage_; }
    // Another code page from here on (0: the system's); what follows is decoded and
    // written in it, whatever a byte-order mark said.
    void SetCodePage(uint32_t codePage);
    uint32_t Flags() const { return flags_; }

protected:
    virtual HANDLE FileHandle() { return INVALID_HANDLE_VALUE; }
    virtual bool CanTruncate() { return false; }
    // Back to the state of a closed stream (at the end, nothing buffered).
    void ResetState();

    uint32_t flags_ = 0;
    size_t bufferLength_ = 0;    // bytes in the read-ahead buffer
    size_t bufferCapacity_ = 0;
    uint32_t codePage_ = 0;
    bool isDbcs_ = false;
    bool atEnd_ = true;
    wchar_t lastWritten_ = 0;    // for the line-feed rule across calls
    wchar_t pendingUnit_ = 0;    // returned by the next read before anything else; 0 = none
    size_t readPos_ = 0;         // offset of the first unread byte in the buffer
    uint8_t* buffer_ = nullptr;
    // For a code page whose characters are all one byte: each byte's unit (U+FFFD for a
    // byte the code page leaves undefined), so that decoding needs no system call.
    wchar_t* byteTable_ = nullptr;

private:
    size_t Unread() const { return bufferLength_ - readPos_; }
    size_t Fill(size_t bytes);
    bool Ensure(size_t bytes);
    void GiveBackReadAhead();
    int DecodeMultiByte(size_t bytes);
    size_t ReadUnits(wchar_t* buffer, size_t max, bool stopAtLineFeed);
    // Decodes straight from the buffer whatever needs no look-ahead (ASCII in UTF-8, whole
    // UTF-16 units, the bytes of a one-byte code page), stopping before a carriage return
    // that a line-end flag may change and after a line feed when asked.
    size_t BulkUnits(wchar_t* out, size_t max, bool stopAtLineFeed);
    void BuildByteTable();
    size_t WriteTranslatedBytes(const uint8_t* bytes, size_t count);
};

class TextFile final : public TextStream {
public:
    ~TextFile() override;
    // Closes any open file, then opens `name` as the mode in `flags` says; true when a
    // handle was obtained. SetUpEncoding must follow (OpenText does both).
    bool Open(const wchar_t* name, uint32_t flags);
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    void Close() override;
    size_t ReadBytes(void* buffer, size_t count) override;
    size_t WriteBytes(const void* buffer, size_t count) override;
    bool Seek(int64_t distance, int origin) override;
    int64_t Tell() override;
    int64_t Length() override;

protected:
    HANDLE FileHandle() override { return file_; }
    bool CanTruncate() override { return true; }

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

// Reads text out of a memory block; writing writes nothing.
class TextMem final : public TextStream {
public:
    ~TextMem() override;
    // Takes the block (frees the previous one when it was owned).
    bool Open(const void* block, size_t bytes, bool owned, uint32_t flags);

    void Close() override;
    size_t ReadBytes(void* buffer, size_t count) override;
    size_t WriteBytes(const void*, size_t) override { return 0; }
    bool Seek(int64_t, int) override { return false; }
    int64_t Tell() override { return -1; }
    int64_t Length() override { return int64_t(size_); }

private:
    const uint8_t* block_ = nullptr;
    size_t size_ = 0;
    size_t offset_ = 0;
    bool owned_ = false;
};

// Open followed by SetUpEncoding; false when either fails (the file is closed again).
bool OpenText(TextFile& stream, const wchar_t* name, uint32_t flags, uint32_t codePage);

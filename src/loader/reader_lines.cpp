// Lexical settings, decoding of the script bytes, and ReadScriptLine.
#include <cstring>
#include <cwchar>

#include "loader/reader.h"
#include "loader/reader_internal.h"


LexicalSettings& Lexical() {
    static LexicalSettings settings;
    return settings;
}

void ResetLexicalSettings(bool legacyDialect) {
    LexicalSettings& lex = Lexical();
    lex = LexicalSettings{};
    if (legacyDialect) {
        lex.EscapeChar = L'\\';
        lex.AllowSameLineComments = false;
    }
}

bool SetCommentFlag(const wchar_t* flag, size_t length) {
    if (!flag || length == 0 || length > MaxCommentFlagLength) return false;
    LexicalSettings& lex = Lexical();
    std::wmemcpy(lex.CommentFlag, flag, length);
    lex.CommentFlag[length] = L'\0';
    lex.CommentFlagLength = uint8_t(length);
    return true;
}

namespace {

constexpr wchar_t Replacement = 0xFFFD;

bool IsContinuationByte(uint8_t b) { return (b & 0xC0) == 0x80; }

// UTF-8 never yields more UTF-16 units than it has bytes (a four-byte form gives a
// surrogate pair, a bad byte one U+FFFD), so the output is sized once.
void DecodeUtf8(const uint8_t* p, size_t n, std::wstring& out) {
    out.resize(n);
    wchar_t* o = out.data();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            *o++ = wchar_t(b);
            ++i;
            continue;
        }
        uint32_t code;
        size_t follow;
        uint32_t minimum;
        if ((b & 0xE0) == 0xC0) {
            code = b & 0x1F, follow = 1, minimum = 0x80;
        } else if ((b & 0xF0) == 0xE0) {
            code = b & 0x0F, follow = 2, minimum = 0x800;
        } else if ((b & 0xF8) == 0xF0) {
            code = b & 0x07, follow = 3, minimum = 0x10000;
        } else {
            *o++ = Replacement;
            ++i;
            continue;
        }
        bool good = n - i - 1 >= follow;
        for (size_t k = 1; good && k <= follow; ++k) {
            if (!IsContinuationByte(p[i + k])) good = false;
            else code = (code << 6) | (p[i + k] & 0x3F);
        }
        if (!good || code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            *o++ = Replacement;  // only the lead byte is consumed; the rest is looked at again
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            *o++ = wchar_t(0xD800 + (code >> 10));
            *o++ = wchar_t(0xDC00 + (code & 0x3FF));
        } else {
            *o++ = wchar_t(code);
        }
        i += follow + 1;
    }
    out.resize(size_t(o - out.data()));
}

void DecodeUtf16Le(const uint8_t* p, size_t n, std::wstring& out) {
    size_t units = n / 2;
    out.resize(units + (n & 1));
    for (size_t i = 0; i < units; ++i) out[i] = wchar_t(p[2 * i] | (p[2 * i + 1] << 8));
    if (n & 1) out[units] = Replacement;
}

bool StartsWithCommentFlag(const wchar_t* s, size_t n, const LexicalSettings& lex) {
    return n >= lex.CommentFlagLength &&
           std::wmemcmp(s, lex.CommentFlag, lex.CommentFlagLength) == 0;
}

// Cuts a comment that follows a blank; an escaped flag stays as text without its escape.
size_t StripSameLineComment(wchar_t* s, size_t n, const LexicalSettings& lex) {
    const size_t flagLength = lex.CommentFlagLength;
    const wchar_t first = lex.CommentFlag[0];
    size_t from = 1;  // a flag at the very start has no blank before it
    while (from + flagLength <= n) {
        size_t p = from;
        while (p + flagLength <= n &&
               (s[p] != first || std::wmemcmp(s + p, lex.CommentFlag, flagLength) != 0))
            ++p;
        if (p + flagLength > n) break;
        wchar_t before = s[p - 1];
        if (IsBlank(before)) {
            n = reader::TrimTrailingBlanks(s, p);
            s[n] = L'\0';
            return n;
        }
        if (before == lex.EscapeChar) {
            std::wmemmove(s + p - 1, s + p, n - p + 1);
            --n;
            from = p - 1 + flagLength;
        } else {
            from = p + 1;
        }
    }
    return n;
}

}  // namespace

void DecodeScriptBytes(const uint8_t* bytes, size_t size, std::wstring& text) {
    text.clear();
    if (!bytes || size == 0) return;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        DecodeUtf16Le(bytes + 2, size - 2, text);
    } else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        DecodeUtf8(bytes + 3, size - 3, text);
    } else {
        DecodeUtf8(bytes, size, text);
    }
}

ptrdiff_t ReadScriptLine(ScriptTextStream& stream, wchar_t* buffer, ReadMode mode) {
    if (stream.Position >= stream.Length) {
        buffer[0] = L'\0';
        return EndOfText;
    }
    const wchar_t* text = stream.Text;
    size_t pos = stream.Position;
    const size_t end = stream.Length;
    size_t n = 0;
    bool dropping = false;  // after a NUL
    while (pos < end) {
        wchar_t c = text[pos];
        if (c == L'\n') {
            ++pos;
            break;
        }
        if (c == L'\r') {
            // The LF of a CR LF pair belongs to this line even when the line is full, so
            // that a full line does not produce an extra empty one.
            ++pos;
            if (pos < end && text[pos] == L'\n') ++pos;
            break;
        }
        if (n == MaxLineLength) break;  // the rest of the physical line becomes the next line
        ++pos;
        if (c == L'\0') dropping = true;
        if (!dropping) buffer[n++] = c;
    }
    stream.Position = pos;
    buffer[n] = L'\0';

    const LexicalSettings& lex = Lexical();
    size_t lead = 0;
    while (lead < n && IsBlank(buffer[lead])) ++lead;

    if (mode == ReadMode::Section) {
        if (lead == n || buffer[lead] != L')') return ptrdiff_t(n);
    } else if (mode == ReadMode::SectionWithComments) {
        if (StartsWithCommentFlag(buffer + lead, n - lead, lex)) {
            buffer[0] = L'\0';
            return SkippedSectionComment;
        }
        if (lead < n && buffer[lead] == L')') {
            std::wmemmove(buffer, buffer + lead, n - lead + 1);
            n -= lead;
        }
        if (lex.AllowSameLineComments) n = StripSameLineComment(buffer, n, lex);
        return ptrdiff_t(n);
    }

    // Normal lines and the closing line of a section.
    size_t last = reader::TrimTrailingBlanks(buffer, n);
    if (last <= lead) {
        buffer[0] = L'\0';
        return 0;
    }
    n = last - lead;
    if (lead) std::wmemmove(buffer, buffer + lead, n);
    buffer[n] = L'\0';
    if (StartsWithCommentFlag(buffer, n, lex)) {
        buffer[0] = L'\0';
        return 0;
    }
    if (lex.AllowSameLineComments) n = StripSameLineComment(buffer, n, lex);
    return ptrdiff_t(n);
}

wchar_t EscapeSequenceChar(wchar_t c, bool withSpace) {
    switch (c) {
        case L'a': return L'\a';
        case L'b': return L'\b';
        case L'f': return L'\f';
        case L'n': return L'\n';
        case L'r': return L'\r';
        case L't': return L'\t';
        case L'v': return L'\v';
        case L's': return withSpace ? L' ' : c;
        default: return c;
    }
}

#pragma once
// The script source reader: turns the script text into logical lines (comments, block
// comments, line continuation, continuation sections, function-header look-ahead) and
// routes each one to directives, labels, functions, hotkeys, hotstrings or line
// construction through ReaderTargets.
//
// It also owns the lexical settings. Directives change them while the script is read and
// run-time commands consult them afterwards; nobody else keeps a copy.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/exec_result.h"

class IncludeSource;
class ReaderTargets;

// Longest physical or logical line in characters; every line buffer holds one more for
// the terminator. A longer physical line is split, its remainder read as the next line.
constexpr size_t MaxLineLength = 16384;
constexpr size_t MaxCommentFlagLength = 15;

struct LexicalSettings {
    wchar_t CommentFlag[MaxCommentFlagLength + 1] = L";";
    uint8_t CommentFlagLength = 1;
    wchar_t EscapeChar = L'`';
    wchar_t DerefChar = L'%';
    wchar_t Delimiter = L',';
    bool AllowSameLineComments = true;
    bool ContinuationLTrim = false;  // default of a continuation section's LTrim option
};

LexicalSettings& Lexical();
// Back to the defaults. The ancestor dialect escapes with "\" and has no same-line comments.
void ResetLexicalSettings(bool legacyDialect);
// The character an escape sequence stands for: the escape character followed by a, b, f,
// n, r, t or v gives BEL, BS, FF, LF, CR, TAB or VT; with `withSpace`, "s" gives a space
// (continuation-section joins and window criteria). Any other character stands for itself.
wchar_t EscapeSequenceChar(wchar_t c, bool withSpace = false);
// 1 to 15 characters; false (and no change) otherwise. Validity against the other
// characters is the directive's business.
bool SetCommentFlag(const wchar_t* flag, size_t length);

// Decodes the script bytes to UTF-16. FF FE selects UTF-16LE, EF BB BF UTF-8 (either mark
// is dropped), anything else is UTF-8. Each byte that does not begin a well-formed UTF-8
// sequence (stray continuation bytes, truncated or overlong forms, encoded surrogates,
// values above 0x10FFFF) becomes one U+FFFD; an odd final byte of UTF-16 input becomes
// U+FFFD too. Decoding never fails.
void DecodeScriptBytes(const uint8_t* bytes, size_t size, std::wstring& text);

// Decoded text read line by line.
struct ScriptTextStream {
    const wchar_t* Text = nullptr;
    size_t Length = 0;
    size_t Position = 0;
};

enum class ReadMode : int {
    Normal = 0,               // trimmed, comment lines emptied, same-line comments cut
    Section = 1,              // continuation-section line: untouched unless it closes the section
    SectionWithComments = 2,  // section line with the "C" option: comments apply, no trimming
};

constexpr ptrdiff_t EndOfText = -1;
constexpr ptrdiff_t SkippedSectionComment = -2;

// Reads one physical line into `buffer` (MaxLineLength + 1 characters) and applies the
// mode's trimming and comment rules. Returns its length, EndOfText, or
// SkippedSectionComment (mode 2 only). CR LF, LF and a lone CR each end a line. A NUL
// character ends the line's text: the rest of that physical line is dropped, since every
// later stage works on terminated strings.
ptrdiff_t ReadScriptLine(ScriptTextStream& stream, wchar_t* buffer, ReadMode mode);

// Reads the whole script text (the bytes of the archive entry) and routes its lines.
// Sets Script().ReadingFileIndex (0) and ReadingLineNumber, clears PendingErrorLine at
// each source line. Every failure has been reported before Fail is returned.
//
// #Include and #IncludeAgain lines read the files they name from `includes` where they
// stand, each as a text of its own with the next file index (its name is added to
// Script().FileNames), its own line numbers and its own block comments and continuation.
// Without `includes` no file can be included.
ExecResult ReadScriptText(const uint8_t* bytes, size_t size, ReaderTargets& targets,
                          IncludeSource* includes = nullptr);

#pragma once
// Regular expressions on PCRE2 (8-bit, UTF-8): the options prefix ("i)abc"), the cache of
// compiled patterns shared with window-title matching, the conversions between the
// UTF-16 character positions scripts see and the UTF-8 byte offsets the library uses,
// and the built-ins RegExMatch and RegExReplace.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "expr/expr_token.h"

#ifndef PCRE2_CODE_UNIT_WIDTH
#define PCRE2_CODE_UNIT_WIDTH 8
#endif
#ifndef PCRE2_STATIC
#define PCRE2_STATIC
#endif
#include "pcre2.h"

// A compiled pattern with what the callers need to know about it. Read-only once made;
// shared, so that the cache may replace an entry while a match on another thread still
// uses it.
struct CompiledRegex {
    ~CompiledRegex();
    std::wstring Pattern;         // the full text, options prefix included
    pcre2_code* Code = nullptr;
    size_t OptionsLength = 0;     // characters of the options prefix, ")" included
    bool PositionMode = false;    // option P
    bool CrlfIsOneUnit = false;   // the newline convention treats CR LF as one newline
    uint32_t CaptureCount = 0;
    bool HasCallouts = false;     // callout items, or automatic callouts
    std::vector<std::wstring> GroupNames;  // by group number; empty for unnamed groups
};
using RegexHandle = std::shared_ptr<const CompiledRegex>;

constexpr size_t RegexCacheSize = 100;

// The compiled pattern from the cache, or compiled now and cached. On failure the
// message "Compile error %d at offset %d: %s" goes to `error` (when given) and the result
// is none.
RegexHandle CompileRegex(std::wstring_view pattern, std::wstring* error = nullptr);

// Forgets every cached pattern (tests).
void ClearRegexCache();
// How many slots hold a pattern (tests).
size_t RegexCacheFill();

// The 0-based character position of the first match of `pattern` in `text`, or -1 (also
// when the pattern does not compile or the match fails). Callouts are ignored. Callable
// from any thread.
ptrdiff_t RegexFindIn(std::wstring_view pattern, std::wstring_view text);

// The text of a string callout, "n:Name" or "Name" (number 0); false when it is neither.
bool ParseCalloutString(const char* text, size_t length, unsigned long& number, std::wstring& name);

// ---- UTF-16 and UTF-8 positions ----

// A subject converted once per call, with the conversions between character and byte
// offsets. Character offsets count UTF-16 units, so that they agree with SubStr and InStr.
class Utf8Subject {
public:
    // False when out of memory.
    bool Assign(const wchar_t* text, size_t length);
    const char* Bytes() const { return bytes_.data(); }
    size_t ByteLength() const { return bytes_.size(); }
    size_t CharLength() const { return charLength_; }
    // The byte offset of a character offset (one inside a surrogate pair moves past it).
    size_t ByteOffset(size_t chars);
    // The character offset of a byte offset that starts a character.
    size_t CharOffset(size_t bytes);
    // The UTF-16 text of bytes [from, to).
    std::wstring Text(size_t from, size_t to) const;

private:
    std::string bytes_;
    size_t charLength_ = 0;
    bool ascii_ = true;
    // The last conversion, where the next one starts counting: positions asked for in a
    // loop over matches move forward, so each costs only the distance travelled.
    size_t markBytes_ = 0, markChars_ = 0;
};

// Upper, lower or title case of a text, in place (title: a letter after white space or at
// the start is upper case, every other letter lower case).
enum class CaseChange : uint8_t { None, Upper, Lower, Title };
void ChangeCase(wchar_t* text, size_t length, CaseChange change);

// The size (characters) a replace-all result buffer should grow to: `needed` characters
// must fit now; the estimate looks ahead at the replacements still to come at the rate seen
// so far. Shared by every replace-all loop.
size_t ReplaceGrowthEstimate(size_t needed, size_t textLength, size_t position, size_t replacements,
                             ptrdiff_t remainingLimit, ptrdiff_t outputMinusConsumed);

// ---- Built-ins ----

// RegExMatch and RegExReplace, told apart by the sixth letter of the name.
void BuiltInRegEx(ExprToken& result, ExprToken* params[], int paramCount);

// Registers RegexFindIn as the title matcher of the regular-expression match mode.
void InstallRegexFunctions();

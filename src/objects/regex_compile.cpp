// Compiling patterns: the options prefix, callouts that name their function, the cache
// of compiled patterns, and the title matcher of the regular-expression match mode.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "names/functions.h"
#include "base/messages.h"
#include "objects/regex.h"
#include "windows/window_search.h"

namespace {

// ---- The cache ----

struct RegexCache {
    RegexCache() { InitializeCriticalSection(&Lock); }
    CRITICAL_SECTION Lock;
    RegexHandle Slots[RegexCacheSize];
    size_t Filled = 0;     // slots in use (they fill from 0)
    // The slot of the latest hit or store, where FindCached begins its search.
    size_t LastUsed = 0;
    size_t LastFilled = RegexCacheSize - 1;  // so that the first pattern goes to slot 0
};

// The local static is constructed once even when several threads get here together, so the lock
// inside it is ready before its first use.
RegexCache& Cache() {
    // Never destroyed: title matching may run on other threads while the process ends.
    static auto* cache = new RegexCache;
    return *cache;
}

// Holds the cache's lock for the length of a scope, so early returns release it too. FindCached
// and StoreCached take no lock themselves and must be called under one.
class CacheLock {
public:
    CacheLock() { EnterCriticalSection(&Cache().Lock); }
    ~CacheLock() { LeaveCriticalSection(&Cache().Lock); }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;
};

// The most recent entry first, then outwards from it, alternately after and before.
RegexHandle FindCached(std::wstring_view pattern) {
    RegexCache& cache = Cache();
    const size_t filled = cache.Filled;
    if (filled == 0) return nullptr;
    auto matches = [&](size_t slot) {
        const RegexHandle& entry = cache.Slots[slot];
        // The comparison is by length and exact characters, so null characters count and case
        // matters. The stored text includes the options prefix, which keeps "i)abc" and "abc" as
        // separate entries.
        return entry && entry->Pattern.size() == pattern.size() && std::wmemcmp(entry->Pattern.data(), pattern.data(), pattern.size()) == 0;
    };
    if (matches(cache.LastUsed)) return cache.Slots[cache.LastUsed];
    // With five slots filled and LastUsed 1, the order is 2, 0, 3, 4; larger distances revisit
    // slots already tried, which costs time but does no harm.
    for (size_t distance = 1; distance < filled; ++distance) {
        const size_t after = (cache.LastUsed + distance) % filled;
        if (matches(after)) {
            cache.LastUsed = after;
            return cache.Slots[after];
        }
        // Adding filled first keeps the unsigned subtraction from going below zero: from slot 0 at
        // distance 1 of five, (0 + 5 - 1) % 5 gives slot 4.
        const size_t before = (cache.LastUsed + filled - distance % filled) % filled;
        if (matches(before)) {
            cache.LastUsed = before;
            return cache.Slots[before];
        }
    }
    return nullptr;
}

void StoreCached(const RegexHandle& entry) {
    RegexCache& cache = Cache();
    // First in, first out: the slot after the one filled last.
    const size_t slot = (cache.LastFilled + 1) % RegexCacheSize;
    // Overwriting a slot gives up just the cache's share of the old pattern; a caller still
    // matching with it keeps it alive through its own handle.
    cache.Slots[slot] = entry;
    // Filled grows until the slots have been used once and then stays at RegexCacheSize while the
    // oldest entries are replaced.
    if (cache.Filled < RegexCacheSize && slot >= cache.Filled) cache.Filled = slot + 1;
    cache.LastFilled = slot;
    cache.LastUsed = slot;
}

// ---- Options ----

struct PatternOptions {
    // The UTF check can be skipped because the pattern reaches the library through ToUtf8, whose
    // conversion yields well-formed UTF-8.
    uint32_t Compile = PCRE2_UTF | PCRE2_NO_UTF_CHECK;
    uint32_t Newline = PCRE2_NEWLINE_CRLF;
    bool Position = false;
    size_t Length = 0;  // of the prefix, ")" included; 0 when the pattern has none
};

// Takes the text before the first ")" as options only if all of it consists of option characters.
// "i)abc" gives Length 2, while "(a)b" stops at "(" and is a pattern without options. A leading
// ")" is an empty prefix, so a pattern that itself looks like one can follow it.
PatternOptions ParseOptions(std::wstring_view pattern) {
    PatternOptions options;
    const size_t close = pattern.find(L')');
    if (close == std::wstring_view::npos) return options;
    // Options are collected in a second object, so that options still holds plain defaults if a
    // later character shows that this was no prefix.
    PatternOptions parsed;
    for (size_t i = 0; i < close; ++i) {
        switch (pattern[i]) {
        case L'i': parsed.Compile |= PCRE2_CASELESS; break;
        case L'm': parsed.Compile |= PCRE2_MULTILINE; break;
        case L's': parsed.Compile |= PCRE2_DOTALL; break;
        case L'x': parsed.Compile |= PCRE2_EXTENDED; break;
        case L'A': parsed.Compile |= PCRE2_ANCHORED; break;
        case L'D': parsed.Compile |= PCRE2_DOLLAR_ENDONLY; break;
        case L'J': parsed.Compile |= PCRE2_DUPNAMES; break;
        case L'U': parsed.Compile |= PCRE2_UNGREEDY; break;
        case L'C': parsed.Compile |= PCRE2_AUTO_CALLOUT; break;
        // The library always treats an unknown escape as an error, which is all the
        // strictness option asked for; studying is done for every pattern (compiled code).
        case L'X':
        case L'S': break;
        case L'P': parsed.Position = true; break;
        case L'\n': parsed.Newline = PCRE2_NEWLINE_LF; break;
        case L'\r':
            // CR directly followed by LF is one option, and the extra step keeps the LF from being
            // read as an option of its own. Of several newline options the last one counts.
            if (i + 1 < close && pattern[i + 1] == L'\n') {
                parsed.Newline = PCRE2_NEWLINE_CRLF;
                ++i;
            } else {
                parsed.Newline = PCRE2_NEWLINE_CR;
            }
            break;
        case L'\a': parsed.Newline = PCRE2_NEWLINE_ANY; break;
        case L' ':
        case L'\t': break;
        default: return options;  // not an options prefix: the whole text is the pattern
        }
    }
    parsed.Length = close + 1;
    return parsed;
}

// ---- Callouts that name their function ----
// "(?C1:Name)" is not the library's syntax; it becomes the string callout "(?C{1:Name})",
// whose text the callout handler reads back. Inserted characters are remembered so that a
// compile error's offset can be given in the script's own pattern.

bool IsNameChar(wchar_t c) {
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'_' ||
           c == L'$' || c == L'#' || c == L'@' || c >= 128;
}

// Copies the pattern and changes just the named callouts. Escapes, \Q...\E runs and character
// classes are copied whole, because "(?C" inside them is literal text. The positions in inserted
// refer to the rewritten text.
std::wstring RewriteNamedCallouts(std::wstring_view pattern, std::vector<size_t>& inserted) {
    std::wstring out;
    out.reserve(pattern.size() + 8);
    size_t i = 0;
    while (i < pattern.size()) {
        const wchar_t c = pattern[i];
        if (c == L'\\') {
            if (i + 1 < pattern.size() && pattern[i + 1] == L'Q') {
                const size_t end = pattern.find(L"\\E", i + 2);
                const size_t stop = end == std::wstring_view::npos ? pattern.size() : end + 2;
                out.append(pattern.substr(i, stop - i));
                i = stop;
            } else {
                // The escaped character goes along with its backslash, so "\(" cannot open a
                // callout nor "\[" a class. A lone backslash at the end is copied as it is, for
                // the library to judge.
                out.append(pattern.substr(i, i + 1 < pattern.size() ? 2 : 1));
                i += 2;
            }
            continue;
        }
        if (c == L'[') {
            // A class runs to the first "]" that is not its first member.
            size_t j = i + 1;
            if (j < pattern.size() && pattern[j] == L'^') ++j;
            if (j < pattern.size() && pattern[j] == L']') ++j;
            while (j < pattern.size() && pattern[j] != L']') {
                // Steps over the escaped character together with the increment below, so "\]" does
                // not end the class.
                if (pattern[j] == L'\\') ++j;
                else if (pattern[j] == L'[' && j + 1 < pattern.size() && pattern[j + 1] == L':') {
                    // A set such as [:alpha:] contains a "]" of its own; j moves to that bracket
                    // so that it does not end the class early.
                    const size_t end = pattern.find(L":]", j + 2);
                    if (end != std::wstring_view::npos) j = end + 1;
                }
                ++j;
            }
            // An unclosed class is copied up to the end of the pattern, which leaves the error to
            // the library.
            const size_t stop = j < pattern.size() ? j + 1 : pattern.size();
            out.append(pattern.substr(i, stop - i));
            i = stop;
            continue;
        }
        if (c == L'(' && pattern.substr(i, 3) == L"(?C") {
            size_t j = i + 3;
            while (j < pattern.size() && pattern[j] >= L'0' && pattern[j] <= L'9') ++j;
            if (j < pattern.size() && pattern[j] == L':') {
                size_t k = j + 1;
                while (k < pattern.size() && IsNameChar(pattern[k])) ++k;
                // The name needs at least one character and a ")" right behind it. Anything else
                // falls through to the plain copy below, and the library decides what it means.
                if (k > j + 1 && k < pattern.size() && pattern[k] == L')') {
                    out.append(L"(?C");
                    // Positions are taken just before the character is added, so they are its
                    // index. "(?C1:Fn)" becomes "(?C{1:Fn})" with 3 and 8 recorded; "(?C:Fn)"
                    // becomes "(?C{0:Fn})" with 3, 4 and 8.
                    inserted.push_back(out.size());
                    out.push_back(L'{');
                    out.append(pattern.substr(i + 3, j - (i + 3)));
                    if (j == i + 3) {  // no number: callout 0
                        inserted.push_back(out.size());
                        out.push_back(L'0');
                    }
                    out.append(pattern.substr(j, k - j));
                    inserted.push_back(out.size());
                    out.push_back(L'}');
                    out.push_back(L')');
                    i = k + 1;
                    continue;
                }
            }
        }
        out.push_back(c);
        ++i;
    }
    return out;
}

// Subtracts the inserted characters that lie before the offset. In "(?C{1:Fn})" the final ")" is
// at 9; with insertions at 3 and 8 this gives 7, its index in "(?C1:Fn)".
size_t OriginalOffset(size_t rewritten, const std::vector<size_t>& inserted) {
    size_t before = 0;
    for (size_t at : inserted)
        if (at < rewritten) ++before;
    return rewritten - before;
}

struct CalloutCheck {
    bool Any = false;
    bool Failed = false;
    bool Unknown = false;  // a name that is no function of the script
    int Error = 0;
    size_t Offset = 0;  // bytes
};

// A named callout's number must be at most 255 and its name a function of the script.
int CheckCallout(pcre2_callout_enumerate_block* block, void* data) {
    // The library calls this for the callouts of a compiled pattern. Returning 0 goes on to the
    // next, and 1 stops the enumeration, so the first bad callout is the one reported.
    auto* check = static_cast<CalloutCheck*>(data);
    check->Any = true;
    // Callouts with just a number have no string and need no function check.
    if (!block->callout_string) return 0;
    std::wstring name;
    unsigned long number = 0;
    if (!ParseCalloutString(reinterpret_cast<const char*>(block->callout_string), block->callout_string_length,
                            number, name)) {
        return 0;
    }
    if (number > 255) {
        check->Error = PCRE2_ERROR_CALLOUT_NUMBER_TOO_BIG;
    } else {
        // An empty name counts as unknown, as does a built-in function: a callout must name a
        // function written in the script.
        ScriptFunc* func = name.empty() ? nullptr : LookupFunction(name.c_str(), name.size());
        if (func && !func->BuiltIn) return 0;
        // The library has no error number for this case, so 0 is reported with the program's own
        // message.
        check->Error = 0;
        check->Unknown = true;
    }
    check->Failed = true;
    check->Offset = block->callout_string_offset;
    return 1;
}

// The first call measures and the second converts. The length is passed explicitly, so null
// characters are converted and no terminator is added. Empty text returns early because the
// Windows function treats length 0 as an error.
std::string ToUtf8(std::wstring_view text) {
    std::string out;
    if (text.empty()) return out;
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    out.resize(size_t(needed));
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), needed, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const char* text, size_t length) {
    std::wstring out;
    if (!length) return out;
    const int needed = MultiByteToWideChar(CP_UTF8, 0, text, int(length), nullptr, 0);
    out.resize(size_t(needed));
    MultiByteToWideChar(CP_UTF8, 0, text, int(length), out.data(), needed);
    return out;
}

// Counts UTF-16 units in UTF-8 bytes. Continuation bytes add nothing and other bytes start a
// character: C3 A9 counts 1, F0 9F 98 80 counts 2.
size_t Utf8Chars(const char* bytes, size_t length) {
    size_t chars = 0;
    for (size_t i = 0; i < length; ++i) {
        const auto b = uint8_t(bytes[i]);
        if ((b & 0xC0) != 0x80) chars += b >= 0xF0 ? 2 : 1;  // four bytes make a surrogate pair
    }
    return chars;
}

// The message template must contain two "%d", first for the number and then for the offset, and
// one "%s". The library's message goes in last, so a percent sign in it cannot be taken for a
// placeholder.
void CompileFailure(std::wstring* error, int number, size_t offset, const std::wstring& message) {
    if (!error) return;
    std::wstring text = MessageText(Msg::RegexCompileError);
    text.replace(text.find(L"%d"), 2, std::to_wstring(number));
    text.replace(text.find(L"%d"), 2, std::to_wstring(offset));
    text.replace(text.find(L"%s"), 2, message);
    *error = std::move(text);
}

// Turns a script's pattern into a finished entry without touching the cache. The steps are
// options, callout rewriting, UTF-8, compiling, callout check, machine code and group names. A
// failure reports through CompileFailure and returns none.
RegexHandle CompileNew(std::wstring_view pattern, std::wstring* error) {
    const PatternOptions options = ParseOptions(pattern);
    std::vector<size_t> inserted;
    const std::wstring body = RewriteNamedCallouts(pattern.substr(options.Length), inserted);
    const std::string utf8 = ToUtf8(body);

    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    if (!context) {
        CompileFailure(error, PCRE2_ERROR_NOMEMORY, 0, L"out of memory");
        return nullptr;
    }
    pcre2_set_newline(context, options.Newline);
    int errorNumber = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), options.Compile,
                                     &errorNumber, &errorOffset, context);
    pcre2_compile_context_free(context);
    // Turns a byte offset of the library into a character offset of the script: bytes to UTF-16
    // units, then minus the inserted characters. It counts from the end of the options prefix,
    // which the library does not receive.
    auto offsetInScript = [&](size_t bytes) {
        if (bytes > utf8.size()) bytes = utf8.size();
        return OriginalOffset(Utf8Chars(utf8.data(), bytes), inserted);
    };
    if (!code) {
        PCRE2_UCHAR message[256];
        if (pcre2_get_error_message(errorNumber, message, sizeof(message)) < 0) message[0] = 0;
        CompileFailure(error, errorNumber, offsetInScript(errorOffset),
                       FromUtf8(reinterpret_cast<const char*>(message), std::strlen(reinterpret_cast<char*>(message))));
        return nullptr;
    }
    CalloutCheck check;
    // Names can be checked only now, because the library lists the callouts of a pattern that has
    // compiled.
    pcre2_callout_enumerate(code, CheckCallout, &check);
    if (check.Failed) {
        std::wstring message;
        if (check.Unknown) {
            message = MessageText(Msg::RegexUnknownCalloutFunction);
        } else {
            PCRE2_UCHAR text[256];
            if (pcre2_get_error_message(check.Error, text, sizeof(text)) < 0) text[0] = 0;
            message = FromUtf8(reinterpret_cast<const char*>(text), std::strlen(reinterpret_cast<char*>(text)));
        }
        // No CompiledRegex owns the code yet, so this path must free it itself.
        pcre2_code_free(code);
        CompileFailure(error, check.Error, offsetInScript(check.Offset), message);
        return nullptr;
    }
    // Compiled to machine code when the platform allows; matching falls back to the
    // interpreter otherwise.
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);

    auto entry = std::make_shared<CompiledRegex>();
    entry->Pattern.assign(pattern.data(), pattern.size());
    // From here on the entry's destructor frees the code.
    entry->Code = code;
    entry->OptionsLength = options.Length;
    entry->PositionMode = options.Position;
    uint32_t newline = 0, captures = 0, names = 0, entrySize = 0;
    PCRE2_SPTR table = nullptr;
    // The newline is asked of the compiled code instead of taken from the options, since a pattern
    // can override it with a start such as (*ANYCRLF).
    pcre2_pattern_info(code, PCRE2_INFO_NEWLINE, &newline);
    pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captures);
    pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &names);
    pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
    pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
    entry->CrlfIsOneUnit = newline == PCRE2_NEWLINE_CRLF || newline == PCRE2_NEWLINE_ANY || newline == PCRE2_NEWLINE_ANYCRLF;
    entry->CaptureCount = captures;
    entry->HasCallouts = check.Any || (options.Compile & PCRE2_AUTO_CALLOUT);
    // One more than the captures, because index 0 stands for the whole match.
    entry->GroupNames.resize(size_t(captures) + 1);
    for (uint32_t i = 0; i < names && table; ++i) {
        const PCRE2_SPTR row = table + size_t(i) * entrySize;
        // A row starts with the group number in two bytes, high byte first, followed by the name
        // and a null. Bytes 1 and 2 mean group 258.
        const uint32_t group = (uint32_t(row[0]) << 8) | row[1];
        const char* name = reinterpret_cast<const char*>(row + 2);
        if (group <= captures && entry->GroupNames[group].empty())
            entry->GroupNames[group] = FromUtf8(name, std::strlen(name));
    }
    return entry;
}

// The title matcher receives the text first, RegexFindIn the pattern first, so the arguments
// change places here.
bool MatchTitle(std::wstring_view text, std::wstring_view pattern) { return RegexFindIn(pattern, text) >= 0; }

}  // namespace

// Used when a pattern is checked, on the strings that RewriteNamedCallouts produces or a script
// writes directly. "1:Fn" gives 1 and Fn, "Fn" gives 0 and Fn; "12" fails because digits must be
// followed by a colon.
bool ParseCalloutString(const char* text, size_t length, unsigned long& number, std::wstring& name) {
    size_t i = 0;
    number = 0;
    bool digits = false;
    while (i < length && text[i] >= '0' && text[i] <= '9') {
        // Further digits are dropped once the number reaches 100000, so a long run cannot
        // overflow. The value then stays far above 255, and CheckCallout still rejects it.
        if (number < 100000) number = number * 10 + unsigned(text[i] - '0');
        digits = true;
        ++i;
    }
    if (digits) {
        if (i >= length || text[i] != ':') return false;
        ++i;
    }
    name = FromUtf8(text + i, length - i);
    return true;
}

CompiledRegex::~CompiledRegex() {
    if (Code) pcre2_code_free(Code);
}

RegexHandle CompileRegex(std::wstring_view pattern, std::wstring* error) {
    {
        // The handle is copied while the lock is held, so another thread replacing the slot cannot
        // free the pattern in between.
        CacheLock lock;
        if (RegexHandle found = FindCached(pattern)) return found;
    }
    // Compiled outside the lock: another thread's title match need not wait for it.
    RegexHandle entry = CompileNew(pattern, error);
    // Failures are not cached: the same bad pattern is compiled again on the next call and fills
    // error again.
    if (!entry) return nullptr;
    // Two threads may have compiled the same pattern at once. Both then store it, which costs a
    // second slot, but both handles remain valid.
    CacheLock lock;
    StoreCached(entry);
    return entry;
}

void ClearRegexCache() {
    CacheLock lock;
    RegexCache& cache = Cache();
    for (RegexHandle& slot : cache.Slots) slot.reset();
    // The three counters are reset together. Filling must restart at slot 0, because StoreCached
    // sets Filled from the slot number and would otherwise count empty slots as used.
    cache.Filled = 0;
    cache.LastUsed = 0;
    cache.LastFilled = RegexCacheSize - 1;
}

size_t RegexCacheFill() {
    CacheLock lock;
    return Cache().Filled;
}

ptrdiff_t RegexFindIn(std::wstring_view pattern, std::wstring_view text) {
    // The local handle keeps the compiled code alive through the match, even if the cache replaces
    // the entry meanwhile.
    RegexHandle regex = CompileRegex(pattern);
    if (!regex) return -1;
    Utf8Subject subject;
    if (!subject.Assign(text.data(), text.size())) return -1;
    pcre2_match_data* match = pcre2_match_data_create_from_pattern(regex->Code, nullptr);
    if (!match) return -1;
    // The null match context has no callout function, which is why callouts have no effect here.
    const int rc = pcre2_match(regex->Code, reinterpret_cast<PCRE2_SPTR>(subject.Bytes()), subject.ByteLength(), 0,
                               PCRE2_NO_UTF_CHECK, match, nullptr);
    ptrdiff_t found = -1;
    // The first ovector entry is the byte offset where the match starts; callers expect
    // characters.
    if (rc >= 0) found = ptrdiff_t(subject.CharOffset(pcre2_get_ovector_pointer(match)[0]));
    pcre2_match_data_free(match);
    return found;
}

// ---- Positions ----

bool Utf8Subject::Assign(const wchar_t* text, size_t length) {
    charLength_ = length;
    // The mark belongs to the previous text and would give wrong offsets in a new one.
    markBytes_ = markChars_ = 0;
    ascii_ = true;
    // In pure ASCII text byte and character offsets are equal, so the conversions can return their
    // argument without counting.
    for (size_t i = 0; i < length; ++i)
        if (text[i] >= 0x80) {
            ascii_ = false;
            break;
        }
    try {
        if (ascii_) {
            bytes_.resize(length);
            for (size_t i = 0; i < length; ++i) bytes_[i] = char(text[i]);
            return true;
        }
        // A UTF-16 unit needs at most three bytes, so this limit keeps the converted size within
        // the int the Windows function works with.
        if (length > size_t(INT32_MAX) / 3) return false;
        const int needed = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
        bytes_.resize(size_t(needed));
        WideCharToMultiByte(CP_UTF8, 0, text, int(length), bytes_.data(), needed, nullptr, nullptr);
    } catch (...) {
        return false;
    }
    return true;
}

size_t Utf8Subject::ByteOffset(size_t chars) {
    if (chars >= charLength_) return bytes_.size();
    if (ascii_) return chars;
    // Counting here goes forward only, so an earlier position starts again from the beginning.
    if (chars < markChars_) markBytes_ = markChars_ = 0;
    size_t b = markBytes_, c = markChars_;
    // Moves by whole characters, which keeps the mark on a character boundary. If a one-byte
    // letter is followed by a four-byte character, asking for offset 2, inside the surrogate pair,
    // goes from byte 1 to byte 5.
    while (c < chars && b < bytes_.size()) {
        const auto lead = uint8_t(bytes_[b]);
        const size_t units = lead >= 0xF0 ? 2 : 1;
        b += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        c += units;
    }
    markBytes_ = b;
    markChars_ = c;
    return b;
}

size_t Utf8Subject::CharOffset(size_t bytes) {
    if (bytes >= bytes_.size()) return charLength_;
    if (ascii_) return bytes;
    if (bytes < markBytes_) {
        // Back from the mark when that is nearer than the start (a group before the end of
        // the match just converted).
        if (markBytes_ - bytes < bytes) {
            // With the mark at byte 100 and byte 90 wanted, this counts the 10 bytes between them
            // and subtracts, instead of counting 90 from the start.
            markChars_ -= Utf8Chars(bytes_.data() + bytes, markBytes_ - bytes);
            markBytes_ = bytes;
            return markChars_;
        }
        markBytes_ = markChars_ = 0;
    }
    // Counts just the bytes between the mark and the target, then leaves the mark there for the
    // next call.
    markChars_ += Utf8Chars(bytes_.data() + markBytes_, bytes - markBytes_);
    markBytes_ = bytes;
    return markChars_;
}

std::wstring Utf8Subject::Text(size_t from, size_t to) const {
    if (to > bytes_.size()) to = bytes_.size();
    if (from >= to) return std::wstring();
    // Bytes below 0x80 widen directly to the same characters, so no conversion call is needed.
    if (ascii_) return std::wstring(bytes_.begin() + ptrdiff_t(from), bytes_.begin() + ptrdiff_t(to));
    return FromUtf8(bytes_.data() + from, to - from);
}

void ChangeCase(wchar_t* text, size_t length, CaseChange change) {
    if (!length) return;
    switch (change) {
    case CaseChange::Upper: CharUpperBuffW(text, DWORD(length)); break;
    case CaseChange::Lower: CharLowerBuffW(text, DWORD(length)); break;
    case CaseChange::Title: {
        bool wordStart = true;
        for (size_t i = 0; i < length; ++i) {
            const wchar_t ch = text[i];
            if (IsCharAlphaW(ch)) {
                if (wordStart) CharUpperBuffW(text + i, 1);
                else CharLowerBuffW(text + i, 1);
            }
            // Only white space starts a new word, so "o'neil 3rd" becomes "O'neil 3rd": neither
            // the apostrophe nor the digit makes the next letter upper case.
            wordStart = ch == L' ' || ch == L'\t' || ch == L'\n' || ch == L'\r' || ch == L'\v' || ch == L'\f';
        }
        break;
    }
    default: break;
    }
}

void InstallRegexFunctions() { SetTitleRegexMatcher(MatchTitle); }

/*
 * Two finders, one for #Include lines and one for FileInstall lines, share a single walk over a
 * script's text. The walk splits the text into lines, skips comments and continuation sections,
 * cuts same-line comments and splits off the first word, then hands the result to the finder's
 * callback. Directives that change the comment flag, escape or delimiter update a Lexicon that
 * lives as long as the walk, so each line is read under the settings of the lines before it. The
 * text should have been through IncludeTextAsUtf8 first.
 */
#include "loader/include_scan.h"
#include "base/chars.h"

#include <cstdint>

namespace {

// Bytes of multi-byte UTF-8 characters fall outside A to Z and pass through unchanged.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

bool StartsWithNoCase(std::string_view s, std::string_view word) {
    if (s.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (AsciiLower(s[i]) != AsciiLower(word[i])) return false;
    return true;
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

struct Lexicon {
    std::string CommentFlag = ";";
    char Escape = '`';
    char Delimiter = ',';
    bool SameLineComments = true;
};

// The reader's same-line comment rule: a flag after a blank ends the line; an escaped
// flag stays, without its escape character.
std::string StripSameLineComment(std::string_view line, const Lexicon& lex) {
    std::string s(line);
    const std::string& flag = lex.CommentFlag;
    // The search can start at 1 because the caller has already dropped lines that begin with the
    // flag. With the defaults, "a `; b ; c" loses the escape at index 2, the search resumes at 3,
    // just after the kept flag, and the next flag follows a blank, which leaves "a ; b".
    size_t from = 1;
    while (from + flag.size() <= s.size()) {
        size_t p = s.find(flag, from);
        if (p == std::string::npos) break;
        const char before = s[p - 1];
        if (IsBlank(before)) {
            s.resize(p);
            return std::string(Trim(s));
        }
        if (before == lex.Escape) {
            s.erase(p - 1, 1);
            from = p - 1 + flag.size();
        } else {
            from = p + 1;
        }
    }
    return s;
}

// The directive word ends at a blank or the delimiter; its parameter follows after blanks
// and one optional delimiter.
bool SplitDirective(std::string_view line, char delimiter, std::string_view& word, std::string_view& param) {
    size_t end = 0;
    while (end < line.size() && !IsBlank(line[end]) && line[end] != delimiter) ++end;
    word = line.substr(0, end);
    size_t pos = end;
    while (pos < line.size() && IsBlank(line[pos])) ++pos;
    if (pos < line.size() && line[pos] == delimiter) {
        ++pos;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
    }
    param = line.substr(pos);
    // Both views point into `line` and are filled in even when the result is false, as for a plain
    // command line.
    return !word.empty() && word[0] == '#';
}

// Whole words must match, or "#IncludeAgain" would also pass for "#Include".
bool WordIs(std::string_view word, std::string_view name) {
    return word.size() == name.size() && StartsWithNoCase(word, name);
}

bool OpensSection(std::string_view s) {
    // Lines such as "(::" or "(x:" are kept out, since taking one for a section would swallow the
    // lines up to the next one that starts with ")".
    return !s.empty() && s[0] == '(' && !(s.size() >= 2 && s[1] == ':') && s.back() != ':';
}

// Expects a code point up to 0x10FFFF, with lone surrogates already replaced. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string IncludeTextAsUtf8(std::string_view bytes) {
    if (bytes.size() >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF)
        return std::string(bytes.substr(3));
    if (bytes.size() < 2 || uint8_t(bytes[0]) != 0xFF || uint8_t(bytes[1]) != 0xFE) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size());
    // The division drops an odd byte at the end, so `unit` never reads past the text.
    const size_t units = (bytes.size() - 2) / 2;
    auto unit = [&](size_t i) { return uint32_t(uint8_t(bytes[2 + 2 * i]) | (uint8_t(bytes[3 + 2 * i]) << 8)); };
    for (size_t i = 0; i < units; ++i) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            // The units D83D DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of `i`
            // keeps the low half from being read again as a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        AppendUtf8(out, c);
    }
    return out;
}

namespace {

// Walks the lines the reader will see as lines of their own (outside comments and
// continuation sections), following the directives that change the lexical layer, and
// hands each one to `onLine` with any same-line comment removed.
template <typename OnLine>
void WalkScriptLines(std::string_view text, bool legacyDialect, OnLine onLine) {
    Lexicon lex;
    if (legacyDialect) {
        lex.Escape = '\\';
        lex.SameLineComments = false;
    }
    bool inBlockComment = false;
    bool inSection = false;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        std::string_view raw = text.substr(pos, end - pos);
        pos = end;
        if (pos < text.size() && text[pos] == '\r') ++pos;  // CR LF, a lone CR and a lone LF end a line
        if (pos < text.size() && text[pos] == '\n' && (pos == end || text[end] == '\r')) ++pos;
        // A NUL ends a line's text for the reader too.
        if (size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);

        std::string_view line = Trim(raw);
        if (inSection) {
            if (!line.empty() && line[0] == ')') inSection = false;
            continue;
        }
        if (inBlockComment) {
            if (line.size() < 2 || line[0] != '*' || line[1] != '/') continue;
            inBlockComment = false;
            line = Trim(line.substr(2));  // what follows the closer is a line of its own
        }
        if (line.size() >= 2 && line[0] == '/' && line[1] == '*') {
            inBlockComment = true;
            continue;
        }
        if (line.empty() || line.compare(0, lex.CommentFlag.size(), lex.CommentFlag) == 0) continue;
        if (OpensSection(line)) {
            inSection = true;
            continue;
        }
        // `word` and `param` will point into `cut`, so a callback must copy what it keeps. `cut`
        // is never empty, because the trimmed line starts with a character that is neither blank
        // nor a comment flag; callbacks rely on this when they read line[0].
        const std::string cut = lex.SameLineComments ? StripSameLineComment(line, lex) : std::string(line);
        std::string_view word, param;
        if (SplitDirective(cut, lex.Delimiter, word, param)) {
            if (WordIs(word, "#CommentFlag")) {
                // An empty parameter keeps the old flag: an empty flag would match the start of
                // every line and drop them all. A new flag applies from the next line on.
                if (!param.empty()) lex.CommentFlag = std::string(param.substr(0, 15));
            } else if (WordIs(word, "#EscapeChar")) {
                if (!param.empty()) lex.Escape = param[0];
            } else if (WordIs(word, "#Delimiter")) {
                if (!param.empty()) lex.Delimiter = param[0];
            } else if (WordIs(word, "#AllowSameLineComments")) {
                lex.SameLineComments = true;
            }
        }
        onLine(std::string_view(cut), word, param, lex);
    }
}

}  // namespace

std::vector<IncludeLine> FindIncludeLines(std::string_view text, bool legacyDialect) {
    std::vector<IncludeLine> found;
    WalkScriptLines(text, legacyDialect, [&](std::string_view line, std::string_view word, std::string_view param,
                                             const Lexicon&) {
        // "#Include" has 8 characters and "#IncludeAgain" 13, so the length of a matched word
        // tells the two apart.
        if (line[0] == '#' && (WordIs(word, "#Include") || WordIs(word, "#IncludeAgain")))
            found.push_back({word.size() == 13, std::string(param)});
    });
    return found;
}

std::vector<std::string> FindFileInstallSources(std::string_view text, bool legacyDialect) {
    std::vector<std::string> found;
    WalkScriptLines(text, legacyDialect, [&](std::string_view line, std::string_view word, std::string_view param,
                                             const Lexicon& lex) {
        if (line[0] == '#' || !StartsWithNoCase(line, "FileInstall")) return;
        std::string_view rest = line.substr(11);
        if (!rest.empty() && !IsBlank(rest[0]) && rest[0] != lex.Delimiter) return;  // a longer word
        size_t pos = 0;
        while (pos < rest.size() && IsBlank(rest[pos])) ++pos;
        if (pos < rest.size() && rest[pos] == lex.Delimiter) ++pos;
        std::string source;
        for (; pos < rest.size() && rest[pos] != lex.Delimiter; ++pos) {
            // With the defaults, "a`,b.txt, out" yields "a,b.txt": the escape is dropped, the
            // character after it is taken as it is, and the bare delimiter ends the argument. An
            // escape at the very end has nothing to protect and is kept.
            if (rest[pos] == lex.Escape && pos + 1 < rest.size()) ++pos;  // an escaped delimiter stays
            source += rest[pos];
        }
        const std::string_view trimmed = Trim(source);
        // A name built from variables is known only when the script runs.
        if (!trimmed.empty() && trimmed.find('%') == std::string_view::npos) found.emplace_back(trimmed);
        (void)word;
        (void)param;
    });
    return found;
}

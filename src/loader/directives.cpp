/*
 * Recognises "#" lines and stores what they ask for in the settings shared by the reader, hotkeys,
 * hooks and values. ProcessDirective cuts the line into a word and one parameter, and Dispatch
 * finds the handler, trying the "#IfWin" prefixes before the table of whole words. A handler
 * reports a bad parameter through Failed and leaves its setting unchanged. The order of lines in
 * the script matters: the characters kept in Lexical() are changed by some directives and used to
 * read the ones after them, and #If and #IfWin replace the current hotkey criteria until another
 * such line comes.
 */
#include "loader/directives.h"
#include "base/chars.h"
#include "base/messages.h"

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "core/arena.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "events/thread_limits.h"
#include "gui/tray_settings.h"
#include "hotkeys/criteria_pairs.h"
#include "hotkeys/hotkey_settings.h"
#include "input/hook_settings.h"
#include "input/key_names.h"
#include "loader/line_list.h"
#include "loader/reader.h"
#include "values/value_settings.h"
#include "windows/activation_settings.h"

namespace {


// The directive word and its one parameter.
struct DirectiveParts {
    // A view into the line with no terminator at its end, so comparisons have to go by its size.
    std::wstring_view Word;
    const wchar_t* Param = nullptr;  // none when the directive has no parameter
    size_t ParamLength = 0;
    const wchar_t* Line = nullptr;   // the whole line, the detail of every failure
};

// Comparing the sizes first keeps "#If" from matching "#IfTimeout".
bool WordIs(const DirectiveParts& d, const wchar_t* word) {
    size_t n = wcslen(word);
    return d.Word.size() == n && _wcsnicmp(d.Word.data(), word, n) == 0;
}

// A missing parameter equals no word, which is why OnOffParam takes it as on.
bool ParamIs(const DirectiveParts& d, const wchar_t* word) {
    size_t n = wcslen(word);
    return d.Param && d.ParamLength == n && _wcsnicmp(d.Param, word, n) == 0;
}

// Only "Off" turns a setting off; no parameter, "On" or any other word turns it on.
bool OnOffParam(const DirectiveParts& d) { return !ParamIs(d, L"Off"); }

// Decimal, as the C library reads it: leading blanks and sign, digits up to the first other character.
long long IntParam(const DirectiveParts& d) {
    // A missing parameter reads as 0, which callers with a lower limit then raise: "#MaxThreads"
    // alone gives 1.
    if (!d.Param) return 0;
    // The copy puts a terminator exactly at ParamLength for the C library.
    std::wstring text(d.Param, d.ParamLength);
    return _wtoi64(text.c_str());
}

// Limits the 64-bit value before narrowing it. With limits 1 and 255, 4294967297 becomes 255;
// narrowed first, it would have become 1.
int Clamp(long long value, int low, int high) {
    return value < low ? low : value > high ? high : int(value);
}

// Lets a handler report and return in one statement; the result of the report is dropped because
// callers need a DirectiveResult.
DirectiveResult Failed(const DirectiveParts& d, const wchar_t* message) {
    (void)ReportLoadError(message, d.Line);
    return DirectiveResult::Fail;
}

// The test for zero is needed because wcschr also finds the terminator of the string it searches.
bool IsHotkeyModifierSymbol(wchar_t c) { return c && wcschr(L"!$*+<>^~", c) != nullptr; }

// Only a flag of one character can be the same as one of the single lexical characters; longer
// flags are not compared.
bool OneCharCommentFlagIs(wchar_t c) {
    const LexicalSettings& lex = Lexical();
    return lex.CommentFlagLength == 1 && lex.CommentFlag[0] == c;
}

DirectiveResult CommentFlagDirective(const DirectiveParts& d) {
    if (!d.Param) return DirectiveResult::DirectiveHandled;
    const LexicalSettings& lex = Lexical();
    // A longer flag may contain these characters; only a flag that consists of just one of them is
    // refused.
    if (d.ParamLength == 1) {
        wchar_t c = d.Param[0];
        if (c == L'#' || c == lex.DerefChar || c == lex.EscapeChar || c == lex.Delimiter || IsHotkeyModifierSymbol(c))
            return Failed(d, MessageText(Msg::Param1Invalid));
    }
    // A flag that is too long is cut to the limit, not refused.
    size_t length = d.ParamLength > MaxCommentFlagLength ? MaxCommentFlagLength : d.ParamLength;
    SetCommentFlag(d.Param, length);
    return DirectiveResult::DirectiveHandled;
}

// Only the first character of the parameter counts. It is compared with the other lexical
// characters, so that one character never gets two meanings, but not with the present escape
// character, so setting the same one again succeeds.
DirectiveResult EscapeCharDirective(const DirectiveParts& d) {
    if (!d.Param) return DirectiveResult::DirectiveHandled;
    LexicalSettings& lex = Lexical();
    wchar_t c = d.Param[0];
    if (c == L'#' || c == lex.DerefChar || c == lex.Delimiter || c == L'.' || OneCharCommentFlagIs(c))
        return Failed(d, MessageText(Msg::Param1Invalid));
    lex.EscapeChar = c;
    return DirectiveResult::DirectiveHandled;
}

DirectiveResult DerefCharDirective(const DirectiveParts& d) {
    if (!d.Param) return DirectiveResult::DirectiveHandled;
    // A reference to the shared settings: the assignment below takes effect for whatever is read
    // next.
    LexicalSettings& lex = Lexical();
    wchar_t c = d.Param[0];
    if (c == lex.EscapeChar || c == lex.Delimiter || c == L'.' || OneCharCommentFlagIs(c))
        return Failed(d, MessageText(Msg::Param1Invalid));
    lex.DerefChar = c;
    return DirectiveResult::DirectiveHandled;
}

DirectiveResult DelimiterDirective(const DirectiveParts& d) {
    if (!d.Param) return DirectiveResult::DirectiveHandled;
    LexicalSettings& lex = Lexical();
    wchar_t c = d.Param[0];
    if (c == L'#' || c == lex.EscapeChar || c == lex.DerefChar || c == L'.' || OneCharCommentFlagIs(c))
        return Failed(d, MessageText(Msg::Param1Invalid));
    // ProcessDirective looks this up on each call, so the next directive can already use it: after
    // "#Delimiter |", the line "#MaxThreads|5" splits into word and parameter.
    lex.Delimiter = c;
    return DirectiveResult::DirectiveHandled;
}

// Escape sequences of directive texts; `withSpace` also turns the escaped "s" into a space.
std::wstring TranslateEscapes(const wchar_t* text, size_t length, bool withSpace) {
    wchar_t escape = Lexical().EscapeChar;
    std::wstring out;
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        // An escape character with nothing after it is kept as an ordinary character.
        if (c != escape || i + 1 >= length) {
            out += c;
            continue;
        }
        out += EscapeSequenceChar(text[++i], withSpace);
    }
    return out;
}

// Splits the parameter into window title and window text at the first unescaped delimiter. For "A
// , B" the split is at 2, the title ends at 1 and the text starts at 4, giving "A" and "B".
DirectiveResult IfWinDirective(const DirectiveParts& d, CriteriaType type) {
    HotkeySettings& hotkeys = HotkeyConfig();
    // The index belongs to #If; a window criterion must not keep one from an earlier expression.
    hotkeys.Current.ExpressionIndex = -1;
    if (!d.Param) {
        // Without a parameter the directive ends the criteria set before it.
        hotkeys.Current = HotkeyCriteria();
        return DirectiveResult::DirectiveHandled;
    }
    const LexicalSettings& lex = Lexical();
    // The full length means that no delimiter has been seen yet, a value the loop index cannot
    // reach.
    size_t split = d.ParamLength;
    for (size_t i = 0; i < d.ParamLength; ++i) {
        wchar_t c = d.Param[i];
        if (c == lex.EscapeChar) {
            ++i;  // the escaped character is literal
            continue;
        }
        // A dereference character or a second delimiter has to be escaped; otherwise the line
        // fails before the type, title and text are changed.
        if (c == lex.DerefChar || (c == lex.Delimiter && split != d.ParamLength))
            return Failed(d, MessageText(Msg::EscapeCommasAndPercents));
        if (c == lex.Delimiter) split = i;
    }
    // Blanks are trimmed while the escapes are still in place, so a space written as an escape at
    // either end survives.
    size_t titleEnd = split;
    while (titleEnd > 0 && IsBlank(d.Param[titleEnd - 1])) --titleEnd;
    size_t textStart = split < d.ParamLength ? split + 1 : d.ParamLength;
    while (textStart < d.ParamLength && IsBlank(d.Param[textStart])) ++textStart;
    // Translated only after the split, since afterwards an escaped delimiter would look like a
    // real one.
    std::wstring title = TranslateEscapes(d.Param, titleEnd, true);
    std::wstring text = TranslateEscapes(d.Param + textStart, d.ParamLength - textStart, true);
    // The criteria keep pointers, and the two strings here end with this call, so the interned
    // pair supplies the lasting text.
    const CriteriaPair* pair = InternCriteriaPair(title.c_str(), text.c_str());
    if (!pair) return Failed(d, MessageText(Msg::OutOfMemory));
    hotkeys.Current.Type = type;
    hotkeys.Current.Title = pair->Title;
    hotkeys.Current.Text = pair->Text;
    return DirectiveResult::DirectiveHandled;
}

// Turns the expression into a script line of its own and makes its place in IfExpressions the
// current criterion. Hotkeys.Current is changed last, so a failure leaves the earlier criterion in
// force.
DirectiveResult IfDirective(const DirectiveParts& d) {
    HotkeySettings& hotkeys = HotkeyConfig();
    if (!d.Param) {
        hotkeys.Current = HotkeyCriteria();
        return DirectiveResult::DirectiveHandled;
    }
    ScriptLine* line = nullptr;
    if (MakeDetachedIfExpressionLine(d.Param, d.ParamLength, &line) != ExecResult::Ok) return DirectiveResult::Fail;
    hotkeys.IfExpressions.push_back(line);
    // The title outlives the line being read, so it is copied into the arena.
    const wchar_t* title = ScriptArena().CopyText(d.Param, ptrdiff_t(d.ParamLength));
    if (!title) return DirectiveResult::Fail;
    hotkeys.IfExpressionTexts.push_back(title);
    hotkeys.Current.Type = CriteriaType::IfExpression;
    hotkeys.Current.Title = title;
    hotkeys.Current.Text = L"";
    // The index of the line just added: the first expression in the list has 0, the second 1.
    hotkeys.Current.ExpressionIndex = int(hotkeys.IfExpressions.size() - 1);
    return DirectiveResult::DirectiveHandled;
}

// The length is tested first, so the comparison stays within a text that has no terminator at its
// end.
bool StartsWithNoCase(const wchar_t* text, size_t length, const wchar_t* prefix) {
    size_t n = wcslen(prefix);
    return length >= n && _wcsnicmp(text, prefix, n) == 0;
}

DirectiveResult HotstringDirective(const DirectiveParts& d) {
    if (!d.Param) return DirectiveResult::DirectiveHandled;
    HotkeySettings& hotkeys = HotkeyConfig();
    if (StartsWithNoCase(d.Param, d.ParamLength, L"EndChars")) {
        // Starts after the eight letters of "EndChars"; anything attached to the word is passed
        // over up to the next blank.
        size_t i = 8;
        while (i < d.ParamLength && !IsBlank(d.Param[i])) ++i;
        // Further blanks are end characters themselves: "EndChars  -" with two blanks gives a
        // space and "-".
        if (i < d.ParamLength) ++i;  // the one blank that separates the characters
        std::wstring chars = TranslateEscapes(d.Param + i, d.ParamLength - i, false);
        // Cut after translation, so that an escape sequence counts as one character of the 100.
        if (chars.size() > 100) chars.resize(100);
        hotkeys.HotstringEndChars = chars;
    } else if (StartsWithNoCase(d.Param, d.ParamLength, L"NoMouse")) {
        hotkeys.HotstringMouseReset = false;
    } else {
        // Appended, so the options of several #Hotstring lines add up.
        hotkeys.HotstringDefaultOptions.append(d.Param, d.ParamLength);
    }
    return DirectiveResult::DirectiveHandled;
}

DirectiveResult MenuMaskKeyDirective(const DirectiveParts& d) {
    if (!d.Param) return Failed(d, MessageText(Msg::Param1Required));
    uint8_t vk = KeyNameToVirtualKey(d.Param, d.ParamLength);
    // Virtual key 0 is the answer for a name that is no key, so it cannot be chosen as the mask
    // key.
    if (!vk) return Failed(d, MessageText(Msg::Param1Invalid));
    HookConfig().MenuMaskKey = vk;
    return DirectiveResult::DirectiveHandled;
}

// Accepts fractions but keeps whole megabytes: 2.7 is stored as 2097152 bytes. A missing parameter
// or one that is not a number reads as 0 and is raised to 1.
DirectiveResult MaxMemDirective(const DirectiveParts& d) {
    std::wstring text = d.Param ? std::wstring(d.Param, d.ParamLength) : std::wstring();
    double megabytes = wcstod(text.c_str(), nullptr);
    if (!(megabytes >= 1.0)) megabytes = 1.0;  // also catches NaN
    // 4095 megabytes are 4293918720 bytes, the largest whole number of megabytes that fits in 32
    // bits; 4096 would wrap to 0.
    if (megabytes > 4095.0) megabytes = 4095.0;
    ValueConfig().MaxMemBytes = uint32_t(megabytes) * 1024u * 1024u;
    return DirectiveResult::DirectiveHandled;
}

DirectiveResult SingleInstanceDirective(const DirectiveParts& d) {
    // Stays in force for a missing parameter and for a word that is none of the three below.
    SingleInstanceMode mode = SingleInstanceMode::Prompt;
    if (ParamIs(d, L"Force")) mode = SingleInstanceMode::Force;
    else if (ParamIs(d, L"Ignore")) mode = SingleInstanceMode::Ignore;
    else if (ParamIs(d, L"Off")) mode = SingleInstanceMode::Off;
    Flags().SingleInstance = mode;
    return DirectiveResult::DirectiveHandled;
}

// "#IfWin" then optionally "Not", then "Active" or "Exist", matched as prefixes of the
// word: "#IfWinActivated" is taken as "#IfWinActive", so only "Activ" has to be there.
bool IfWinType(std::wstring_view word, CriteriaType& type) {
    if (word.size() < 6 || _wcsnicmp(word.data(), L"#IfWin", 6) != 0) return false;
    const wchar_t* rest = word.data() + 6;
    size_t left = word.size() - 6;
    bool negated = StartsWithNoCase(rest, left, L"Not");
    // For "#IfWinNotActive" nine characters remain after "#IfWin" and six after "Not", which
    // leaves "Active" for the tests below.
    if (negated) rest += 3, left -= 3;
    if (StartsWithNoCase(rest, left, L"Activ")) type = negated ? CriteriaType::IfNotActive : CriteriaType::IfActive;
    else if (StartsWithNoCase(rest, left, L"Exist")) type = negated ? CriteriaType::IfNotExist : CriteriaType::IfExist;
    else return false;
    return true;
}

using R = DirectiveResult;

R Handled() { return R::DirectiveHandled; }

// "#IfWin..." words are matched by prefix (IfWinType) before the table; their rows are here so
// that the table lists every directive.
R IfWinRow(const DirectiveParts& d) {
    CriteriaType type;
    return IfWinType(d.Word, type) ? IfWinDirective(d, type) : R::NotADirective;
}

struct DirectiveRow {
    const wchar_t* Name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; they reach
    // the settings through the global accessors.
    R (*Handle)(const DirectiveParts& d);
};

// One row per directive; the word is compared whole and in any case.
constexpr DirectiveRow Directives[] = {
    // Included text is taken in when the script is packed; the lines stay as markers.
    {L"#Include", [](const DirectiveParts&) { return Handled(); }},
    {L"#IncludeAgain", [](const DirectiveParts&) { return Handled(); }},
    {L"#NoEnv", [](const DirectiveParts&) { ValueConfig().NoEnv = true; return Handled(); }},
    {L"#NoTrayIcon", [](const DirectiveParts&) { NoTrayIconSetting() = true; return Handled(); }},
    {L"#Persistent", [](const DirectiveParts&) { Flags().PersistentFlag = true; return Handled(); }},
    {L"#SingleInstance", SingleInstanceDirective},
    {L"#InstallKeybdHook", [](const DirectiveParts&) { HookConfig().ForceKeyboardHook = true; return Handled(); }},
    {L"#InstallMouseHook", [](const DirectiveParts&) { HookConfig().ForceMouseHook = true; return Handled(); }},
    {L"#UseHook", [](const DirectiveParts& d) { HotkeyConfig().UseHook = OnOffParam(d); return Handled(); }},
    {L"#If", IfDirective},
    {L"#IfTimeout", [](const DirectiveParts& d) { HotkeyConfig().IfTimeoutMs = uint32_t(IntParam(d)); return Handled(); }},
    {L"#IfWinActive", IfWinRow},
    {L"#IfWinNotActive", IfWinRow},
    {L"#IfWinExist", IfWinRow},
    {L"#IfWinNotExist", IfWinRow},
    {L"#Hotstring", HotstringDirective},
    {L"#HotkeyModifierTimeout", [](const DirectiveParts& d) {
         // Stored without limits: -1 stays -1, and a missing parameter gives 0.
         HotkeyConfig().ModifierTimeoutMs = int32_t(IntParam(d));
         return Handled();
     }},
    {L"#HotkeyInterval", [](const DirectiveParts& d) {
         long long ms = IntParam(d);
         // Limited on both sides before the cast: 3000000000 becomes 2147483647, and a missing
         // parameter becomes 10.
         HotkeyConfig().HotkeyIntervalMs = ms < 10 ? 10 : ms > INT32_MAX ? INT32_MAX : int32_t(ms);
         return Handled();
     }},
    {L"#MaxHotkeysPerInterval", [](const DirectiveParts& d) {
         long long count = IntParam(d);
         // At least 1, also when the parameter is missing.
         HotkeyConfig().MaxHotkeysPerInterval = count < 1 ? 1 : count > INT32_MAX ? INT32_MAX : int32_t(count);
         return Handled();
     }},
    {L"#MaxThreadsPerHotkey", [](const DirectiveParts& d) {
         // Clamped before the cast to 8 bits, where 256 would otherwise turn into 0.
         HotkeyConfig().MaxThreadsPerHotkey = uint8_t(Clamp(IntParam(d), 1, 255));
         return Handled();
     }},
    {L"#MaxThreadsBuffer", [](const DirectiveParts& d) { HotkeyConfig().MaxThreadsBuffer = OnOffParam(d); return Handled(); }},
    {L"#MaxThreads", [](const DirectiveParts& d) { MaxThreadsSetting() = Clamp(IntParam(d), 1, 255); return Handled(); }},
    {L"#ClipboardTimeout", [](const DirectiveParts& d) {
         ValueConfig().ClipboardTimeoutMs = int32_t(IntParam(d));
         return Handled();
     }},
    {L"#LTrim", [](const DirectiveParts& d) { Lexical().ContinuationLTrim = OnOffParam(d); return Handled(); }},
    {L"#WinActivateForce", [](const DirectiveParts&) { WinActivateForceSetting() = true; return Handled(); }},
    {L"#ErrorStdOut", [](const DirectiveParts&) { Flags().ErrorStdOut = true; return Handled(); }},
    {L"#AllowSameLineComments", [](const DirectiveParts&) { Lexical().AllowSameLineComments = true; return Handled(); }},
    {L"#MaxMem", MaxMemDirective},
    {L"#KeyHistory", [](const DirectiveParts& d) { HookConfig().KeyHistorySize = Clamp(IntParam(d), 0, 500); return Handled(); }},
    {L"#CommentFlag", CommentFlagDirective},
    {L"#EscapeChar", EscapeCharDirective},
    {L"#DerefChar", DerefCharDirective},
    {L"#Delimiter", DelimiterDirective},
    {L"#MenuMaskKey", MenuMaskKeyDirective},
};

// An "#IfWin" word with an unknown ending matches no row either and comes back as NotADirective,
// as does any other unknown word.
DirectiveResult Dispatch(const DirectiveParts& d) {
    CriteriaType type;
    if (IfWinType(d.Word, type)) return IfWinDirective(d, type);
    for (const DirectiveRow& row : Directives)
        if (WordIs(d, row.Name)) return row.Handle(d);
    return R::NotADirective;
}

}  // namespace

// Callers can count up from 0 until they get nullptr. The names are string literals and stay
// valid.
const wchar_t* DirectiveNameAt(size_t index) {
    return index < sizeof(Directives) / sizeof(Directives[0]) ? Directives[index].Name : nullptr;
}

// NotADirective leaves the line to the caller, while Fail means that the directive was recognised
// but could not be carried out.
DirectiveResult ProcessDirective(const wchar_t* line, size_t length) {
    if (!line || length == 0 || line[0] != L'#') return DirectiveResult::NotADirective;
    wchar_t delimiter = Lexical().Delimiter;
    size_t end = 0;
    while (end < length && !IsBlank(line[end]) && line[end] != delimiter) ++end;
    size_t pos = end;
    while (pos < length && IsBlank(line[pos])) ++pos;
    // One delimiter may stand between word and parameter, with blanks on either side. In
    // "#MaxThreads , 20" the word ends at 11, the delimiter is at 12 and the parameter starts at
    // 14. A second delimiter would belong to the parameter.
    if (pos < length && line[pos] == delimiter) {
        ++pos;
        while (pos < length && IsBlank(line[pos])) ++pos;
    }
    DirectiveParts parts;
    parts.Word = std::wstring_view(line, end);
    parts.Line = line;
    // Param stays nullptr when nothing follows the word. Handlers rely on this: once they have
    // tested Param, they may read its first character.
    if (pos < length) {
        parts.Param = line + pos;
        parts.ParamLength = length - pos;
    }
    return Dispatch(parts);
}

// The IF-type lines: the legacy comparisons, in/contains lists, "is" types, the
// expression IF, IfInString, IfExist and IfMsgBox.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <string_view>

#include "commands/text_commands.h"
#include "core/error_report.h"
#include "events/thread_state.h"
#include "commands/command_routines.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "exec/timestamps.h"
#include "loader/command_table.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// The longest list item compared; the rest of a longer one is ignored.
constexpr size_t MaxListItemLength = 16384;

// Read from the current thread at each call, so the comparison follows the setting in force when
// the line runs. The stored mode is cast unchecked, so it must hold a CaseSense value.
CaseSense ThreadCaseSense() { return CaseSense(CurrentThread().CaseSenseMode); }

CondResult Condition(bool holds) { return holds ? CondResult::Met : CondResult::NotMet; }

// One value taking part in a comparison.
struct Operand {
    // A view of the prepared argument, not a copy. The operand must not be used after the argument
    // text is released or rebuilt.
    std::wstring_view Text;
    const wchar_t* Terminated;  // Text as a terminated string
    NumberClass Kind = NotNumeric;
    // Meaningful only when Kind is NumberInteger; otherwise it keeps its zero. Float likewise goes
    // with NumberFloat, which is why AsDouble picks the field by Kind.
    int64_t Integer = 0;
    double Float = 0.0;
};

// A value is numeric by ClassifyNumber, except that a variable holding a cached number
// counts by that number and a literal converted at load time is an integer.
Operand ReadOperand(const ScriptLine* line, int index) {
    Operand op;
    // The text is filled in before the number is looked for, because the early returns below still
    // need it: a number compared with a non-number is compared as text.
    op.Terminated = ArgText(index);
    op.Text = std::wstring_view(op.Terminated, ArgLength(line, index));
    // The cached number is tried first and spares a parse. It is read through Resolved(), so a
    // variable standing for another one is judged by its target.
    if (ScriptVar* var = ArgVariable(index)) {
        ScriptVar* target = var->Resolved();
        if (target->Kind == KindNormal && (target->Attributes & FlagIntCached)) {
            op.Kind = NumberInteger;
            op.Integer = target->IntValue;
            return op;
        }
        if (target->Kind == KindNormal && (target->Attributes & FlagFloatCached)) {
            op.Kind = NumberFloat;
            op.Float = target->FloatValue;
            return op;
        }
    }
    if (const int64_t* literal = ArgLiteral(line, index)) {
        op.Kind = NumberInteger;
        op.Integer = *literal;
        return op;
    }
    op.Kind = ClassifyNumber(op.Text, ScriptNumber);
    if (op.Kind == NumberInteger) op.Integer = TextToInteger(op.Text);
    else if (op.Kind == NumberFloat) op.Float = TextToFloat(op.Text);
    return op;
}

double AsDouble(const Operand& op) { return op.Kind == NumberFloat ? op.Float : double(op.Integer); }

// Three-way comparison of a and b; numbers when both are numeric (as doubles when either
// is a float), otherwise text under StringCaseSense.
int Compare(const Operand& a, const Operand& b, bool numeric) {
    // The caller decides numeric for the whole comparison. It may pass true only when both kinds
    // are numeric, or a zero left in an unused field would be compared.
    if (numeric) {
        if (a.Kind == NumberFloat || b.Kind == NumberFloat) {
            // Mixing in a float turns an integer into a double, which is exact only up to 2^53:
            // 9007199254740993 against 9007199254740992.0 gives 0, while as two integers the first
            // would be greater.
            double x = AsDouble(a), y = AsDouble(b);
            return x < y ? -1 : x > y ? 1 : 0;
        }
        return a.Integer < b.Integer ? -1 : a.Integer > b.Integer ? 1 : 0;
    }
    return CompareTextCase(a.Terminated, b.Terminated, ThreadCaseSense());
}

// The return value says whether both sides are clipboard images. The variable equal is written
// only when it is true, so the caller must not read it after false.
bool BothClipImages(const ScriptLine* line, const Operand& a, const Operand& b, bool& equal) {
    ScriptVar* left = ArgVariable(0);
    // The right side is taken from the argument itself, and counts only when it is one variable
    // reference and nothing else. ArgCount guards the access to Args[1].
    ScriptVar* right = line->ArgCount > 1 ? SoleReferenceVar(line->Args[1]) : nullptr;
    if (!left || !right) return false;
    left = left->Resolved();
    right = right->Resolved();
    if (!(left->Attributes & FlagClipImage) || !(right->Attributes & FlagClipImage)) return false;
    (void)a;
    (void)b;
    // Lengths are in bytes but the compare is in two-byte units, so an odd length is rounded up: 7
    // bytes compare 4 units. The length test comes first and keeps the compare within both
    // buffers.
    equal = left->ByteLength == right->ByteLength &&
            std::wmemcmp(left->Contents, right->Contents, (left->ByteLength + 1) / 2) == 0;
    return true;
}

// Walks the list once, building each item in a buffer because doubled commas have to be collapsed,
// and stops at the first match. An empty list has no items and matches nothing, not even an empty
// value.
bool MatchListItem(std::wstring_view list, std::wstring_view value, const wchar_t* terminatedValue, bool exact) {
    const CaseSense mode = ThreadCaseSense();
    std::wstring item;
    size_t i = 0;
    while (i < list.size()) {
        item.clear();
        while (i < list.size()) {
            if (list[i] == L',') {
                // The pair is taken before a single comma can end the item, so "a,,b,c" gives the
                // items "a,b" and "c".
                if (i + 1 < list.size() && list[i + 1] == L',') {  // a doubled comma is one literal comma
                    if (item.size() < MaxListItemLength) item += L',';
                    i += 2;
                    continue;
                }
                break;
            }
            if (item.size() < MaxListItemLength) item += list[i];
            ++i;
        }
        // A trailing comma adds no item, as the loop ends there: "a,b," has two. Only a single
        // comma at the very start makes an empty item, since one further on would be read as part
        // of a pair.
        if (i < list.size()) ++i;  // the comma that ended the item
        if (exact) {
            // Blanks around an item are kept and compared. An empty value matches here only if the
            // list starts with an empty item.
            if (CompareTextCase(item.c_str(), terminatedValue, mode) == 0) return true;
        } else if (item.empty() || FindTextCase(value, item, mode) != std::wstring_view::npos) {
            return true;
        }
    }
    return false;
}

// Gives true for empty text, so an empty value passes the digit, xdigit, alnum, alpha, upper,
// lower and space tests.
template <typename Test>
bool EveryChar(std::wstring_view text, Test test) {
    for (wchar_t ch : text)
        if (!test(ch)) return false;
    return true;
}

bool IsHexDigit(wchar_t ch) {
    return (ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F');
}

// The numeric types trust a cached number over the text, and the character types look at the text
// alone. The caller must have ruled out IsTypeInvalid, because the false given here would be
// turned into true by "is not".
bool IsOfType(const ScriptLine* line, int type) {
    const std::wstring_view text(ArgText(0), ArgLength(line, 0));
    ScriptVar* var = ArgVariable(0);
    ScriptVar* target = var ? var->Resolved() : nullptr;
    const bool cachedInt = target && target->Kind == KindNormal && (target->Attributes & FlagIntCached);
    const bool cachedFloat = target && target->Kind == KindNormal && (target->Attributes & FlagFloatCached);
    const bool locale = ThreadCaseSense() == CaseSenseLocale;
    switch (type) {
    case IsTypeInteger:
        // A cached float rules out integer even if the text would pass for one, and a cached
        // integer rules out float below, so a cached value is never both.
        return cachedInt || (!cachedFloat && ClassifyNumber(text, AllowNegative) == NumberInteger);
    case IsTypeFloat:
        return cachedFloat || (!cachedInt && ClassifyNumber(text, ScriptNumber) == NumberFloat);
    case IsTypeNumber:
        return cachedInt || cachedFloat || ClassifyNumber(text, ScriptNumber) != NotNumeric;
    case IsTypeTime: {
        // Narrows the text to a plain integer without a leading plus before it is parsed as a
        // timestamp. The parsed time itself is dropped; only its validity counts.
        if (text.empty() || text[0] == L'+' || ClassifyNumber(text, NumberPlain) != NumberInteger)
            return false;
        SYSTEMTIME time;
        return ParseTimestamp(text, time);
    }
    case IsTypeDigit:
        return EveryChar(text, [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; });
    case IsTypeXdigit: {
        std::wstring_view digits = text;
        // An optional 0x is cut off first, since x is no hex digit: "0x1F" is tested as "1F". A
        // bare "0x" leaves nothing to test and passes.
        if (digits.size() >= 2 && digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X')) digits.remove_prefix(2);
        return EveryChar(digits, IsHexDigit);
    }
    case IsTypeAlnum:
        return EveryChar(text, [locale](wchar_t ch) { return locale ? IsCharAlphaNumericW(ch) != 0 : iswalnum(ch) != 0; });
    case IsTypeAlpha:
        return EveryChar(text, [locale](wchar_t ch) { return locale ? IsCharAlphaW(ch) != 0 : iswalpha(ch) != 0; });
    case IsTypeUpper:
        return EveryChar(text, [locale](wchar_t ch) { return locale ? IsCharUpperW(ch) != 0 : iswupper(ch) != 0; });
    case IsTypeLower:
        return EveryChar(text, [locale](wchar_t ch) { return locale ? IsCharLowerW(ch) != 0 : iswlower(ch) != 0; });
    case IsTypeSpace:
        return EveryChar(text, [](wchar_t ch) { return iswspace(ch) != 0; });
    default:
        return false;
    }
}

// The expression IF: a lone variable by its number or text, anything else by the text test.
bool ExpressionIsTrue(const ScriptLine* line) {
    ScriptVar* var = ArgVariable(0);
    // When slot 0 has no variable, the argument itself may still be a single reference, whose
    // variable can then be judged by its number rather than by its text.
    if (!var && line->ArgCount) var = SoleReferenceVar(line->Args[0]);
    if (var) {
        ScriptVar* target = var->Resolved();
        if (target->Kind == KindNormal) {
            // An object is true whatever text or number the variable has. After that a number is
            // true unless zero, and other text is true unless empty.
            if (target->HeldObject()) return true;
            NumberClass kind = target->NumericKind();
            if (kind == NumberInteger) return target->ToInteger(false) != 0;
            if (kind == NumberFloat) return target->ToFloat(false) != 0.0;
            return target->ByteLength != 0;
        }
    }
    const std::wstring_view text(ArgText(0), ArgLength(line, 0));
    if (text.empty()) return false;
    // A shortcut by first character: the digits 1 to 9 and the letters sort above "0", so "5" and
    // "abc" are settled without parsing. Signs, a point, blanks and a leading zero go on, so "0.0"
    // is parsed and found false.
    if (text[0] > L'0') return true;
    if (text == L"0") return false;
    if (ClassifyNumber(text, ScriptNumber) == NotNumeric) return true;
    return TextToFloat(text) != 0.0;
}

// A plain path is looked up by its attributes, so a folder counts as well as a file. Only a
// pattern with * or ? needs a search, which succeeds on its first match, and that handle has to be
// closed.
bool PathExists(const wchar_t* pattern) {
    if (!*pattern) return false;
    if (!std::wcspbrk(pattern, L"*?")) return GetFileAttributesW(pattern) != INVALID_FILE_ATTRIBUTES;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// "in" and "contains": whether the value is one of the list's items (in) or inside one.
enum class ListMatch : uint8_t { Exact, Within };

bool InList(ScriptLine* line, ListMatch match) {
    const std::wstring_view list(ArgText(1), ArgLength(line, 1));
    const std::wstring_view value(ArgText(0), ArgLength(line, 0));
    return MatchListItem(list, value, ArgText(0), match == ListMatch::Exact);
}

// An unknown type makes both "is" and "is not" false.
CondResult IsType(ScriptLine* line, bool negate) {
    // The type word is parsed each time the line runs, as it may come from a variable.
    const int type = ParseIsType(std::wstring_view(ArgText(1), ArgLength(line, 1)));
    if (type == IsTypeInvalid) return CondResult::NotMet;
    return Condition(IsOfType(line, type) != negate);
}

bool Between(ScriptLine* line) {
    const Operand value = ReadOperand(line, 0), low = ReadOperand(line, 1), high = ReadOperand(line, 2);
    // One operand that is no number makes both comparisons textual. With 1, 9 and 10 all numeric,
    // 9 lies between; as text "9" would sort after "10".
    const bool numeric = value.Kind != NotNumeric && low.Kind != NotNumeric && high.Kind != NotNumeric;
    return Compare(low, value, numeric) <= 0 && Compare(value, high, numeric) <= 0;
}

// The order of the two operands, numerically when both are numbers.
int Order(ScriptLine* line) {
    const Operand value = ReadOperand(line, 0), other = ReadOperand(line, 1);
    // The sign is that of the first operand against the second, and the four ordering commands
    // below differ only in how they test it against zero.
    return Compare(value, other, value.Kind != NotNumeric && other.Kind != NotNumeric);
}

// = and <>: two clipboard images are equal when their bytes are.
bool Equal(ScriptLine* line) {
    const Operand value = ReadOperand(line, 0), other = ReadOperand(line, 1);
    bool equal;
    // Images have to be settled before Compare, which would treat the contents as text and stop at
    // the first zero character.
    if (BothClipImages(line, value, other, equal)) return equal;
    return Compare(value, other, value.Kind != NotNumeric && other.Kind != NotNumeric) == 0;
}

bool InString(ScriptLine* line) {
    const std::wstring_view haystack(ArgText(0), ArgLength(line, 0));
    const std::wstring_view needle(ArgText(1), ArgLength(line, 1));
    // The search yields a position, and 0 is a valid one, so the test is against npos.
    return FindTextCase(haystack, needle, ThreadCaseSense()) != std::wstring_view::npos;
}

}  // namespace

CondResult IfInCommand(ScriptLine* line) { return Condition(InList(line, ListMatch::Exact)); }
CondResult IfNotInCommand(ScriptLine* line) { return Condition(!InList(line, ListMatch::Exact)); }
CondResult IfContainsCommand(ScriptLine* line) { return Condition(InList(line, ListMatch::Within)); }
CondResult IfNotContainsCommand(ScriptLine* line) { return Condition(!InList(line, ListMatch::Within)); }
CondResult IfIsCommand(ScriptLine* line) { return IsType(line, false); }
CondResult IfIsNotCommand(ScriptLine* line) { return IsType(line, true); }
CondResult IfBetweenCommand(ScriptLine* line) { return Condition(Between(line)); }
CondResult IfNotBetweenCommand(ScriptLine* line) { return Condition(!Between(line)); }
CondResult IfExpressionCommand(ScriptLine* line) { return Condition(ExpressionIsTrue(line)); }
CondResult IfEqualCommand(ScriptLine* line) { return Condition(Equal(line)); }
CondResult IfNotEqualCommand(ScriptLine* line) { return Condition(!Equal(line)); }
CondResult IfGreaterCommand(ScriptLine* line) { return Condition(Order(line) > 0); }
CondResult IfGreaterOrEqualCommand(ScriptLine* line) { return Condition(Order(line) >= 0); }
CondResult IfLessCommand(ScriptLine* line) { return Condition(Order(line) < 0); }
CondResult IfLessOrEqualCommand(ScriptLine* line) { return Condition(Order(line) <= 0); }
CondResult IfInStringCommand(ScriptLine* line) { return Condition(InString(line)); }
CondResult IfNotInStringCommand(ScriptLine* line) { return Condition(!InString(line)); }
CondResult IfExistCommand(ScriptLine* line) { return Condition(PathExists(ArgText(0))); }
CondResult IfNotExistCommand(ScriptLine* line) { return Condition(!PathExists(ArgText(0))); }

CondResult IfMsgBoxCommand(ScriptLine* line) {
    // The answer is kept per thread, so this sees the last message box of the thread that runs the
    // line, not one answered in another.
    return Condition(CurrentThread().LastMsgBoxAnswer == ParseMsgBoxWord(std::wstring_view(ArgText(0), ArgLength(line, 0))));
}

// Transform: the arithmetic and bitwise sub-commands with their integer/float result
// rules, characters and codes, Abs as a text operation, HTML escaping, Deref and the
// code-page conversions.
#include "commands/transform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "values/number_text.h"

namespace {

// The kind goes in front of the value, so a single string comparison also tells an integer 4 from
// a float 4.000000 or the text 4.
std::wstring Show(const TransformValue& v) {
    switch (v.Kind) {
        case TransformValue::ValueKind::Empty:
            return L"empty";
        case TransformValue::ValueKind::Text:
            return L"text:" + v.Text;
        case TransformValue::ValueKind::Integer:
            return L"int:" + std::to_wstring(v.Integer);
        case TransformValue::ValueKind::Float: {
            wchar_t buffer[FloatTextBufferSize];
            FormatFloat(v.Float, DefaultFloatFormat, buffer, FloatTextBufferSize);
            return std::wstring(L"float:") + buffer;
        }
        case TransformValue::ValueKind::Bytes: {
            std::wstring hex = L"bytes:";
            for (unsigned char b : v.Bytes) {
                // The upper four bits come first, so the byte C3 shows as C3 in the order the
                // bytes are stored.
                hex += L"0123456789ABCDEF"[b >> 4];
                hex += L"0123456789ABCDEF"[b & 15];
            }
            return hex;
        }
    }
    // Reached only if Kind holds a value outside the cases above.
    return L"?";
}

// Even an unknown command or an impossible calculation must return Ok and report itself through
// the Empty kind. A test that expects a failure therefore has to call Transform directly.
std::wstring Apply(std::wstring_view command, std::wstring_view value1, std::wstring_view value2 = L"",
                 const DerefSyntax& syntax = DerefSyntax{}) {
    TransformValue out;
    out.Kind = TransformValue::ValueKind::Text;
    out.Text = L"stale";  // every result replaces what was there
    EXPECT_EQ(Transform(command, value1, value2, syntax, out), ExecResult::Ok);
    return Show(out);
}

// The operands are texts because the way a number is written matters: 2 and 2.0 can give different
// kinds of result. The expected string has the form that Show produces.
struct Case {
    const wchar_t *command, *value1, *value2, *expected;
};

// A failed row is recorded and the loop goes on, so one run reports every wrong row.
void RunCases(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c)
        EXPECT_EQ(Apply(c->command, c->value1, c->value2), c->expected)
            << c->command << L"(" << c->value1 << L", " << c->value2 << L")";
}

// A decimal point in either operand makes Mod and Pow return a float. Mod takes the sign of the
// first operand, so -7 and 3 give -1. Pow of two integers stays an integer unless the exponent is
// negative, as 2 to the -1 gives 0.500000. Operands outside a function's domain give the Empty
// kind.
TEST(Transform, arithmetic_results_follow_how_the_values_are_written) {
    // Round takes halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. Negative places round
    // to the left of the point, so 1250 with -2 is 12.5 hundreds and gives 1300. Positive places
    // give a float only for a value written as one; 5 with 2 stays the integer 5.
    const Case cases[] = {
        {L"Mod", L"7", L"3", L"int:1"},
        {L"Mod", L"-7", L"3", L"int:-1"},
        {L"Mod", L"7.5", L"2", L"float:1.500000"},
        {L"Mod", L"7", L"2.0", L"float:1.000000"},
        {L"Mod", L"7", L"0", L"empty"},
        {L"Mod", L"7", L"0.0", L"empty"},
        {L"Pow", L"-2", L"3", L"int:-8"},
        {L"Pow", L"-2", L"2", L"int:4"},
        {L"Pow", L"-2", L"0.5", L"empty"},
        {L"Pow", L"2", L"-1", L"float:0.500000"},
        {L"Pow", L"0", L"-1", L"empty"},
        {L"Pow", L"2", L"10", L"int:1024"},
        {L"Pow", L"2.0", L"3", L"float:8.000000"},
        {L"Pow", L"-2.0", L"3", L"float:-8.000000"},
        {L"Pow", L"10", L"15", L"int:1000000000000000"},
        {L"Round", L"2.5", L"", L"int:3"},
        {L"Round", L"-2.5", L"", L"int:-3"},
        {L"Round", L"3.14159", L"2", L"float:3.140000"},
        {L"Round", L"-1.25", L"1", L"float:-1.300000"},
        {L"Round", L"1234", L"-2", L"int:1200"},
        {L"Round", L"1250", L"-2", L"int:1300"},
        {L"Round", L"3.7", L"0", L"int:4"},
        {L"Round", L"5", L"2", L"int:5"},
        {L"Floor", L"-1.5", L"", L"int:-2"},
        {L"Floor", L"2", L"", L"int:2"},
        {L"Ceil", L"1.2", L"", L"int:2"},
        {L"Ceil", L"-0.5", L"", L"int:0"},
        {L"Ceil", L"-1.5", L"", L"int:-1"},
        {L"Exp", L"0", L"", L"float:1.000000"},
        {L"Sqrt", L"16", L"", L"float:4.000000"},
        {L"Sqrt", L"-1", L"", L"empty"},
        {L"Log", L"100", L"", L"float:2.000000"},
        {L"Log", L"-1", L"", L"empty"},
        {L"Ln", L"1", L"", L"float:0.000000"},
        {L"Ln", L"-0.5", L"", L"empty"},
        {L"Sin", L"0", L"", L"float:0.000000"},
        {L"Cos", L"0", L"", L"float:1.000000"},
        {L"Tan", L"0", L"", L"float:0.000000"},
        {L"ASin", L"1", L"", L"float:1.570796"},
        {L"ASin", L"1.01", L"", L"empty"},
        {L"ACos", L"1", L"", L"float:0.000000"},
        {L"ACos", L"-2", L"", L"empty"},
        {L"ATan", L"1", L"", L"float:0.785398"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// BitNot picks its width from the value. From 0 to 4294967295 it inverts 32 bits, so 0 gives
// 4294967295; outside that range it inverts all 64, so 4294967296 gives -4294967297 and -1 gives
// 0.
TEST(Transform, bitwise_operations_on_64_bit_integers) {
    // C++ leaves shifts by 64 or more undefined, and x64 processors use only the low six bits of
    // the count, which would turn 1 shifted by 64 into 1. Such counts need their own handling: a
    // left shift gives 0, and a right shift leaves only copies of the sign bit.
    const Case cases[] = {
        {L"BitAnd", L"12", L"10", L"int:8"},
        {L"BitOr", L"12", L"10", L"int:14"},
        {L"BitXOr", L"12", L"10", L"int:6"},
        {L"BitAnd", L"0xFF", L"0x0F", L"int:15"},
        {L"BitOr", L"-9223372036854775808", L"1", L"int:-9223372036854775807"},
        {L"BitNot", L"0", L"", L"int:4294967295"},
        {L"BitNot", L"-1", L"", L"int:0"},
        {L"BitNot", L"4294967295", L"", L"int:0"},
        {L"BitNot", L"4294967296", L"", L"int:-4294967297"},
        {L"BitShiftLeft", L"1", L"3", L"int:8"},
        {L"BitShiftLeft", L"1", L"63", L"int:-9223372036854775808"},
        {L"BitShiftLeft", L"1", L"64", L"int:0"},
        {L"BitShiftRight", L"16", L"2", L"int:4"},
        {L"BitShiftRight", L"-16", L"2", L"int:-4"},  // the sign bit is copied in
        {L"BitShiftRight", L"-1", L"70", L"int:-1"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// Chr makes one 16-bit character, so 70000 is out of range, and 0 gives nothing either. Asc looks
// at the first character only. Abs never reads a number: it drops leading blanks and one minus
// sign, so --5 keeps its second minus and abc is accepted.
TEST(Transform, characters_codes_and_abs) {
    const Case cases[] = {
        {L"Chr", L"65", L"", L"text:A"},
        {L"Chr", L"70000", L"", L"empty"},
        {L"Chr", L"0", L"", L"empty"},
        {L"Chr", L"0x41", L"", L"text:A"},
        {L"Asc", L"A", L"", L"int:65"},
        {L"Asc", L"\u00E9t\u00E9", L"", L"int:233"},
        {L"Asc", L"", L"", L"empty"},
        {L"Abs", L"-5", L"", L"text:5"},
        {L"Abs", L"5", L"", L"text:5"},
        {L"Abs", L" \t-abc", L"", L"text:abc"},
        {L"Abs", L"--5", L"", L"text:-5"},
        {L"Abs", L"x-", L"", L"text:x-"},
        {L"NoSuchThing", L"1", L"2", L"empty"},
        {L"bitand", L"3", L"5", L"int:1"},  // any case
        {L"ROUND", L"1.5", L"", L"int:2"},
    };
    RunCases(std::begin(cases), std::end(cases));
}

// The whole word has to match in any case. Bit is the beginning of several commands and still
// counts as unknown.
TEST(TransformCommandOf, knows_every_word_and_its_number) {
    EXPECT_EQ(TransformCommandOf(L"ToCodePage"), TransformToCodePage);
    EXPECT_EQ(TransformCommandOf(L"fromcodepage"), TransformFromCodePage);
    EXPECT_EQ(TransformCommandOf(L"HTML"), TransformHtml);
    EXPECT_EQ(TransformCommandOf(L"BitShiftRight"), TransformBitShiftRight);
    EXPECT_EQ(TransformCommandOf(L"Bit"), TransformUnknown);
    EXPECT_EQ(TransformCommandOf(L"Ascii"), TransformUnknown);
    EXPECT_EQ(TransformCommandOf(L""), TransformUnknown);
}

// The characters with a special meaning in HTML and the line feed are converted under every flag
// value, 0 included, and the line feed stays after its <br>. Flag 1 adds names and flag 2 adds
// decimal codes for other characters, such as 233 for U+00E9.
TEST(Transform, html_escapes_by_flags) {
    const std::wstring sample = L"<\n\u00E9";
    EXPECT_EQ(Apply(L"HTML", sample, L"1"), L"text:&lt;<br>\n&eacute;");
    EXPECT_EQ(Apply(L"HTML", sample, L""), L"text:&lt;<br>\n&eacute;");  // flags default to 1
    EXPECT_EQ(Apply(L"HTML", sample, L"2"), L"text:&lt;<br>\n&#233;");
    EXPECT_EQ(Apply(L"HTML", sample, L"0"), L"text:&lt;<br>\n\u00E9");
    EXPECT_EQ(Apply(L"HTML", L"\"&>'", L"1"), L"text:&quot;&amp;&gt;'");
    EXPECT_EQ(Apply(L"HTML", L"\u00A0\u00FF\u20AC\u2122\u0152", L"1"), L"text:&nbsp;&yuml;&euro;&trade;&OElig;");
    // Named where a name exists, numbered otherwise.
    EXPECT_EQ(Apply(L"HTML", L"\u00E9\u4E2D\u0080", L"3"), L"text:&eacute;&#20013;&#128;");
    // U+4E2D has no name, and without flag 2 there is no number to fall back on, so it passes
    // through unchanged.
    EXPECT_EQ(Apply(L"HTML", L"\u4E2D", L"1"), L"text:\u4E2D");
}

// The variable lookup stand-in for Deref.
struct Variables {
    std::map<std::wstring, std::wstring> values;
    // Names in the order they were looked up, which lets a test see where the expansion stopped.
    std::vector<std::wstring> asked;
};

// The value is appended to out, so text already there stays. An unset name succeeds and adds
// nothing, which is why %unset%. becomes a single dot. The name is recorded before the failure
// check, so a failing lookup is listed too.
ExecResult LookUp(std::wstring_view name, std::wstring& out, void* context) {
    auto& vars = *static_cast<Variables*>(context);
    vars.asked.emplace_back(name);
    if (name == L"bad") return ExecResult::Fail;
    auto it = vars.values.find(std::wstring(name));
    if (it != vars.values.end()) out += it->second;
    return ExecResult::Ok;
}

TEST(Transform, deref_expands_escapes_and_references) {
    Variables vars;
    vars.values[L"name"] = L"World";
    vars.values[L"x"] = L"%name%";  // inserted text is not expanded again
    DerefSyntax syntax;
    syntax.VariableText = LookUp;
    // LookUp casts this pointer back to Variables, so nothing else may be passed here with it.
    syntax.Context = &vars;
    // A pair of percent signs with nothing between them vanishes, but a single unpaired one stays
    // as text. The same goes for an escape character at the very end. An escape before a letter
    // without a special meaning yields just that letter.
    const struct {
        const wchar_t *text, *expected;
    } cases[] = {
        {L"Hello %name%!", L"text:Hello World!"},
        {L"%x%", L"text:%name%"},
        {L"%unset%.", L"text:."},
        {L"a`tb`nc", L"text:a\tb\nc"},
        {L"`a`b`f`r`v", L"text:\a\b\f\r\v"},
        {L"``", L"text:`"},
        {L"`%name`%", L"text:%name%"},
        {L"50%%", L"text:50"},
        {L"50%", L"text:50%"},
        {L"end`", L"text:end`"},
        {L"`q", L"text:q"},
    };
    for (const auto& c : cases) EXPECT_EQ(Apply(L"Deref", c.text, L"", syntax), c.expected) << c.text;

    // The rows above have filled the list, so it is emptied before the order is checked.
    vars.asked.clear();
    TransformValue out;
    // The failed lookup of bad ends the command at once; c is never asked for.
    EXPECT_EQ(Transform(L"Deref", L"%a% and %bad% and %c%", L"", syntax, out), ExecResult::Fail);
    EXPECT_EQ(vars.asked, (std::vector<std::wstring>{L"a", L"bad"}));

    // The copy keeps the lookup and its context and changes only the two special characters. The
    // backtick is then ordinary text, so `n at the end comes out as written.
    DerefSyntax other = syntax;
    other.EscapeChar = L'\\';
    other.DerefChar = L'$';
    EXPECT_EQ(Apply(L"Deref", L"\\t$name$ `n", L"", other), L"text:\tWorld `n");
}

TEST(Transform, code_pages_convert_to_bytes_and_back) {
    EXPECT_EQ(Apply(L"ToCodePage", L"65001", L"\u00E9A"), L"bytes:C3A941");
    EXPECT_EQ(Apply(L"ToCodePage", L"1252", L"\u20AC"), L"bytes:80");
    // An empty text converts to the Bytes kind with no bytes in it, whereas FromCodePage of an
    // empty value gives the Empty kind.
    EXPECT_EQ(Apply(L"ToCodePage", L"65001", L""), L"bytes:");
    // A variable holding bytes: two bytes to a character, ending at the first zero byte.
    const wchar_t utf8[] = {wchar_t(0xA9C3), wchar_t(0x0041), 0};
    // Low bytes come first in memory, so A9C3 and 0041 are the bytes C3 A9 41 00. The first three
    // decode to two characters and the zero ends the text.
    EXPECT_EQ(Apply(L"FromCodePage", L"65001", std::wstring_view(utf8, 2)), L"text:\u00E9A");
    // Here the bytes are 80 41 42 00, so two stored units give three characters.
    const wchar_t cp1252[] = {wchar_t(0x4180), wchar_t(0x0042), 0};
    EXPECT_EQ(Apply(L"FromCodePage", L"1252", std::wstring_view(cp1252, 2)), L"text:\u20ACAB");
    EXPECT_EQ(Apply(L"FromCodePage", L"1252", L""), L"empty");
}

}  // namespace

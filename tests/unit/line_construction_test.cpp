// Line construction: how logical lines become ScriptLines (command, arguments and their
// kinds, expressions, numeric literals, load values), the messages for bad lines, and
// the line list's bookkeeping (function bodies, labels, counts).
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/script_context.h"
#include "loader/line_data.h"
#include "loader/arg_refs.h"
#include "names/functions.h"
#include "names/labels.h"
#include "loader/line_construction.h"
#include "loader/line_list.h"
#include "loader/loader_targets.h"
#include "loader/reader.h"
#include "loader/reader_targets.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "support/line_dump.h"
#include "values/script_var.h"
#include "windows/window_groups.h"

// Filled by the test build of error reporting (tests/unit/error_report_capture.cpp).
std::vector<std::wstring>& CapturedErrorReports();

namespace {

// The dump without the line numbers (every line here is read at line 0).
std::wstring Lines() {
    // The multiline flag lets ^ match after each line break, so the number goes from every line of
    // the dump and not just from the first. "0: Return #102" becomes "Return #102", which lets the
    // tables below leave the position out.
    static const std::wregex number(L"^[0-9]+: ", std::regex::multiline);
    return std::regex_replace(DumpLines(), number, L"");
}

// "load-error: message [detail]" for a report before the line exists, "line-error: ..."
// for one attributed to a line (the fake reporter's token numbers mean nothing for real
// lines, so they are dropped).
std::wstring Reports() {
    static const std::wregex number(L"^(load-error|line-error) line [0-9]+: ");
    std::wstring out;
    for (const std::wstring& report : CapturedErrorReports()) {
        // The break goes between reports and not after the last one, so a single report compares
        // equal to a plain string, and an unexpected second report shows up as a mismatch.
        if (!out.empty()) out += L"\n";
        out += std::regex_replace(report, number, L"$1: ");
    }
    return out;
}

// The parser works on process-wide state: the script's line list, the lexical settings, the
// scopes, the variable settings, the flags and the captured reports. The fixture puts these back
// around each test, and its helpers turn one parse into a single string, so a test can compare the
// whole outcome at once.
class LineConstruction : public ::testing::Test {
protected:
    // Some tests also call this in the middle of their body to start again with an empty line list
    // and no reports. It puts the dialect back too, so a test that needs the legacy dialect must
    // switch it on again afterwards.
    void SetUp() override {
        ResetLexicalSettings(false);
        ResetScopes();
        ScriptContext& script = Script();
        // Both ends have to be dropped together, since lines are appended at LastLine while the
        // dump and the tests start from FirstLine.
        script.FirstLine = script.LastLine = nullptr;
        script.LineCount = 0;
        // With no pending line a report comes out as "load-error". A line left over from an
        // earlier parse would turn it into "line-error" and break the expected texts.
        script.PendingErrorLine = nullptr;
        script.ReadingLineNumber = 0;
        script.ReadingFileIndex = 0;
        script.LegacyDialect = false;
        // Parsing a SetFormat line changes these settings, so a fresh VarSettings keeps one test's
        // number formats out of the next.
        VarConfig() = VarSettings();
        Flags().PersistentFlag = false;
        // Reports are cleared last, so that anything reported during the resets above is dropped
        // as well and a test sees only what its own lines cause.
        CapturedErrorReports().clear();
    }
    // The absorber is static because the labels keep pointing at it after the test has ended. With
    // a local object they would point at memory that is gone as soon as this method returns.
    void TearDown() override {
        // Labels live as long as the process: none may wait for the next test's lines.
        static ScriptLine absorber;
        (void)PointWaitingLabels(&absorber);
        ResetScopes();
        // SetUp does this as well, but tests outside this fixture can run next in the same
        // process, and they should find no lines, no pending line and the normal dialect.
        Script().FirstLine = Script().LastLine = Script().PendingErrorLine = nullptr;
        Script().LegacyDialect = false;
        ResetLexicalSettings(false);
    }

    // With CmdNoCommand the parser works out the command from the text itself; another preset
    // fixes the command beforehand. Nothing is cleared here, so repeated calls in one test add
    // their lines to the same list and their reports to the same vector.
    static ExecResult Parse(const std::wstring& text, CommandId preset = CmdNoCommand) {
        return ParseLogicalLine(text.c_str(), text.size(), preset);
    }
    // Parses one line; returns the lines made, or the reports when it failed.
    static std::wstring Build(const std::wstring& text, CommandId preset = CmdNoCommand) {
        // The first word of the result keeps the outcomes apart. A failed parse gives "FAILED"
        // with its reports, so a table row that expects a dump shows the reason in its mismatch
        // and not just an empty list.
        if (Parse(text, preset) != ExecResult::Ok) return L"FAILED\n" + Reports();
        // A parse can return Ok and still have reported something. That must not pass unnoticed,
        // so it gives "REPORTED" in place of the dump.
        if (!CapturedErrorReports().empty()) return L"REPORTED\n" + Reports();
        return Lines();
    }
    // Parses a line that must fail; returns its reports. As when reading, the line starts
    // with no line to blame.
    static std::wstring Failure(const std::wstring& text) {
        // Clearing the pending line makes the prefix meaningful: "load-error" means that the parse
        // failed before it had made a line, "line-error" that a line existed by then. "Sleep"
        // alone gives the first, "SetFormat, Bogus, 1" the second.
        Script().PendingErrorLine = nullptr;
        // If the line is accepted after all, the result holds the lines that were built, so the
        // mismatch shows how the parser understood the text.
        if (Parse(text) == ExecResult::Ok) return L"ACCEPTED\n" + Lines();
        return Reports();
    }
};

// One source line with the dump it must give. A row may expect several lines, each ended by its
// own line break: "if (x > 5) {" makes the IF line and then a separate "{" line.
struct SplitCase {
    const wchar_t* Line;
    // The dump gives the command's name and number, then the load value if it is not zero, then
    // the arguments. "out" and "in" mark variables, "expr" marks an expression, "refs" counts the
    // names referred to and "int" shows a number converted at load time. For "x := f(a, b)" the
    // count is 3, for f, a and b; in "obj.a.method(1)" only obj counts.
    const wchar_t* Expected;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter, so a
// failing row is named by its source line and not by raw pointers or bytes. Each wide character is
// narrowed by itself, which is enough for the plain ASCII lines in the tables.
void PrintTo(const SplitCase& c, std::ostream* os) {
    std::wstring line = c.Line;
    *os << std::string(line.begin(), line.end());
}

// The base already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base. Each row runs as its own test with a fresh
// SetUp, so no row sees the lines of another.
class LineSplitting : public LineConstruction, public ::testing::WithParamInterface<SplitCase> {};

// The tables below share this body. Their rows often come in pairs that differ in one detail, and
// the difference is the rule: "x = 007" keeps only its text while "if x < 007" also gets int=7,
// and "x += 5, days" stays an add command while "x += 1, y += 2" becomes one expression.
TEST_P(LineSplitting, builds_the_expected_lines) {
    // The whole dump is compared, so a row also pins what must be absent. "MsgBox, abc, Title,
    // Text" has to stay a single text argument, because its first parameter is neither blank nor a
    // number, whereas "MsgBox, 4, Title, Do it, now" is split into three.
    EXPECT_EQ(Build(GetParam().Line), GetParam().Expected);
}

// ---- assignments and operator forms ----
INSTANTIATE_TEST_SUITE_P(Assignments, LineSplitting, ::testing::Values(
    SplitCase{L"x = Hello, world", L"= #1 | out x | text \"Hello, world\"\n"},
    SplitCase{L"x=Hello", L"= #1 | out x | text \"Hello\"\n"},
    SplitCase{L"x =", L"= #1 | out x\n"},
    SplitCase{L"x = 7", L"= #1 | out x | text \"7\" int=7\n"},
    SplitCase{L"x = 007", L"= #1 | out x | text \"007\"\n"},
    SplitCase{L"x = +7", L"= #1 | out x | text \"+7\"\n"},
    SplitCase{L"x = -7", L"= #1 | out x | text \"-7\" int=-7\n"},
    SplitCase{L"x = 1234567890123456789", L"= #1 | out x | text \"1234567890123456789\"\n"},
    SplitCase{L"x = 0x1F", L"= #1 | out x | text \"0x1F\"\n"},
    SplitCase{L"x = %y%z", L"= #1 | out x | text \"%y%z\" refs=1\n"},
    SplitCase{L"x = % y + 1", L":= #2 | out x | text expr \"y + 1\" refs=1\n"},
    SplitCase{L"x := a + b", L":= #2 | out x | text expr \"a + b\" refs=2\n"},
    SplitCase{L"x:=5", L":= #2 | out x | text \"5\" int=5\n"},
    SplitCase{L"x := y", L":= #2 | out x | text \"y\" refs=1\n"},
    SplitCase{L"x := \"a, b\"", L":= #2 | out x | text expr \"\"a, b\"\"\n"},
    SplitCase{L"x := f(a, b)", L":= #2 | out x | text expr \"f(a, b)\" refs=3\n"},
    SplitCase{L"x := 1, y := 2", L"(expression) #3 | text expr \"x := 1, y := 2\" refs=2\n"},
    SplitCase{L"MsgBox := 5", L":= #2 | out MsgBox | text \"5\" int=5\n"},
    SplitCase{L"x += 5", L"+= #4 | out x | text \"5\" int=5\n"},
    SplitCase{L"x += 5, days", L"+= #4 | out x | text \"5\" int=5 | text \"days\"\n"},
    SplitCase{L"x += 1, y += 2", L"(expression) #3 | text expr \"x += 1, y += 2\" refs=2\n"},
    SplitCase{L"x -= y * 2", L"-= #5 | out x | text expr \"y * 2\" refs=1\n"},
    SplitCase{L"x *= 3", L"*= #6 | out x | text \"3\" int=3\n"},
    SplitCase{L"x /= 4", L"/= #7 | out x | text \"4\" int=4\n"},
    SplitCase{L"x .= \"a\"", L"(expression) #3 | text expr \"x .= \"a\"\" refs=1\n"},
    SplitCase{L"x ^= 1", L"(expression) #3 | text expr \"x ^= 1\" refs=1\n"},
    SplitCase{L"x //= 2", L"(expression) #3 | text expr \"x //= 2\" refs=1\n"},
    SplitCase{L"x <<= 2", L"(expression) #3 | text expr \"x <<= 2\" refs=1\n"},
    SplitCase{L"x++", L"+= #4 | out x | text \"1\" int=1\n"},
    SplitCase{L"x--", L"-= #5 | out x | text \"1\" int=1\n"},
    SplitCase{L"++x", L"+= #4 | out x | text \"1\" int=1\n"},
    SplitCase{L"--x", L"-= #5 | out x | text \"1\" int=1\n"},
    SplitCase{L"++x.y", L"(expression) #3 | text expr \"++x.y\" refs=1\n"},
    SplitCase{L"x++ , y", L"(expression) #3 | text expr \"x++ , y\" refs=2\n"},
    SplitCase{L"x ? f() : g()", L"(expression) #3 | text expr \"x ? f() : g()\" refs=3\n"},
    SplitCase{L"obj.prop := 5", L"(expression) #3 | text expr \"obj.prop := 5\" refs=1\n"},
    SplitCase{L"obj.a.method(1)", L"(expression) #3 | text expr \"obj.a.method(1)\" refs=1\n"},
    SplitCase{L"obj.item[1] := 2", L"(expression) #3 | text expr \"obj.item[1] := 2\" refs=1\n"},
    SplitCase{L"f(x)", L"(expression) #3 | text expr \"f(x)\" refs=2\n"},
    SplitCase{L"arr[1] := 5", L"(expression) #3 | text expr \"arr[1] := 5\" refs=1\n"}));

// ---- the IF family ----
INSTANTIATE_TEST_SUITE_P(IfForms, LineSplitting, ::testing::Values(
    SplitCase{L"if x = 5", L"= #19 | in x | text \"5\" int=5\n"},
    SplitCase{L"if x=abc", L"= #19 | in x | text \"abc\"\n"},
    SplitCase{L"if x <> 5", L"<> #20 | in x | text \"5\" int=5\n"},
    SplitCase{L"if x != 5", L"<> #20 | in x | text \"5\" int=5\n"},
    SplitCase{L"if x > 5", L"> #21 | in x | text \"5\" int=5\n"},
    SplitCase{L"if x >= 5", L">= #22 | in x | text \"5\" int=5\n"},
    SplitCase{L"if x < 007", L"< #23 | in x | text \"007\" int=7\n"},
    SplitCase{L"if x <= -5", L"<= #24 | in x | text \"-5\" int=-5\n"},
    SplitCase{L"if x between 1 and 5", L"between #16 | in x | text \"1\" int=1 | text \"5\" int=5\n"},
    SplitCase{L"IF x NOT BETWEEN a AND b", L"not between #17 | in x | text \"a\" | text \"b\"\n"},
    SplitCase{L"if x in a,b,c", L"in #10 | in x | text \"a,b,c\"\n"},
    SplitCase{L"if x not in a,b", L"not in #11 | in x | text \"a,b\"\n"},
    SplitCase{L"if x contains abc", L"contains #12 | in x | text \"abc\"\n"},
    SplitCase{L"if x not contains abc", L"not contains #13 | in x | text \"abc\"\n"},
    SplitCase{L"if x is integer", L"is #14 | in x | text \"integer\"\n"},
    SplitCase{L"if x is not integer", L"is not #15 | in x | text \"integer\"\n"},
    SplitCase{L"if %x% = 5", L"= #19 | text \"%x%\" refs=1 | text \"5\" int=5\n"},
    SplitCase{L"if x = {", L"= #19 | in x | text \"{\"\n"},
    SplitCase{L"if (x > 5)", L"(if-expression) #18 | text expr \"(x > 5)\" refs=1\n"},
    SplitCase{L"if(x)", L"(if-expression) #18 | text expr \"(x)\" refs=1\n"},
    SplitCase{L"if (x > 5) {", L"(if-expression) #18 | text expr \"(x > 5)\" refs=1\n{ #108\n"},
    SplitCase{L"if not x", L"(if-expression) #18 | text expr \"not x\" refs=1\n"},
    SplitCase{L"if x", L"(if-expression) #18 | text \"x\" refs=1\n"},
    SplitCase{L"if x.y = 5", L"(if-expression) #18 | text expr \"x.y = 5\" refs=1\n"},
    SplitCase{L"if % x > 1", L"(if-expression) #18 | text expr \"x > 1\" refs=1\n"},
    SplitCase{L"if x inside", L"(if-expression) #18 | text expr \"x inside\" refs=2\n"}));

// ---- IF commands and their same-line actions ----
INSTANTIATE_TEST_SUITE_P(IfCommands, LineSplitting, ::testing::Values(
    SplitCase{L"IfWinExist, Untitled - Notepad", L"IfWinExist #25 | text \"Untitled - Notepad\"\n"},
    SplitCase{L"IfWinExist, A, , WinActivate", L"IfWinExist #25 | text \"A\" | text \"\"\nWinActivate #110\n"},
    SplitCase{L"IfWinActive, A, text, Exclude, More, Text",
              L"IfWinActive #27 | text \"A\" | text \"text\" | text \"Exclude\" | text \"More, Text\"\n"},
    SplitCase{L"IfWinNotActive, A, , , , Send, x",
              L"IfWinNotActive #28 | text \"A\" | text \"\" | text \"\" | text \"\"\nSend #65 | text \"x\"\n"},
    SplitCase{L"IfExist, C:\\file.txt, MsgBox, found it",
              L"IfExist #31 | text \"C:\\file.txt\"\nMsgBox #34 | text \"found it\"\n"},
    SplitCase{L"IfNotExist, C:\\a, b", L"IfNotExist #32 | text \"C:\\a, b\"\n"},
    SplitCase{L"IfInString, var, abc, Gosub, Label",
              L"IfInString #29 | in var | text \"abc\"\nGosub #96 | text \"Label\"\n"},
    SplitCase{L"IfNotInString, var, a`, b", L"IfNotInString #30 | in var | text \"a, b\"\n"},
    SplitCase{L"IfMsgBox, Yes, ExitApp", L"IfMsgBox #33 | text \"Yes\"\nExitApp #214\n"},
    SplitCase{L"IfEqual, x, 5, MsgBox, five",
              L"= #19 | in x | text \"5\" int=5\nMsgBox #34 | text \"five\"\n"},
    SplitCase{L"IfNotEqual, x, 5", L"<> #20 | in x | text \"5\" int=5\n"},
    SplitCase{L"IfGreaterOrEqual, x, a, b", L">= #22 | in x | text \"a, b\"\n"},
    SplitCase{L"IfExist, a, IfExist, b, MsgBox, c",
              L"IfExist #31 | text \"a\"\nIfExist #31 | text \"b\"\nMsgBox #34 | text \"c\"\n"},
    SplitCase{L"IfExist, a, MsgBox, x``ny", L"IfExist #31 | text \"a\"\nMsgBox #34 | text \"x`ny\"\n"}));

// ---- commands: MsgBox counting, numeric parameters, variables, literal marks ----
INSTANTIATE_TEST_SUITE_P(Commands, LineSplitting, ::testing::Values(
    SplitCase{L"MsgBox", L"MsgBox #34\n"},
    SplitCase{L"MsgBox Hello, world", L"MsgBox #34 | text \"Hello, world\"\n"},
    SplitCase{L"MsgBox, 4, Title, Do it, now", L"MsgBox #34 | text \"4\" | text \"Title\" | text \"Do it, now\"\n"},
    SplitCase{L"MsgBox, 4, Title, Text, 5", L"MsgBox #34 | text \"4\" | text \"Title\" | text \"Text\" | text \"5\"\n"},
    SplitCase{L"MsgBox, 4, Title, Text, %t%",
              L"MsgBox #34 | text \"4\" | text \"Title\" | text \"Text\" | text \"%t%\" refs=1\n"},
    SplitCase{L"MsgBox, abc, Title, Text", L"MsgBox #34 | text \"abc, Title, Text\"\n"},
    SplitCase{L"MsgBox, , Title, Text", L"MsgBox #34 | text \"\" | text \"Title\" | text \"Text\"\n"},
    SplitCase{L"MsgBox, 0, T, a, b, c", L"MsgBox #34 | text \"0\" | text \"T\" | text \"a, b, c\"\n"},
    SplitCase{L"MsgBox, 0, T, % \"a, b\", 5",
              L"MsgBox #34 | text \"0\" | text \"T\" | text expr \"\"a, b\"\" | text \"5\"\n"},
    SplitCase{L"MsgBox, 0, T, a`, b, 5", L"MsgBox #34 | text \"0\" | text \"T\" | text \"a, b\" | text \"5\"\n"},
    SplitCase{L"MsgBox, a`tb`nc`qd", L"MsgBox #34 | text \"a\\tb\\nc" L"qd\"\n"},
    SplitCase{L"MsgBox, 100`% sure", L"MsgBox #34 | text \"100% sure\"\n"},
    SplitCase{L"MsgBox, `% x", L"MsgBox #34 | text \"% x\"\n"},
    SplitCase{L"MsgBox, % x", L"MsgBox #34 | text \"x\" refs=1\n"},
    SplitCase{L"MsgBox,, T, %a%b%c%", L"MsgBox #34 | text \"\" | text \"T\" | text \"%a%b%c%\" refs=2\n"},
    SplitCase{L"Send, a`,b", L"Send #65 | text \"a,b\"\n"},
    SplitCase{L"Send {Enter}", L"Send #65 | text \"{Enter}\"\n"},
    SplitCase{L"Sleep, 100", L"Sleep #93 | text \"100\"\n"},
    SplitCase{L"Sleep 100", L"Sleep #93 | text \"100\"\n"},
    SplitCase{L"Sleep, delay", L"Sleep #93 | text \"delay\" refs=1\n"},
    SplitCase{L"Sleep, %delay%", L"Sleep #93 | text \"%delay%\" refs=1\n"},
    SplitCase{L"Sleep, -%delay%", L"Sleep #93 | text \"-%delay%\" refs=1\n"},
    SplitCase{L"Sleep, delay * 2", L"Sleep #93 | text expr \"delay * 2\" refs=1\n"},
    SplitCase{L"Sleep, %a%%b%", L"Sleep #93 | in \"%a%%b%\" refs=2\n"},
    SplitCase{L"Return", L"Return #102\n"},
    SplitCase{L"Return x + 1", L"Return #102 | text expr \"x + 1\" refs=1\n"},
    SplitCase{L"StringLeft, out, in, 3", L"StringLeft #44 | out out | in in | text \"3\"\n"},
    SplitCase{L"StringLen, len, %name%", L"StringLen #51 | out len | text \"%name%\" refs=1\n"},
    SplitCase{L"StringLen, %name%, x", L"StringLen #51 | text \"%name%\" refs=1 | in x\n"},
    SplitCase{L"StringSplit, arr, text, `,",
              L"StringSplit #54 load=var:arr0 | text \"arr\" | in text | text \",\"\n"},
    SplitCase{L"StringSplit, %name%, text", L"StringSplit #54 | text \"%name%\" refs=1 | in text\n"},
    SplitCase{L"SplitPath, path, name, dir", L"SplitPath #55 | in path | out name | out dir\n"},
    SplitCase{L"InputBox, out, Title, Prompt, , 200",
              L"InputBox #35 | out out | text \"Title\" | text \"Prompt\" | text \"\" | text \"200\"\n"},
    SplitCase{L"FileAppend, Line`n, file.txt", L"FileAppend #154 | text \"Line\\n\" | text \"file.txt\"\n"},
    SplitCase{L"WinMove, 10, 20", L"WinMove #125 | text \"10\" | text \"20\"\n"},
    SplitCase{L"WinMove, x + 1, 20", L"WinMove #125 | text expr \"x + 1\" refs=1 | text \"20\"\n"},
    SplitCase{L"WinMove, Title, , x + 1, 20, Default",
              L"WinMove #125 | text \"Title\" | text \"\" | text expr \"x + 1\" refs=1 | text \"20\" | text \"Default\"\n"},
    SplitCase{L"SendMessage, 0x10, 0, 0, , Title",
              L"SendMessage #137 | text \"0x10\" | text \"0\" | text \"0\" | text \"\" | text \"Title\"\n"},
    SplitCase{L"ToolTip, Text, f(1, 2), 3",
              L"ToolTip #40 | text \"Text\" | text expr \"f(1, 2)\" refs=1 | text \"3\"\n"},
    SplitCase{L"SplashTextOn, , , Text, a, b", L"SplashTextOn #36 | text \"\" | text \"\" | text \"Text\" | text \"a, b\"\n"},
    SplitCase{L"Click", L"Click #84\n"},
    SplitCase{L"Reload now", L"Reload #209\n"},
    SplitCase{L"Gosub, Label", L"Gosub #96 | text \"Label\"\n"},
    SplitCase{L"Run, notepad.exe, , , pid", L"Run #61 | text \"notepad.exe\" | text \"\" | text \"\" | out pid\n"}));

// ---- Transform's sub-commands decide whether its values are expressions ----
INSTANTIATE_TEST_SUITE_P(Transform, LineSplitting, ::testing::Values(
    SplitCase{L"Transform, out, Pow, x + 1, 2",
              L"Transform #43 | out out | text \"Pow\" | text expr \"x + 1\" refs=1 | text \"2\"\n"},
    SplitCase{L"Transform, out, Mod, f(\"a,b\"), 3",
              L"Transform #43 | out out | text \"Mod\" | text expr \"f(\"a,b\")\" refs=1 | text \"3\"\n"},
    SplitCase{L"Transform, out, Chr, %code%", L"Transform #43 | out out | text \"Chr\" | text \"%code%\" refs=1\n"},
    SplitCase{L"Transform, out, Deref, \"a,b\"",
              L"Transform #43 | out out | text \"Deref\" | text \"\"a\" | text \"b\"\"\n"},
    SplitCase{L"Transform, out, HTML, x + 1", L"Transform #43 | out out | text \"HTML\" | text \"x + 1\"\n"},
    SplitCase{L"Transform, out, Unknown, x + 1", L"Transform #43 | out out | text \"Unknown\" | text \"x + 1\"\n"}));

// ---- loops ----
INSTANTIATE_TEST_SUITE_P(Loops, LineSplitting, ::testing::Values(
    SplitCase{L"Loop", L"Loop #104 load=2\n"},
    SplitCase{L"Loop, 5", L"Loop #104 load=2 | text \"5\"\n"},
    SplitCase{L"Loop, 0x10", L"Loop #104 load=2 | text \"0x10\"\n"},
    SplitCase{L"Loop, -5", L"Loop #104 load=3 | text \"-5\"\n"},
    SplitCase{L"Loop, %n%", L"Loop #104 load=1 | text \"%n%\" refs=1\n"},
    SplitCase{L"Loop, % n", L"Loop #104 load=1 | text \"n\" refs=1\n"},
    SplitCase{L"Loop, C:\\*.txt", L"Loop #104 load=3 | text \"C:\\*.txt\"\n"},
    SplitCase{L"Loop, C:\\*.txt, 1, 1", L"Loop #104 load=3 | text \"C:\\*.txt\" | text \"1\" | text \"1\"\n"},
    SplitCase{L"Loop, C:\\*.txt, , 1", L"Loop #104 load=3 | text \"C:\\*.txt\" | text \"\" | text \"1\"\n"},
    SplitCase{L"Loop, HKLM", L"Loop #104 load=4 | text \"HKLM\"\n"},
    SplitCase{L"Loop, HKEY_CURRENT_USER, Software, 0x2, 1",
              L"Loop #104 load=4 | text \"HKEY_CURRENT_USER\" | text \"Software\" | text \"0x2\" | text \"1\"\n"},
    SplitCase{L"Loop, \\\\pc:hkcu, Software", L"Loop #104 load=4 | text \"\\\\pc:hkcu\" | text \"Software\"\n"},
    SplitCase{L"Loop, Read, in.txt, out.txt", L"Loop #104 load=5 | text \"Read\" | text \"in.txt\" | text \"out.txt\"\n"},
    SplitCase{L"Loop, Parse, var, `,", L"Loop #104 load=6 | text \"Parse\" | in var | text \",\"\n"},
    SplitCase{L"Loop, %kind%, var", L"Loop #104 load=1 | text \"%kind%\" refs=1 | text \"var\"\n"},
    SplitCase{L"Loop, 5 {", L"Loop #104 load=2 | text \"5\"\n{ #108\n"},
    SplitCase{L"Loop {", L"Loop #104 load=2\n{ #108\n"},
    SplitCase{L"Loop{", L"Loop #104 load=2\n{ #108\n"},
    SplitCase{L"While x < 5", L"While #105 load=7 | text expr \"x < 5\" refs=1\n"},
    SplitCase{L"While x {", L"While #105 load=7 | text expr \"x\" refs=1\n{ #108\n"},
    SplitCase{L"While, 1", L"While #105 load=7 | text \"1\"\n"}));

// ---- the ancestor dialect's commands ----
INSTANTIATE_TEST_SUITE_P(LegacyCommands, LineSplitting, ::testing::Values(
    SplitCase{L"SetEnv, x, abc", L"= #1 | out x | text \"abc\"\n"},
    SplitCase{L"EnvAdd, x, 5, days", L"+= #4 | out x | text \"5\" int=5 | text \"days\"\n"},
    SplitCase{L"EnvSub, x, y", L"-= #5 | out x | text \"y\" refs=1\n"},
    SplitCase{L"EnvMult, x, 2", L"*= #6 | out x | text \"2\" int=2\n"},
    SplitCase{L"EnvDiv, x, 2", L"/= #7 | out x | text \"2\" int=2\n"},
    SplitCase{L"IfLess, x, 3", L"< #23 | in x | text \"3\" int=3\n"},
    SplitCase{L"LeftClick, 10, 20", L"MouseClick #86 | text \"\" | text \"10\" | text \"20\"\n"},
    SplitCase{L"RightClick, 10, 20", L"MouseClick #86 | text \"Right\" | text \"10\" | text \"20\"\n"},
    SplitCase{L"LeftClickDrag, 1, 2, 3, 4",
              L"MouseClickDrag #87 | text \"Left\" | text \"1\" | text \"2\" | text \"3\" | text \"4\"\n"},
    SplitCase{L"RightClickDrag, 1, 2, 3, 4",
              L"MouseClickDrag #87 | text \"Right\" | text \"1\" | text \"2\" | text \"3\" | text \"4\"\n"},
    SplitCase{L"HidePelornWin, on", L"Menu #210 | text \"Tray\" | text \"NoIcon\"\n"},
    SplitCase{L"HidePelornWin, Off", L"Menu #210 | text \"Tray\" | text \"Icon\"\n"},
    SplitCase{L"Repeat, 3", L"Repeat #8 load=2 | text \"3\"\n{ #108\n"},
    SplitCase{L"Repeat", L"Repeat #8 load=2\n{ #108\n"},
    SplitCase{L"EndRepeat", L"} #109\n"},
    SplitCase{L"WinGetActiveTitle, t", L"WinGetTitle #130 | out t | text \"A\"\n"},
    SplitCase{L"WinGetActiveStats, t, w, h, x, y",
              L"WinGetTitle #130 | out t | text \"A\"\nWinGetPos #133 | out x | out y | out w | out h | text \"A\"\n"}));

// ---- groups, SetFormat, Gui and the function-call preset ----
INSTANTIATE_TEST_SUITE_P(LoadTimeWork, LineSplitting, ::testing::Values(
    SplitCase{L"GroupAdd, grp, zrb_class Notepad", L"GroupAdd #141 load=group:grp | text \"grp\" | text \"zrb_class Notepad\"\n"},
    SplitCase{L"GroupActivate, Other, r", L"GroupActivate #142 load=group:Other | text \"Other\" | text \"r\"\n"},
    SplitCase{L"GroupClose, g2, A", L"GroupClose #144 load=group:g2 | text \"g2\" | text \"A\"\n"},
    SplitCase{L"GroupDeactivate, %g%", L"GroupDeactivate #143 | text \"%g%\" refs=1\n"},
    SplitCase{L"SetFormat, Float, 0.3e", L"SetFormat #191 | text \"Float\" | text \"0.3e\"\n"},
    SplitCase{L"SetFormat, IntegerFast, H", L"SetFormat #191 | text \"IntegerFast\" | text \"H\"\n"}));

// With the command preset, the first word is not looked up as a command and the comma splits
// nothing: the text stays one expression argument. Its single reference is the called name, since
// the quoted string holds none.
TEST_F(LineConstruction, preset_expression_line_keeps_the_whole_text) {
    EXPECT_EQ(Build(L"MsgBox(\"a, b\")", CmdExpressionLine), L"(expression) #3 | text expr \"MsgBox(\"a, b\")\" refs=1\n");
}

// Group names are matched without regard to case. The second line must find the record made by the
// first one and not add its own.
TEST_F(LineConstruction, a_group_named_twice_is_one_record) {
    ASSERT_EQ(Parse(L"GroupAdd, Same, a"), ExecResult::Ok);
    ASSERT_EQ(Parse(L"GroupActivate, SAME"), ExecResult::Ok);
    const ScriptLine* first = Script().FirstLine;
    const ScriptLine* second = first->Successor;
    // This has to be checked as well as the equality below, because two lines without a group
    // would both hold 0 and compare equal.
    EXPECT_NE(first->LoadValue, 0u);
    EXPECT_EQ(first->LoadValue, second->LoadValue);
    // A third spelling is looked up by name and length, which ties the load value to the record
    // that the group list itself gives out.
    EXPECT_EQ(LineWindowGroup(*first), FindWindowGroup(L"same", 4));
}

// The flags are set while the line is being parsed, before anything runs. The plain Float and
// Integer forms switch on their own flag and the Fast forms leave both off. With %kind% the
// sub-command is unknown at load time, so both flags go on.
TEST_F(LineConstruction, set_format_sets_the_eager_text_flags) {
    struct Case { const wchar_t* Line; bool Integer; bool Float; };
    const Case cases[] = {
        {L"SetFormat, Float, 0.2", false, true},   {L"SetFormat, FloatFast, 0.2", false, false},
        {L"SetFormat, Integer, H", true, false},   {L"SetFormat, integerfast, d", false, false},
        {L"SetFormat, %kind%, 0.2", true, true},
    };
    for (const Case& c : cases) {
        // Each row starts from default settings. Without this, the Float flag set by the first row
        // would still be on in the second, which expects it off.
        VarConfig() = VarSettings();
        ASSERT_EQ(Parse(c.Line), ExecResult::Ok) << Reports();
        // The pointer pair builds a narrow copy of the line for the failure message, so that it
        // can be written to the stream along with the rest.
        EXPECT_EQ(VarConfig().EagerIntegerText, c.Integer) << std::string(c.Line, c.Line + wcslen(c.Line));
        EXPECT_EQ(VarConfig().EagerFloatText, c.Float) << std::string(c.Line, c.Line + wcslen(c.Line));
    }
}

// SetUp has cleared the flag, so finding it set shows that parsing alone did it; the Gui line is
// never run here.
TEST_F(LineConstruction, gui_makes_the_script_persistent) {
    ASSERT_EQ(Parse(L"Gui, Add, Text, , Hello"), ExecResult::Ok);
    EXPECT_TRUE(Flags().PersistentFlag);
}

// Text beyond a command's last parameter stays part of that parameter, so a lower limit shows as
// commas kept in the text. WinActivate takes two parameters here, which makes the second one "b,
// c, d".
TEST_F(LineConstruction, legacy_dialect_uses_the_legacy_argument_limits) {
    Script().LegacyDialect = true;
    EXPECT_EQ(Build(L"WinActivate, a, b, c, d"), L"WinActivate #110 | text \"a\" | text \"b, c, d\"\n");
    // The first line would otherwise still be in the list and appear in the second dump. This call
    // also ends the legacy dialect, which is why it is switched on again next.
    SetUp();
    Script().LegacyDialect = true;
    // In the normal dialect a number at the end becomes a fourth parameter, as the row "MsgBox, 4,
    // Title, Text, 5" shows. Here the limit is three, so ", 5" stays in the text.
    EXPECT_EQ(Build(L"MsgBox, 0, T, Text, 5"), L"MsgBox #34 | text \"0\" | text \"T\" | text \"Text, 5\"\n");
}

// One line tries the three characters together: "|" splits, "\|" gives a literal bar, and $x$ is a
// variable reference. The comma has lost its meaning and stays in the text, so the last argument
// is "a|b, $x$" with one reference.
TEST_F(LineConstruction, changed_delimiter_escape_and_deref_characters_are_honoured) {
    // This is a reference to the settings that the parser itself reads, so the assignments take
    // effect at once and last until TearDown resets them.
    LexicalSettings& lex = Lexical();
    lex.Delimiter = L'|';
    lex.EscapeChar = L'\\';
    lex.DerefChar = L'$';
    EXPECT_EQ(Build(L"MsgBox| 0| T| a\\|b, $x$"), L"MsgBox #34 | text \"0\" | text \"T\" | text \"a|b, $x$\" refs=1\n");
}

// ---- messages ----

struct FailureCase {
    const wchar_t* Line;
    // The prefix is part of the expectation, since it tells how far the parse got. The brackets
    // hold the detail: often the whole source line, in other cases just the bad value, as in
    // "[Bogus]". Some messages have no detail.
    const wchar_t* Expected;
};

// The same helper as for SplitCase is needed again, because GoogleTest picks the overload by the
// exact parameter type.
void PrintTo(const FailureCase& c, std::ostream* os) {
    std::wstring line = c.Line;
    *os << std::string(line.begin(), line.end());
}

// A separate fixture class is needed because a parameterised test gets the parameter type of its
// class, and the rows here are FailureCase values.
class BadLines : public LineConstruction, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(BadLines, are_reported) {
    // The joined reports are compared in full, so a bad line must give exactly one message; a
    // second one would be appended after a line break.
    EXPECT_EQ(Failure(GetParam().Line), GetParam().Expected);
}

// The rows cover both stages. Counting parameters comes before the line is made, so "Sleep" gives
// a load-error, while checks on values, as in "Loop, *.txt, 5", blame the finished line. The stage
// can differ between close relatives: "x +=" fails at the count, "x -=" only afterwards. In "While
// {" the brace does not count as the condition, so parameter 1 is missing.
INSTANTIATE_TEST_SUITE_P(Messages, BadLines, ::testing::Values(
    FailureCase{L"foo bar", L"load-error: This line does not contain a recognized action. [foo bar]"},
    FailureCase{L"else x", L"load-error: This line does not contain a recognized action. [else x]"},
    FailureCase{L"foo bar::baz", L"load-error: Invalid hotkey. [foo bar::baz]"},
    FailureCase{L"if x between 1 5", L"load-error: BETWEEN requires the word AND. [if x between 1 5]"},
    FailureCase{L"if x between 1 and", L"load-error: BETWEEN requires the word AND. [if x between 1 and]"},
    FailureCase{L"Sleep", L"load-error: \"Sleep\" requires at least 1 parameter. [Sleep]"},
    FailureCase{L"StringLeft, out", L"load-error: \"StringLeft\" requires at least 3 parameters. [StringLeft, out]"},
    FailureCase{L"x +=", L"load-error: \"+=\" requires at least 2 parameters. [x +=]"},
    FailureCase{L"StringLeft, out, , 3",
                L"load-error: \"StringLeft\" requires that parameter #2 be non-blank. [StringLeft, out, , 3]"},
    FailureCase{L"LeftClick, 10", L"load-error: \"LeftClick\" requires at least 2 parameters. [LeftClick, 10]"},
    FailureCase{L"if", L"load-error: \"If\" requires at least 1 parameter. [if]"},
    FailureCase{L"While {", L"load-error: Parameter #1 required [While {]"},
    FailureCase{L"x -=", L"line-error: Parameter #2 required"},
    FailureCase{L"SetFormat, Bogus, 1", L"line-error: Parameter #1 invalid [Bogus]"},
    FailureCase{L"SetFormat, Float, abc", L"line-error: Parameter #2 invalid [abc]"},
    FailureCase{L"SetFormat, Float, 123456789012345678901234567890",
                L"line-error: Parameter #2 invalid [123456789012345678901234567890]"},
    FailureCase{L"SetFormat, Integer, x", L"line-error: Parameter #2 invalid [x]"},
    FailureCase{L"GroupActivate, g, X", L"line-error: Parameter #2 invalid [X]"},
    FailureCase{L"GroupDeactivate, g, A", L"line-error: Parameter #2 invalid [A]"},
    FailureCase{L"GroupAdd, my-group, x", L"line-error: Illegal group name. [my-group]"},
    FailureCase{L"Loop, *.txt, 5", L"line-error: Parameter #2 invalid [5]"},
    FailureCase{L"Loop, *.txt, 1, 2", L"line-error: Parameter #3 invalid [2]"},
    FailureCase{L"Loop, HKLM, key, 9", L"line-error: Parameter #3 invalid [9]"},
    FailureCase{L"Loop, HKCU, key, 1, 5", L"line-error: Parameter #4 invalid [5]"},
    FailureCase{L"ClipboardAll = x", L"load-error: Not allowed as an output variable. [ClipboardAll]"},
    FailureCase{L"StringLen, bad-name, x",
                L"load-error: The following variable name contains an illegal character:\n\"bad-name\""},
    FailureCase{L"MsgBox, %x", L"load-error: This parameter contains a variable name missing its ending percent sign. [%x]"}));

// Both sides of the limit are tried: a first word of 254 characters is refused and one of 253 is
// accepted as a variable name in the same kind of assignment.
TEST_F(LineConstruction, first_word_longer_than_253_characters_is_no_action) {
    const std::wstring word(254, L'a');
    EXPECT_EQ(Failure(word + L" := 1"),
              L"load-error: This line does not contain a recognized action. [" + word + L" := 1]");
    // The first half has left a report behind. Starting afresh means that the message printed if
    // the second parse fails holds only its own reports.
    SetUp();
    const std::wstring fits(253, L'a');
    EXPECT_EQ(Parse(fits + L" := 1"), ExecResult::Ok) << Reports();
}

// The prefix is "line-error" because the GroupAdd line has already been made when its group name
// is checked. The detail repeats the name in full, all 254 characters.
TEST_F(LineConstruction, group_name_too_long) {
    const std::wstring name(254, L'g');
    EXPECT_EQ(Failure(L"GroupAdd, " + name + L", x"), L"line-error: Group name too long. [" + name + L"]");
}

// By the time StringLeft is read, the IfExist line has been built and is the pending error line,
// so the report is attributed to it. The same StringLeft text on a line of its own gives a
// load-error in the table above. The detail holds just the action and not the IfExist part.
TEST_F(LineConstruction, errors_of_a_same_line_action_are_blamed_on_the_line_before_it) {
    EXPECT_EQ(Failure(L"IfExist, file, StringLeft, out"),
              L"line-error: \"StringLeft\" requires at least 3 parameters. [StringLeft, out]");
}

// ---- labels ----

TEST_F(LineConstruction, waiting_labels_point_at_the_next_line) {
    // Two labels in a row have no line between them, so both wait and both must be given the same
    // line later.
    ASSERT_EQ(CreateLabel(L"First", 5, false), ExecResult::Ok);
    ASSERT_EQ(CreateLabel(L"Second", 6, false), ExecResult::Ok);
    ASSERT_EQ(AppendLine(CmdReturn, nullptr, 255, nullptr), ExecResult::Ok);  // labels must not point at it
    // This is the first line added in the way that takes up waiting labels, so both labels must
    // end here and not at the Return before it.
    ASSERT_EQ(Parse(L"MsgBox, hi"), ExecResult::Ok);
    const ScriptLine* msgBox = Script().LastLine;
    EXPECT_EQ(LookupLabel(L"First")->Line, msgBox);
    EXPECT_EQ(LookupLabel(L"Second")->Line, msgBox);
    // A label is given its line once. Another line must not move it, or a jump to Second would
    // skip the MsgBox.
    ASSERT_EQ(Parse(L"Sleep, 1"), ExecResult::Ok);
    EXPECT_EQ(LookupLabel(L"Second")->Line, msgBox);
}

// The check is made when a line would take up a waiting label. A refused line does not use the
// label up: it is still waiting after the ELSE has failed, and that is what makes the later end of
// block fail too.
TEST_F(LineConstruction, a_label_must_not_point_to_else_or_block_end) {
    ASSERT_EQ(CreateLabel(L"BeforeElse", 10, false), ExecResult::Ok);
    EXPECT_EQ(AppendFixedLine(CmdElse), ExecResult::Fail);
    EXPECT_EQ(Reports(), L"line-error: A label must not point to an ELSE.");
    // Without this the second comparison would also find the ELSE message, as reports add up
    // within a test.
    CapturedErrorReports().clear();
    ASSERT_EQ(AppendFixedLine(CmdBlockEnd, false), ExecResult::Ok);  // without labels nothing is checked
    // EndRepeat is turned into an end of block line. It goes through the normal path, which does
    // look at waiting labels, so the label created at the start is caught here.
    EXPECT_EQ(Parse(L"EndRepeat"), ExecResult::Fail);
    EXPECT_EQ(Reports(), L"line-error: A label must not point to the end of a block. For loops, use Continue vs. Goto.");
}

TEST_F(LineConstruction, a_label_must_not_point_to_a_function) {
    ASSERT_EQ(CreateLabel(L"BeforeFunc", 10, false), ExecResult::Ok);
    const std::wstring header = L"Func()";
    // The header alone is accepted although a label is waiting, because it makes no line. The
    // error can only come with the opening brace, the first line that the label could point to.
    ASSERT_EQ(StartFunctionDefinition(header.c_str(), header.size()), ExecResult::Ok) << Reports();
    EXPECT_EQ(AppendFixedLine(CmdBlockBegin), ExecResult::Fail);
    EXPECT_EQ(Reports(), L"line-error: A label must not point to a function.");
}

// ---- function bodies ----

TEST_F(LineConstruction, function_body_first_line_depth_and_end) {
    const std::wstring header = L"Add(a, b)";
    ASSERT_EQ(StartFunctionDefinition(header.c_str(), header.size()), ExecResult::Ok) << Reports();
    // The pointer is taken now because the definition is closed by the last brace, while the
    // function itself is still examined after that.
    ScriptFunc* func = CurrentDefinition().Func;
    ASSERT_NE(func, nullptr);
    ASSERT_EQ(AppendFixedLine(CmdBlockBegin), ExecResult::Ok);
    ScriptLine* open = Script().LastLine;
    // A load value of 1 marks the braces that belong to the function itself. Braces of inner
    // blocks carry 0, so the two kinds can be told apart in the list.
    EXPECT_EQ(open->LoadValue, 1u);
    // The opening brace does not count as the body's first line. This flag stays set until a line
    // that does count arrives.
    EXPECT_TRUE(CurrentDefinition().BodyLinePending);
    // One source line makes two script lines here, the IF and its brace. The brace also raises the
    // block depth from 1 to 2.
    ASSERT_EQ(Parse(L"if (a > b) {"), ExecResult::Ok) << Reports();
    // The successor of the opening brace is the IF. LastLine would be wrong here, since it is
    // already the brace after the IF.
    ScriptLine* first = open->Successor;
    EXPECT_EQ(func->FirstLine(), first);
    EXPECT_EQ(func->ScopeMode, ScopeAssumeLocal);
    EXPECT_EQ(CurrentDefinition().BlockDepth, 2);
    ASSERT_EQ(Parse(L"return a"), ExecResult::Ok);
    ASSERT_EQ(AppendFixedLine(CmdBlockEnd), ExecResult::Ok);
    EXPECT_EQ(Script().LastLine->LoadValue, 0u);  // closes the IF's block only
    // The depth is what decides: the brace just added only brings it from 2 back to 1, so the
    // definition must still be open.
    EXPECT_TRUE(InFunctionDefinition());
    ASSERT_EQ(Parse(L"return a + b"), ExecResult::Ok);
    ASSERT_EQ(AppendFixedLine(CmdBlockEnd), ExecResult::Ok);
    EXPECT_EQ(Script().LastLine->LoadValue, 1u);
    // The second closing brace brings the depth to 0 and ends the definition, so lines after it
    // belong to the script again.
    EXPECT_FALSE(InFunctionDefinition());
    // Parameters are locals of the function.
    const ScriptLine* ret = Script().LastLine->Predecessor;
    // The line before the last brace should be "return a + b". Checking the command first gives a
    // clear failure if the list is not in the expected order, before its argument is used.
    ASSERT_EQ(ret->Command, CmdReturn);
    const ArgRef* refs = ArgRefs(ret->Args[0]);
    ASSERT_NE(refs, nullptr);
    // Target is cast because a reference can also lead to a function and not just to a variable.
    // The first name in "a + b" is the parameter a, so the variable type is right here.
    EXPECT_TRUE(static_cast<ScriptVar*>(refs[0].Target)->IsLocal);
    EXPECT_EQ(Reports(), L"");
}

TEST_F(LineConstruction, declarations_inside_functions_go_to_the_scope_rules) {
    const std::wstring header = L"F()";
    ASSERT_EQ(StartFunctionDefinition(header.c_str(), header.size()), ExecResult::Ok);
    ScriptFunc* func = CurrentDefinition().Func;
    ASSERT_EQ(AppendFixedLine(CmdBlockBegin), ExecResult::Ok);
    // The count is taken after the opening brace, so the next check measures only what the
    // declaration adds.
    const uint32_t before = Script().LineCount;
    ASSERT_EQ(Parse(L"Global g"), ExecResult::Ok) << Reports();
    EXPECT_EQ(Script().LineCount, before);  // a declaration alone makes no line
    // Declaring one name as global concerns that name alone; the function still treats other names
    // as local.
    EXPECT_EQ(func->ScopeMode, ScopeAssumeLocal);
    ASSERT_EQ(Parse(L"global h := 5"), ExecResult::Ok) << Reports();  // the initialiser is a line
    const ScriptLine* init = Script().LastLine;
    ASSERT_EQ(init->Command, CmdAssignExpr);
    EXPECT_FALSE(ArgVar(init->Args[0])->IsLocal);
    // "Global g" made no line and so did not become the start of the body. The initialiser of h is
    // the first real line, and the function has to begin there, or the assignment would be
    // skipped.
    EXPECT_EQ(func->FirstLine(), init);
    ASSERT_EQ(Parse(L"local := 5"), ExecResult::Ok) << Reports();  // not a declaration: a variable named local
    EXPECT_EQ(Script().LastLine->Command, CmdAssignExpr);
    EXPECT_TRUE(ArgVar(Script().LastLine->Args[0])->IsLocal);
    ASSERT_EQ(Parse(L"x := 1"), ExecResult::Ok);
    // A name that was never declared falls under the function's own mode and becomes local, in
    // contrast to h above.
    EXPECT_TRUE(ArgVar(Script().LastLine->Args[0])->IsLocal);
    // Closing the body ends the function scope, which the last check depends on.
    ASSERT_EQ(AppendFixedLine(CmdBlockEnd), ExecResult::Ok);
    // Outside the function the same word is an ordinary command word again.
    EXPECT_EQ(Failure(L"Global g"), L"load-error: This line does not contain a recognized action. [Global g]");
}

// ---- the line list ----

TEST_F(LineConstruction, lines_are_linked_counted_and_carry_their_position) {
    // Values other than 0 are used because SetUp leaves 0 in both, and a position that was never
    // copied would then look right.
    Script().ReadingLineNumber = 41;
    Script().ReadingFileIndex = 3;
    // One source line gives two script lines. Checks on the second one show that an action on the
    // same line gets the position of the line it was written on.
    ASSERT_EQ(Parse(L"IfExist, a, MsgBox, b"), ExecResult::Ok);
    const ScriptLine* first = Script().FirstLine;
    const ScriptLine* second = Script().LastLine;
    ASSERT_EQ(first->Successor, second);
    EXPECT_EQ(second->Predecessor, first);
    // The outer links must be null, since code that walks the list stops at a null Successor.
    EXPECT_EQ(first->Predecessor, nullptr);
    EXPECT_EQ(second->Successor, nullptr);
    EXPECT_EQ(Script().LineCount, 2u);
    EXPECT_EQ(second->PhysicalLine, 41u);
    EXPECT_EQ(second->SourceIndex, 3u);
    // The pending error line follows the newest line, so an error found next would be blamed on
    // the MsgBox and not on the IfExist.
    EXPECT_EQ(Script().PendingErrorLine, second);
}

TEST_F(LineConstruction, twenty_thousand_lines_append_in_order) {
    for (int i = 0; i < 20000; ++i) {
        // The names repeat after 50 variables, while each value is used once and so identifies its
        // line. For i = 123 the text is "x23 := 124".
        const std::wstring line = L"x" + std::to_wstring(i % 50) + L" := " + std::to_wstring(i + 1);
        ASSERT_EQ(Parse(line), ExecResult::Ok);
    }
    EXPECT_EQ(Script().LineCount, 20000u);
    int count = 0;
    const ScriptLine* previous = nullptr;
    // The list is walked forwards and the back links are checked on the way. The counter moves
    // along with the line and gives the value expected next.
    for (const ScriptLine* line = Script().FirstLine; line; line = line->Successor, ++count) {
        ASSERT_EQ(line->Predecessor, previous);
        // Args[1] is the value, as Args[0] is the output variable. The converted number must exist
        // before it is read, so this check stops the test in place of reading through a null
        // pointer.
        ASSERT_NE(line->Args[1].Compiled, nullptr);
        // The number was converted at load time and is stored as a 64-bit integer. The first line,
        // at count 0, must hold 1 and the last one 20000; a lost or swapped line breaks the match
        // at its own place.
        ASSERT_EQ(*static_cast<const int64_t*>(line->Args[1].Compiled), count + 1);
        previous = line;
    }
    // The walk itself must also reach the full count, because LineCount is kept apart from the
    // links and could be right in a broken list.
    EXPECT_EQ(count, 20000);
    // The walk must end at LastLine, or the next append would attach its line in the wrong place.
    EXPECT_EQ(previous, Script().LastLine);
}

TEST_F(LineConstruction, detached_if_lines_stay_out_of_the_list) {
    // The waiting label is the probe: a line made for the list would take it up, a detached one
    // must leave it alone.
    ASSERT_EQ(CreateLabel(L"Waiting", 7, false), ExecResult::Ok);
    ScriptLine* line = nullptr;
    const std::wstring condition = L"WinActive(\"x\") and y";
    // The line comes back through the pointer and not through the list, so the caller is the one
    // who has to keep hold of it.
    ASSERT_EQ(MakeDetachedIfExpressionLine(condition.c_str(), condition.size(), &line), ExecResult::Ok);
    ASSERT_NE(line, nullptr);
    // The word "and" is replaced by "&&" and a blank, which keeps its width of three characters;
    // with the blank that was there already, two blanks stand before y. The references are
    // WinActive and y. The "0: " remains because DumpLine is used directly and not through Lines.
    EXPECT_EQ(DumpLine(*line), L"0: (if-expression) #18 | text expr \"WinActive(\"x\") &&  y\" refs=2\n");
    EXPECT_EQ(Script().FirstLine, nullptr);
    EXPECT_EQ(Script().LineCount, 0u);
    // The label is still without a line, so the next line added to the list can take it up; in
    // this test that is left to TearDown.
    EXPECT_EQ(LookupLabel(L"Waiting")->Line, nullptr);
    EXPECT_EQ(line->Successor, nullptr);
    EXPECT_EQ(line->Predecessor, nullptr);
}

// ---- through the reader ----

TEST_F(LineConstruction, reader_targets_route_lines_and_fixed_lines) {
    // The text covers the ways a line can reach the loader: ordinary lines, braces on their own,
    // an ELSE with an action after it, a function definition and a call. The "`;" keeps the
    // semicolon in the message, since a semicolon after a blank would otherwise begin a comment.
    const std::string script =
        "x := 1\n"
        "if (x = 1)\n"
        "{\n"
        "    MsgBox, one `; two\n"
        "}\n"
        "else MsgBox, other\n"
        "Add(a, b)\n"
        "{\n"
        "    return a + b\n"
        "}\n"
        "Add(1, 2)\n";
    // The reader takes raw bytes, hence the cast. It hands each finished line to the loader's
    // targets, so this test runs both parts together, unlike the others, which call the parser
    // directly.
    ASSERT_EQ(ReadScriptText(reinterpret_cast<const uint8_t*>(script.data()), script.size(), LoaderReaderTargets()),
              ExecResult::Ok)
        << Reports();
    // The positions are kept here, as they come from the reader and count from 0. Position 5
    // appears twice, for the ELSE and its action. Position 6 is missing because the function
    // header makes no line. "Add(a, b)" is a definition only because a brace follows; "Add(1, 2)"
    // has none and becomes an expression.
    EXPECT_EQ(DumpLines(),
              L"0: := #2 | out x | text \"1\" int=1\n"
              L"1: (if-expression) #18 | text expr \"(x = 1)\" refs=1\n"
              L"2: { #108\n"
              L"3: MsgBox #34 | text \"one ; two\"\n"
              L"4: } #109\n"
              L"5: Else #9\n"
              L"5: MsgBox #34 | text \"other\"\n"
              L"7: { #108 load=1\n"
              L"8: Return #102 | text expr \"a + b\" refs=2\n"
              L"9: } #109 load=1\n"
              L"10: (expression) #3 | text expr \"Add(1, 2)\" refs=1\n");
    // The function's closing brace must have ended the definition, or the call after it would have
    // been read as part of the body.
    EXPECT_FALSE(InFunctionDefinition());
}

TEST_F(LineConstruction, remapped_keys_are_sent_literally) {
    ReaderTargets& targets = LoaderReaderTargets();
    // The single percent sign is the point of this text. In an ordinary line it would be taken as
    // the start of a variable reference without an end, like "MsgBox, %x" in the table of bad
    // lines.
    const std::wstring keys = L"{Blind}{% DownTemp}";
    ASSERT_EQ(targets.AppendLine(ReaderLine::Send, keys.c_str(), keys.size()), ExecResult::Ok) << Reports();
    // The length is passed beside the text, here 2 for "-1", just as for the keys above.
    ASSERT_EQ(targets.AppendLine(ReaderLine::SetKeyDelay, L"-1", 2), ExecResult::Ok);
    ASSERT_EQ(targets.AppendLine(ReaderLine::ReturnNoLabel, nullptr, 0), ExecResult::Ok);
    // The Send argument keeps its text unchanged and shows no "refs", so the percent sign was not
    // treated as a reference. The three kinds of request must also come out in the order they were
    // made.
    EXPECT_EQ(Lines(), L"Send #65 | text \"{Blind}{% DownTemp}\"\n"
                       L"SetKeyDelay #185 | text \"-1\"\n"
                       L"Return #102\n");
}

}  // namespace

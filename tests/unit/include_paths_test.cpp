// #Include paths as the packer and the runtime both resolve them, and the packer's look
// for #Include lines in a script text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loader/include_paths.h"
#include "loader/include_scan.h"

namespace {

// Base is a folder, not the file holding the #Include line. Its form decides the separators in
// Expected: a base starting with "/" gives "/", a drive or share gives backslashes.
struct ResolveCase {
    const char* Base;
    const char* Path;
    const char* Expected;
};

// Holds no state of its own; the suite below runs the test body once per row, each as a separate
// test.
class ResolveIncludePathCases : public ::testing::TestWithParam<ResolveCase> {};

TEST_P(ResolveIncludePathCases, ResolvesAsExpected) {
    const ResolveCase& c = GetParam();
    EXPECT_EQ(ResolveIncludePath(c.Base, c.Path), c.Expected) << c.Base << " + " << c.Path;
}

// Each row is resolved as text, step by step: from "/home/u/proj", "..\\shared\\x.zrb" first drops
// "proj" and then adds "shared" and the name. Steps of ".." beyond the root are dropped, but with
// an empty base they are kept, because there is no root to stop at.
INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveIncludePathCases,
    ::testing::Values(
        // Packed on Linux: Windows separators in the script become "/".
        ResolveCase{"/home/u/proj", "lib\\util.zrb", "/home/u/proj/lib/util.zrb"},
        ResolveCase{"/home/u/proj", "./lib//util.zrb", "/home/u/proj/lib/util.zrb"},
        ResolveCase{"/home/u/proj", "..\\shared\\x.zrb", "/home/u/shared/x.zrb"},
        ResolveCase{"/home/u/proj", "../../../../x.zrb", "/x.zrb"},  // never above the root
        ResolveCase{"/home/u/proj", "/etc/x.zrb", "/etc/x.zrb"},
        ResolveCase{"/home/u/proj", "\\etc\\x.zrb", "/etc/x.zrb"},
        ResolveCase{"/home/u/proj", "Z:\\etc\\x.zrb", "/etc/x.zrb"},  // Wine's drive for the root
        ResolveCase{"/home/u/proj", "z:/etc/x.zrb", "/etc/x.zrb"},
        ResolveCase{"/home/u/proj", "lib\\", "/home/u/proj/lib"},
        ResolveCase{"/", "a.zrb", "/a.zrb"},
        // Packed on Windows.
        ResolveCase{"C:\\Users\\u\\proj", "lib/util.zrb", "C:\\Users\\u\\proj\\lib\\util.zrb"},
        ResolveCase{"C:\\Users\\u\\proj", "..\\x.zrb", "C:\\Users\\u\\x.zrb"},
        ResolveCase{"C:\\Users\\u\\proj", "..\\..\\..\\..\\x.zrb", "C:\\x.zrb"},
        ResolveCase{"C:\\Users\\u\\proj", "D:\\other\\x.zrb", "D:\\other\\x.zrb"},
        ResolveCase{"C:\\Users\\u\\proj", "\\top.zrb", "C:\\top.zrb"},  // the base's drive
        ResolveCase{"C:\\Users\\u\\proj", "\\\\srv\\share\\x.zrb", "\\\\srv\\share\\x.zrb"},
        ResolveCase{"\\\\srv\\share\\dir", "..\\..\\x.zrb", "\\\\srv\\share\\x.zrb"},  // the share is the root
        ResolveCase{"\\\\srv\\share\\dir", "\\x.zrb", "\\\\srv\\share\\x.zrb"},
        // Nothing to start from: a relative path stays relative.
        ResolveCase{"", "lib\\x.zrb", "lib\\x.zrb"},
        ResolveCase{"", "..\\x.zrb", "..\\x.zrb"}));

TEST(IncludePaths, ParentOfPathKeepsTheRoot) {
    EXPECT_EQ(ParentOfPath("/a/b/c.zrb"), "/a/b");
    EXPECT_EQ(ParentOfPath("/a"), "/");
    // The root is its own parent, so code that climbs folder by folder has to stop when the path
    // no longer changes.
    EXPECT_EQ(ParentOfPath("/"), "/");
    EXPECT_EQ(ParentOfPath("C:\\a\\b.zrb"), "C:\\a");
    // The backslash stays, because "C:" alone would mean the current folder of that drive on
    // Windows.
    EXPECT_EQ(ParentOfPath("C:\\a"), "C:\\");
    EXPECT_EQ(ParentOfPath("\\\\srv\\share\\a"), "\\\\srv\\share");
}

// The tests compare keys only with each other and leave their exact text open. Two spellings that
// give the same key count as one file, which is what lets #Include take a file once.
TEST(IncludePaths, KeysIgnoreAsciiCaseAndSeparatorKind) {
    EXPECT_EQ(IncludePathKey("/Home/U/Lib.ZRB"), IncludePathKey("/home/u/lib.zrb"));
    EXPECT_EQ(IncludePathKey("C:\\Dir\\X.zrb"), IncludePathKey("c:/dir/x.ZRB"));
    EXPECT_NE(IncludePathKey("/home/u/lib.zrb"), IncludePathKey("/home/u/lib2.zrb"));
}

// Blanks around the parameter are dropped, those inside a name are kept. "*i" counts only when a
// blank, a tab or the end follows it; otherwise it is the start of the file name.
TEST(IncludePaths, StarIIgnoresMissingFiles) {
    struct Case {
        const char* Param;
        bool Ignore;
        const char* Path;
    } cases[] = {
        {"lib.zrb", false, "lib.zrb"},
        {"  lib dir\\x.zrb  ", false, "lib dir\\x.zrb"},
        {"*i lib.zrb", true, "lib.zrb"},
        {"*I\t lib.zrb", true, "lib.zrb"},
        {"*ilib.zrb", false, "*ilib.zrb"},  // "*i" must stand alone
        {"*i", true, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        IncludeParam param = ParseIncludeParam(c.Param);
        EXPECT_EQ(param.IgnoreMissing, c.Ignore) << c.Param;
        // Made into a std::string so that the text is compared by content.
        EXPECT_EQ(std::string(param.Path), c.Path) << c.Param;
    }
}

// ---- finding the lines ----

std::string Found(std::string_view text, bool legacy = false) {
    std::string out;
    // The lines come out in the order of the text, joined by "|", with a prefix telling the two
    // directives apart.
    for (const IncludeLine& line : FindIncludeLines(text, legacy)) {
        if (!out.empty()) out += "|";
        out += (line.Again ? "again:" : "once:") + line.Param;
    }
    return out;
}

TEST(IncludeScan, FindsIncludeLinesTheReaderWillSee) {
    struct Case {
        const char* Name;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"plain", "#Include a.zrb\r\n#IncludeAgain b.zrb\nx = 1\r#include C.ZRB", "once:a.zrb|again:b.zrb|once:C.ZRB"},
        {"indented_and_comma", "  \t#Include, a.zrb  ", "once:a.zrb"},
        {"star_i_kept_for_the_runtime", "#Include *i a.zrb", "once:*i a.zrb"},
        {"same_line_comment", "#Include a.zrb ; the library", "once:a.zrb"},
        {"semicolon_in_name", "#Include a;b.zrb", "once:a;b.zrb"},
        {"escaped_comment_flag", "#Include a `;b.zrb", "once:a ;b.zrb"},
        {"comment_line", "; #Include a.zrb", ""},
        {"block_comment", "/*\n#Include a.zrb\n*/ #Include b.zrb\n#Include c.zrb", "once:b.zrb|once:c.zrb"},
        {"block_comment_on_one_line_still_opens", "/* x */\n#Include a.zrb\n*/\n#Include b.zrb", "once:b.zrb"},
        {"continuation_section", "x =\n(\n#Include a.zrb\n)\n#Include b.zrb", "once:b.zrb"},
        {"not_a_section", "(x):\n#Include a.zrb", "once:a.zrb"},
        {"other_words", "#Includes a.zrb\n#IncludeAgainst b.zrb\nx = #Include", ""},
        {"comment_flag_changes", "#CommentFlag //\n#Include a.zrb // note\n// #Include b.zrb\n#Include c;d", "once:a.zrb|once:c;d"},
        {"escape_char_changes", "#EscapeChar \\\n#Include a \\;b.zrb", "once:a ;b.zrb"},
        {"delimiter_changes", "#Delimiter |\n#Include| a.zrb\n#Include, b.zrb", "once:a.zrb"},
    };
    for (const Case& c : cases) EXPECT_EQ(Found(c.Text), c.Expected) << c.Name;
    // The length is given because a plain C string would end at the NUL: 14 characters, the NUL,
    // "junk", the newline and 10 more make 30.
    EXPECT_EQ(Found(std::string_view("#Include a.zrb\0junk\n#Include b", 30)), "once:a.zrb|once:b");  // NUL ends a line's text
}

// With the second argument true, "; note" stays part of the name until #AllowSameLineComments has
// been seen.
TEST(IncludeScan, AncestorDialectHasNoSameLineComments) {
    EXPECT_EQ(Found("#Include a.zrb ; note", true), "once:a.zrb ; note");
    EXPECT_EQ(Found("#AllowSameLineComments\n#Include a.zrb ; note", true), "once:a.zrb");
}

TEST(IncludeScan, Utf16TextIsScannedAsUtf8) {
    // 30 bytes: the two-byte mark, then 14 characters of two bytes each, low byte first. The
    // length is needed because of the zero bytes.
    const std::string utf16("\xFF\xFE#\0I\0n\0c\0l\0u\0d\0e\0 \0\xE9\0.\0z\0r\0b\0", 30);
    // The character E9 becomes the two bytes C3 A9 in UTF-8, and the byte order mark is gone.
    EXPECT_EQ(IncludeTextAsUtf8(utf16), "#Include \xC3\xA9.zrb");
    EXPECT_EQ(IncludeTextAsUtf8("\xEF\xBB\xBFx"), "x");
    EXPECT_EQ(IncludeTextAsUtf8("plain"), "plain");
}

}  // namespace

std::string Installed(std::string_view text, bool legacy = false) {
    std::string out;
    // Only the source parameter is collected; the destination and the overwrite flag do not show
    // in the result.
    for (const std::string& source : FindFileInstallSources(text, legacy)) {
        if (!out.empty()) out += "|";
        out += source;
    }
    return out;
}

// A source holding a %variable% is left out, since its value is known only when the script runs; a
// variable in the destination does no harm, as the first row shows. An escaped delimiter belongs
// to the name: "a`,b.txt" gives "a,b.txt".
TEST(IncludeScan, FindsTheSourcesOfFileInstallLines) {
    struct Case {
        const char* Name;
        const char* Text;
        const char* Expected;
    } cases[] = {
        {"plain", "FileInstall, a.txt, %A_Temp%\\a.txt\nfileinstall b.txt, c", "a.txt|b.txt"},
        {"blanks_trimmed", "  FileInstall ,  sub\\my file.txt  , dest, 1", "sub\\my file.txt"},
        {"escaped_delimiter", "FileInstall, a`,b.txt, dest", "a,b.txt"},
        {"variable_left_to_run_time", "FileInstall, %name%, dest\nFileInstall, x%n%.txt, d", ""},
        {"comment_after", "FileInstall, a.txt, d ; the data", "a.txt"},
        {"comment_line_and_block", "; FileInstall, a.txt, d\n/*\nFileInstall, b.txt, d\n*/", ""},
        {"continuation_section", "x =\n(\nFileInstall, a.txt, d\n)", ""},
        {"longer_word", "FileInstaller, a.txt, d\nFileInstall", ""},
        {"delimiter_changes", "#Delimiter |\nFileInstall| a,b.txt| d", "a,b.txt"},
    };
    for (const Case& c : cases) EXPECT_EQ(Installed(c.Text), c.Expected) << c.Name;
}

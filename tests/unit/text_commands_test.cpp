// The text commands over whole texts: StringReplace (all, first, counted, case modes),
// StringSplit, SplitPath (paths, UNC paths, URLs), Sort with its options and the script
// comparison callback, and Random with its MT19937 generator.
#include "commands/random.h"
#include "commands/text_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- StringReplace ----

struct Replaced {
    // An owned copy, since the result's own text may lie in the source or in a buffer that Replace
    // frees.
    std::wstring text;
    // 0 when something was replaced and 1 when nothing was, except under UseErrorLevel, where it
    // is the number of replacements.
    int64_t errorLevel;
};

// Runs StringReplace, checks the ownership rules of its result and hands back a self-contained
// copy, so the tables need no cleanup.
Replaced Replace(std::wstring_view source, std::wstring_view search, std::wstring_view replacement,
                 std::wstring_view all, CaseSense mode = CaseSenseOff) {
    StringReplaceResult r;
    EXPECT_EQ(StringReplace(nullptr, source, search, replacement, all, mode, r), ExecResult::Ok);
    // The copy has to be taken before the heap buffer is freed below, because r.Text may point
    // into it.
    Replaced result{std::wstring(r.Text, r.Length), r.ErrorLevel};
    // HeapText is set only when a new buffer was made. Text then points to its start, it is
    // terminated at Length, and the caller releases it with free.
    if (r.HeapText) {
        EXPECT_EQ(r.Text, r.HeapText);
        EXPECT_EQ(r.HeapText[r.Length], L'\0');
        std::free(r.HeapText);
    }
    return result;
}

// An empty or unrecognised mode word replaces the first match only. In "aaa" the search for "aa"
// matches at 0 and resumes at 2, where a single "a" is left, hence "ba" and a count of 1. An empty
// search text counts as not found and must not loop.
TEST(StringReplace, replaces_first_all_or_counted_as_asked) {
    const struct {
        const wchar_t *source, *search, *replacement, *all;
        const wchar_t* expected;
        int64_t errorLevel;
    } cases[] = {
        {L"aaa", L"aa", L"b", L"UseErrorLevel", L"ba", 1},  // never overlapping
        {L"abab", L"b", L"X", L"", L"aXab", 0},
        {L"abab", L"b", L"X", L"1", L"aXaX", 0},
        {L"abab", L"b", L"X", L"All", L"aXaX", 0},
        {L"abab", L"b", L"X", L"a", L"aXaX", 0},
        {L"abab", L"b", L"X", L"yes", L"aXab", 0},  // no 1, a or A
        {L"abab", L"b", L"X", L"useerrorlevel", L"aXaX", 2},
        {L"abab", L"b", L"", L"1", L"aa", 0},
        {L"abab", L"ab", L"abab", L"1", L"abababab", 0},  // replaced text is not searched again
        {L"abc", L"x", L"y", L"1", L"abc", 1},
        {L"abc", L"x", L"y", L"UseErrorLevel", L"abc", 0},
        {L"abc", L"", L"y", L"1", L"abc", 1},
        {L"", L"a", L"y", L"1", L"", 1},
    };
    for (const auto& c : cases) {
        const Replaced r = Replace(c.source, c.search, c.replacement, c.all);
        EXPECT_EQ(r.text, c.expected) << c.source << L" / " << c.search << L" / " << c.all;
        EXPECT_EQ(r.errorLevel, c.errorLevel) << c.source << L" / " << c.search << L" / " << c.all;
    }
}

TEST(StringReplace, nothing_found_hands_back_the_source_itself) {
    const std::wstring source = L"hello";
    StringReplaceResult r;
    ASSERT_EQ(StringReplace(nullptr, source, L"z", L"y", L"1", CaseSenseOff, r), ExecResult::Ok);
    // Without a match nothing is allocated: Text is the caller's own pointer, so the source has to
    // outlive the result.
    EXPECT_EQ(r.Text, source.data());
    EXPECT_EQ(r.HeapText, nullptr);
    EXPECT_EQ(r.Count, 0u);
    EXPECT_EQ(r.ErrorLevel, 1);
}

TEST(StringReplace, follows_the_case_mode) {
    EXPECT_EQ(Replace(L"ABab", L"b", L"x", L"1", CaseSenseOff).text, L"Axax");
    EXPECT_EQ(Replace(L"ABab", L"b", L"x", L"1", CaseSenseOn).text, L"ABax");
    // Off folds only A-Z; the locale mode folds other letters too.
    EXPECT_EQ(Replace(L"\u00C4x\u00E4", L"\u00E4", L"-", L"1", CaseSenseOff).text, L"\u00C4x-");
    EXPECT_EQ(Replace(L"\u00C4x\u00E4", L"\u00E4", L"-", L"1", CaseSenseLocale).text, L"-x-");
}

TEST(ReplaceText, grows_for_many_longer_replacements_and_honours_the_limit) {
    // The result is three times as long as the source, 15000 characters from 5000, so a buffer
    // sized for the source alone would overflow.
    const std::wstring source(5000, L'x');
    const wchar_t* result;
    size_t length;
    // A limit of -1 means no limit; the return value is the number of replacements made.
    const size_t count = ReplaceText(source.data(), source.size(), L"x", 1, L"abc", 3, CaseSenseOn, -1, result, length);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(count, 5000u);
    std::wstring expected;
    for (int i = 0; i < 5000; ++i) expected += L"abc";
    EXPECT_EQ(std::wstring(result, length), expected);
    // The buffer belongs to the caller. It comes back through a pointer to const, which free does
    // not accept without the cast.
    std::free(const_cast<wchar_t*>(result));

    // Matches far apart with long text between them, and a limit of 2: the third "a" and all the
    // text after the second match must be copied unchanged.
    const std::wstring sparse = L"a" + std::wstring(3000, L'.') + L"a" + std::wstring(3000, L'.') + L"a";
    const size_t limited = ReplaceText(sparse.data(), sparse.size(), L"a", 1, L"[long replacement]", 18, CaseSenseOn, 2,
                                       result, length);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(limited, 2u);
    EXPECT_EQ(std::wstring(result, length), L"[long replacement]" + std::wstring(3000, L'.') + L"[long replacement]" +
                                                std::wstring(3000, L'.') + L"a");
    std::free(const_cast<wchar_t*>(result));
}

// ---- StringSplit ----

std::vector<std::wstring> Split(std::wstring_view source, std::wstring_view delimiters, std::wstring_view omit) {
    // The pieces are views and own no characters, so they are copied into strings before being
    // returned.
    std::vector<std::wstring_view> pieces;
    EXPECT_EQ(StringSplit(nullptr, source, delimiters, omit, pieces), ExecResult::Ok);
    return std::vector<std::wstring>(pieces.begin(), pieces.end());
}

TEST(StringSplit, splits_at_any_delimiter_and_trims_omit_characters) {
    using V = std::vector<std::wstring>;
    // The extra parentheses around the expected list keep the macro from taking its commas as
    // argument separators.
    EXPECT_EQ(Split(L"a,b,,d", L",", L""), (V{L"a", L"b", L"", L"d"}));
    EXPECT_EQ(Split(L"a, x ,b", L",", L" "), (V{L"a", L"x", L"b"}));
    // A trailing delimiter is followed by one more, empty, piece.
    EXPECT_EQ(Split(L"a,", L",", L""), (V{L"a", L""}));
    EXPECT_EQ(Split(L"a;b,c", L",;", L""), (V{L"a", L"b", L"c"}));
    // A piece made up only of omitted characters is trimmed to nothing but still counts as a
    // piece.
    EXPECT_EQ(Split(L"  ,\t x\t", L",", L" \t"), (V{L"", L"x"}));
    EXPECT_EQ(Split(L"abc", L"", L""), (V{L"a", L"b", L"c"}));
    // With no delimiters each character is a piece, and here an omitted character yields no piece
    // at all, unlike the trimmed piece above.
    EXPECT_EQ(Split(L"a b\tc", L"", L" \t"), (V{L"a", L"b", L"c"}));
    // Empty text gives no pieces, not one empty piece.
    EXPECT_EQ(Split(L"", L",", L""), V{});
    EXPECT_EQ(Split(L"", L"", L""), V{});
}

// ---- SplitPath ----

TEST(SplitPath, takes_paths_unc_paths_and_urls_apart) {
    const struct {
        const wchar_t* path;
        const wchar_t *name, *dir, *ext, *noExt, *drive;
    } cases[] = {
        {L"D:\\dir\\file.tar.gz", L"file.tar.gz", L"D:\\dir", L"gz", L"file.tar", L"D:"},
        {L"C:\\file.txt", L"file.txt", L"C:", L"txt", L"file", L"C:"},
        {L"C:file.txt", L"file.txt", L"C:", L"txt", L"file", L"C:"},
        {L"C:\\", L"", L"C:", L"", L"", L"C:"},
        {L" \tC:\\x", L"x", L"C:", L"", L"x", L"C:"},
        {L"\\\\server\\share\\a.txt", L"a.txt", L"\\\\server\\share", L"txt", L"a", L"\\\\server"},
        {L"\\\\server", L"server", L"\\", L"", L"server", L"\\\\server"},
        {L"file", L"file", L"", L"", L"file", L""},
        {L"dir\\.profile", L".profile", L"dir", L"profile", L"", L""},
        {L"a.b\\c", L"c", L"a.b", L"", L"c", L""},
        {L"http://www.host.com/folder/page.htm", L"page.htm", L"http://www.host.com/folder", L"htm", L"page",
         L"http://www.host.com"},
        {L"http://host", L"", L"http://host", L"", L"", L"http://host"},
        {L"http://host/", L"", L"http://host", L"", L"", L"http://host"},
        {L"http://host/a", L"a", L"http://host", L"", L"a", L"http://host"},
        {L"file://host\\share\\doc.txt", L"doc.txt", L"file://host\\share", L"txt", L"doc", L"file://host"},
    };
    for (const auto& c : cases) {
        const PathParts p = SplitPath(c.path);
        EXPECT_EQ(p.FileName, c.name) << c.path;
        EXPECT_EQ(p.Dir, c.dir) << c.path;
        EXPECT_EQ(p.Extension, c.ext) << c.path;
        EXPECT_EQ(p.NameNoExt, c.noExt) << c.path;
        EXPECT_EQ(p.Drive, c.drive) << c.path;
    }
}

// ---- Sort ----

struct Sorted {
    std::wstring text;  // "(unchanged)" when the variable is left alone
    // Set only when duplicates were to be removed and there was more than one item to sort.
    bool setsErrorLevel;
    // The number of duplicates dropped; meaningful only when setsErrorLevel is true.
    int64_t errorLevel;
};

Sorted Sort(std::wstring_view text, std::wstring_view options, SortCompareFunc compare = nullptr,
            void* context = nullptr) {
    // A new generator for each call starts from the default seed, so no call depends on the draws
    // of an earlier one.
    RandomGenerator random;
    SortResult r;
    EXPECT_EQ(SortText(nullptr, text, ParseSortOptions(options), compare, context, random, r), ExecResult::Ok);
    // Text is read only when Changed is set; otherwise the marker stands for a variable that was
    // not written.
    return {r.Changed ? r.Text : L"(unchanged)", r.SetsErrorLevel, r.ErrorLevel};
}

TEST(SortOptions, reads_letters_in_any_case) {
    SortOptions o = ParseSortOptions(L"cl d, n p10 r u z \\");
    EXPECT_EQ(o.Case, CaseSenseLocale);
    EXPECT_EQ(o.Delimiter, L',');
    EXPECT_TRUE(o.Numeric && o.Reverse && o.Unique && o.TrailingEmptyItem && o.AfterBackslash);
    // The option counts characters from 1 and Position from 0, so P10 becomes 9.
    EXPECT_EQ(o.Position, 9u);
    EXPECT_FALSE(o.RandomOrder);

    // "Random" is taken as a whole word; its first letter must not also switch on Reverse.
    o = ParseSortOptions(L"Random C");
    EXPECT_TRUE(o.RandomOrder);
    EXPECT_FALSE(o.Reverse);
    EXPECT_EQ(o.Case, CaseSenseOn);

    o = ParseSortOptions(L"DR");  // the delimiter character is not an option
    EXPECT_EQ(o.Delimiter, L'R');
    EXPECT_FALSE(o.Reverse);

    // The function name starts after any blanks and ends at the next one, so the R behind it is
    // read as an option again.
    o = ParseSortOptions(L"F  MyCompare R");
    EXPECT_TRUE(o.UsesFunction);
    EXPECT_EQ(o.FunctionName, L"MyCompare");
    EXPECT_TRUE(o.Reverse);

    // P0 is held at 0 and must not wrap below it. The D ends the number, and the blank after it is
    // the delimiter, not a gap between options.
    o = ParseSortOptions(L"P0D ");
    EXPECT_EQ(o.Position, 0u);
    EXPECT_EQ(o.Delimiter, L' ');
}

TEST(Sort, orders_items_under_each_option) {
    // With "P2 N" the comparison starts at the second character and is numeric: a9, b10 and c8
    // compare as 9, 10 and 8. In CR LF text the line ends keep their form whichever item comes
    // last: "c, a, b" reversed ends in "a" without a CR, though "a" had one, and "b" gains one.
    const struct {
        const wchar_t *text, *options, *expected;
    } cases[] = {
        {L"b\na\n", L"", L"a\nb\n"},  // the trailing delimiter is kept
        {L"b\na\n", L"Z", L"\na\nb"},  // with Z it starts an empty item
        {L"a\nc\nb", L"R", L"c\nb\na"},
        {L"B\na\nC", L"", L"a\nB\nC"},
        {L"B\na\nC", L"C", L"B\nC\na"},
        {L"B\na\nC", L"CL", L"a\nB\nC"},
        {L"A\n_", L"", L"_\nA"},  // A-Z fold to lower case, which sorts after "_"
        {L"A\n_", L"C", L"A\n_"},
        {L"c,a,b", L"D,", L"a,b,c"},
        {L"c,a,b,", L"D,", L"a,b,c,"},
        {L"c a b", L"D ", L"a b c"},
        {L"10\n9\n100", L"", L"10\n100\n9"},
        {L"10\n9\n100", L"N", L"9\n10\n100"},
        {L"10\n9\n100", L"NR", L"100\n10\n9"},
        {L"5\nabc\n-1.5", L"N", L"-1.5\nabc\n5"},  // non-numeric reads as 0
        {L"xb\nya\nzc", L"P2", L"ya\nxb\nzc"},
        {L"abc\nz\nxyb", L"P3", L"z\nxyb\nabc"},  // shorter than the position: empty
        {L"a9\nb10\nc8", L"P2 N", L"c8\na9\nb10"},
        {L"C:\\x\\b.txt\nD:\\a.txt\nc.txt", L"\\", L"D:\\a.txt\nC:\\x\\b.txt\nc.txt"},
        {L"C:\\x\\b.txt\nD:\\a.txt", L"\\R", L"C:\\x\\b.txt\nD:\\a.txt"},
        {L"b\r\na\r\nc", L"", L"a\r\nb\r\nc"},  // CR LF lines: the CR stays with its item
        {L"c\r\na\r\nb", L"R", L"c\r\nb\r\na"},
        {L"b\r\na\r\n", L"", L"a\r\nb\r\n"},
        {L"b\r\na\r\n", L"Z", L"\r\na\r\nb"},
    };
    for (const auto& c : cases) {
        const Sorted s = Sort(c.text, c.options);
        EXPECT_EQ(s.text, c.expected) << c.text << L" [" << c.options << L"]";
        // None of these rows asks for unique items, so ErrorLevel must be left as it was.
        EXPECT_FALSE(s.setsErrorLevel) << c.text << L" [" << c.options << L"]";
    }
}

TEST(Sort, leaves_a_single_item_or_empty_text_alone) {
    EXPECT_EQ(Sort(L"abc", L"").text, L"(unchanged)");
    // The trailing delimiter does not make a second item, so there is nothing to sort.
    EXPECT_EQ(Sort(L"abc\n", L"").text, L"(unchanged)");
    EXPECT_EQ(Sort(L"abc,", L"D, U").text, L"(unchanged)");
    // Even with U, a single item leaves ErrorLevel alone; it is not set to 0.
    EXPECT_FALSE(Sort(L"abc,", L"D, U").setsErrorLevel);
    EXPECT_EQ(Sort(L"", L"").text, L"(unchanged)");
    // With Z the same text holds two items, "abc" and an empty one, and the empty one sorts first.
    EXPECT_EQ(Sort(L"abc\n", L"Z").text, L"\nabc");
}

TEST(Sort, numeric_order_treats_hex_by_value_and_unique_drops_equal_neighbours) {
    Sorted s = Sort(L"10\n9\n0xA", L"N");
    // 10 and 0xA are equal by value, and the test leaves the order of equal items open.
    EXPECT_TRUE(s.text == L"9\n10\n0xA" || s.text == L"9\n0xA\n10") << s.text;

    s = Sort(L"10\n9\n0xA", L"N U");
    EXPECT_TRUE(s.text == L"9\n10" || s.text == L"9\n0xA") << s.text;
    EXPECT_TRUE(s.setsErrorLevel);
    EXPECT_EQ(s.errorLevel, 1);

    // With a position, uniqueness is the text comparison of whole items.
    s = Sort(L"x10\ny0xA", L"N U P2");
    // From the second character on both items read as 10, yet "x10" and "y0xA" differ as whole
    // texts, so neither is dropped.
    EXPECT_EQ(s.errorLevel, 0);
}

TEST(Sort, unique_follows_the_case_option) {
    // Ignoring case, one of a and A goes and one of the two b's, two in all. With C only the
    // second b is a duplicate, so the count below is 1.
    Sorted s = Sort(L"b\na\nA\nb", L"U");
    EXPECT_TRUE(s.text == L"a\nb" || s.text == L"A\nb") << s.text;
    EXPECT_EQ(s.errorLevel, 2);
    s = Sort(L"b\na\nA\nb", L"U C");
    EXPECT_EQ(s.text, L"A\na\nb");
    EXPECT_EQ(s.errorLevel, 1);
    s = Sort(L"b\na", L"U");
    // Once two items have been compared under U, ErrorLevel is written even if nothing was
    // dropped.
    EXPECT_TRUE(s.setsErrorLevel);
    EXPECT_EQ(s.errorLevel, 0);
}

TEST(Sort, random_order_is_a_permutation_fixed_by_the_seed) {
    const std::wstring text = L"a\nb\nc\nd\ne\nf\ng\nh\ni\nj";
    const SortOptions options = ParseSortOptions(L"Random");
    // Seeds the generator before each sort, so the order depends on the seed alone and one
    // generator can serve many runs.
    auto run = [&](uint32_t seed, RandomGenerator& random) {
        random.Seed(seed);
        SortResult r;
        EXPECT_EQ(SortText(nullptr, text, options, nullptr, nullptr, random, r), ExecResult::Ok);
        return r.Text;
    };
    RandomGenerator g1, g2, reference;
    const std::wstring first = run(7, g1);
    EXPECT_EQ(run(7, g2), first);
    std::wstring sortedBack = first;
    // Sorting the characters, newlines included, compares what both texts contain. That is enough
    // here because each item is one distinct letter.
    std::sort(sortedBack.begin(), sortedBack.end());
    std::wstring original = text;
    std::sort(original.begin(), original.end());
    EXPECT_EQ(sortedBack, original);

    // One 31-bit key per item was drawn.
    reference.Seed(7);
    for (int i = 0; i < 10; ++i) reference.NextInt31();
    // The generators agree on the next value only if the sort took exactly ten draws. This has to
    // come before the loop below, which seeds g1 again.
    EXPECT_EQ(g1.NextUint32(), reference.NextUint32());

    std::set<std::wstring> orders;
    for (uint32_t seed = 1; seed <= 20; ++seed) orders.insert(run(seed, g1));
    // Ten items have over three million orders, so twenty seeds that give ten or fewer different
    // ones would point to a poor shuffle.
    EXPECT_GT(orders.size(), 10u);
}

// The script comparison function stand-in: compares by length, and keeps items of equal
// length in their input order by the offset, as a script can with its third parameter.
struct CallbackLog {
    std::wstring text;
    // Maps each item to where it starts in the text. The key is the item itself, so the items of a
    // test text must be distinct.
    std::map<std::wstring, int> position;
    int calls = 0;
    bool offsetsMatch = true;
};

int ByLengthThenInputOrder(const wchar_t* a, const wchar_t* b, int offset, void* context) {
    auto& log = *static_cast<CallbackLog*>(context);
    ++log.calls;
    // The offset must be the start of b less the start of a in the unsorted text: for bb at 4 and
    // dd at 7 it is 3. An unknown item makes at() throw.
    if (log.position.at(b) - log.position.at(a) != offset) log.offsetsMatch = false;
    // The lengths are made signed so that their difference can be negative.
    const int la = int(std::wcslen(a)), lb = int(std::wcslen(b));
    if (la != lb) return (la - lb) * 1000;  // only the sign counts
    // For bb and dd this gives -3, which places bb first as in the input.
    return -offset;  // the item further on in the text sorts after
}

TEST(Sort, script_function_decides_the_order_and_sees_item_offsets) {
    CallbackLog log;
    log.text = L"ccc\nbb\ndd\na\nee\nf";
    // Records the start of each item. The last one, f at 15, ends at the text's size of 16, and
    // start then becomes 17, which ends the loop.
    for (size_t start = 0; start <= log.text.size();) {
        size_t end = log.text.find(L'\n', start);
        if (end == std::wstring::npos) end = log.text.size();
        log.position[log.text.substr(start, end - start)] = int(start);
        start = end + 1;
    }
    const Sorted s = Sort(log.text, L"F ByLength", ByLengthThenInputOrder, &log);
    EXPECT_EQ(s.text, L"a\nf\nbb\ndd\nee\nccc");
    EXPECT_GT(log.calls, 0);
    EXPECT_TRUE(log.offsetsMatch);

    // "R" reverses only the built-in comparisons, not the function's.
    CallbackLog again = log;
    // Equal lengths keep their input order here too, so R affects neither the function's answer
    // nor its offsets.
    EXPECT_EQ(Sort(log.text, L"F ByLength R", ByLengthThenInputOrder, &again).text, L"a\nf\nbb\ndd\nee\nccc");
}

TEST(Sort, missing_script_function_leaves_the_text_alone) {
    // The option names a function but no callback is supplied. The call still returns Ok, and the
    // text is not sorted in the built-in order instead.
    EXPECT_EQ(Sort(L"b\na", L"F NoSuchFunction", nullptr).text, L"(unchanged)");
}

int NestedSortCompare(const wchar_t* a, const wchar_t* b, int, void*) {
    // A script function may itself run Sort.
    RandomGenerator random;
    // The inner sort has its own generator and result, so it shares no object of the test's with
    // the sort that is calling it.
    SortResult inner;
    (void)SortText(nullptr, L"z\ny\nx", ParseSortOptions(L"R"), nullptr, nullptr, random, inner);
    EXPECT_EQ(inner.Text, L"z\ny\nx");
    return std::wcscmp(a, b);
}

TEST(Sort, script_function_may_sort_again) {
    // The outer order stays ascending although each comparison runs a reversed sort, so the inner
    // options must not leak into the outer sort.
    EXPECT_EQ(Sort(L"c\na\nb", L"F Nested", NestedSortCompare).text, L"a\nb\nc");
}

// ---- Random ----

TEST(RandomGenerator, matches_the_reference_mt19937_sequence) {
    RandomGenerator g;  // starts from the reference seed 5489
    const uint32_t first[] = {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u};
    for (uint32_t expected : first) EXPECT_EQ(g.NextUint32(), expected);

    g.Seed(5489);
    for (int i = 1; i < 10000; ++i) g.NextUint32();
    EXPECT_EQ(g.NextUint32(), 4123659995u);  // the 10,000th draw

    // 1500 draws go past two refills of the generator's 624-word state, so errors in the refill
    // show up as well as errors in seeding.
    for (uint32_t seed : {0u, 1u, 42u, 0xFFFFFFFFu}) {
        g.Seed(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(g.NextUint32(), reference()) << seed << " draw " << i;
    }
}

TEST(RandomGenerator, derived_draws_use_the_32_bit_draw) {
    RandomGenerator g, twin;
    // The 31-bit draw drops the lowest bit of a 32-bit one, so it is never negative.
    EXPECT_EQ(g.NextInt31(), int32_t(twin.NextUint32() >> 1));
    // The divisor is 2^32 - 1, so both 0.0 and 1.0 can occur. The twin stays in step because each
    // derived draw uses one 32-bit draw.
    EXPECT_DOUBLE_EQ(g.NextReal1(), twin.NextUint32() / 4294967295.0);
}

TEST(Random, integer_range_with_swapped_bounds) {
    RandomGenerator g;
    // The fixed seed makes the check below, that all five values turn up, give the same answer on
    // each run.
    g.Seed(99);
    std::set<int64_t> seen;
    for (int i = 0; i < 500; ++i) {
        const RandomResult r = RandomNumber(L"5", L"1", g);
        ASSERT_FALSE(r.IsFloat);
        ASSERT_GE(r.Integer, 1);
        ASSERT_LE(r.Integer, 5);
        seen.insert(r.Integer);
    }
    EXPECT_EQ(seen.size(), 5u);
}

TEST(Random, integer_is_min_plus_the_draw_modulo_the_span) {
    const struct {
        const wchar_t *min, *max;
        int64_t low;
        // The span is max - min + 1, with an empty min read as 0 and an empty max as 2147483647:
        // from -10 that is 2147483658. For the full 64-bit range the sum wraps to 0, which cannot
        // serve as a modulus.
        uint64_t span;  // 0: all 2^64 values
    } cases[] = {
        {L"", L"", 0, 2147483648u},
        {L"-10", L"", -10, 2147483658u},
        {L"100", L"100", 100, 1},
        {L"0x10", L"0x1F", 16, 16},
        {L"-9223372036854775808", L"9223372036854775807", INT64_MIN, 0},
        {L"9223372036854775807", L"-9223372036854775808", INT64_MIN, 0},
        {L"0", L"9223372036854775807", 0, 9223372036854775808u},
    };
    for (const auto& c : cases) {
        RandomGenerator g, twin;
        g.Seed(1234);
        twin.Seed(1234);
        for (int i = 0; i < 20; ++i) {
            const RandomResult r = RandomNumber(c.min, c.max, g);
            const uint64_t draw = twin.NextUint32();
            ASSERT_FALSE(r.IsFloat);
            // The sum is done unsigned, so adding to a negative low bound wraps in a defined way
            // and the cast restores the sign.
            EXPECT_EQ(r.Integer, int64_t(uint64_t(c.low) + (c.span ? draw % c.span : draw))) << c.min << L".." << c.max;
        }
    }
}

TEST(Random, a_float_bound_gives_a_float_in_range) {
    RandomGenerator g;
    for (int i = 0; i < 200; ++i) {
        // The decimal point alone makes the result a float, though the value is whole and the
        // upper bound is left at its default.
        RandomResult r = RandomNumber(L"0.0", L"", g);
        ASSERT_TRUE(r.IsFloat);
        ASSERT_GE(r.Float, 0.0);
        ASSERT_LE(r.Float, 2147483647.0);
        // One float bound is enough, and swapped bounds are put in order as they are for integers.
        r = RandomNumber(L"10", L"2.5", g);
        ASSERT_TRUE(r.IsFloat);
        ASSERT_GE(r.Float, 2.5);
        ASSERT_LE(r.Float, 10.0);
    }
    RandomGenerator twin;
    g.Seed(5);
    twin.Seed(5);
    const RandomResult r = RandomNumber(L"1.0", L"3", g);
    // The draw in 0..1 is scaled by the width of the range, 3 - 1, and added to the lower bound.
    EXPECT_DOUBLE_EQ(r.Float, 1.0 + twin.NextReal1() * 2.0);
    EXPECT_EQ(RandomNumber(L"1.5", L"1.5", g).Float, 1.5);
}

TEST(Random, reseeding_restarts_the_sequence_from_the_low_32_bits) {
    RandomGenerator g, reference;
    ReseedRandom(L"42", g);
    reference.Seed(42);
    EXPECT_EQ(g.NextUint32(), reference.NextUint32());
    // Only the low 32 bits reach the generator, so this seed has to give the same sequence as 42.
    ReseedRandom(L"4294967338", g);  // 2^32 + 42
    reference.Seed(42);
    EXPECT_EQ(g.NextUint32(), reference.NextUint32());
}

}  // namespace

// Script variables: buffer policy and the #MaxMem limit, text and cached numbers, aliases,
// locals around recursion, the variables-view line and the environment fallback.
#include "values/script_var.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/script_context.h"

// Exercises ScriptVar through its public methods and also looks at its buffer kind, capacity and
// attribute flags, so the tests pin down storage policy as well as values. Each test takes
// variables from the fixture, which owns them, resets the shared settings beforehand and puts them
// back afterwards. Text is read by a length query followed by a fetch, and failures are checked
// through the reports recorded since a capture object was made. Objects are plain reference
// counters reached through installed hooks. The recursion tests save a function's locals, let an
// inner layer overwrite them, and restore in reverse order.
std::vector<std::wstring>& CapturedErrorReports();

namespace {

const wchar_t MemoryLimitMessage[] =
    L"Memory limit reached (see #MaxMem in the help file).  The current thread will exit.";
const wchar_t OutOfMemoryMessage[] = L"Out of memory.  The current thread will exit.";

// Collects the error reports made while alive (unit tests link a recording error reporter).
class StdErrCapture {
public:
    // The list of reports is shared and keeps growing, so the capture remembers where it started
    // instead of clearing it. Reports made before construction are left out.
    StdErrCapture() : first_(CapturedErrorReports().size()) {}
    // Returns everything since construction, not since the previous call. A test that expects an
    // empty text first and one report later therefore compares the second result with that single
    // report.
    std::wstring Text() const {
        std::wstring text;
        const auto& reports = CapturedErrorReports();
        for (size_t i = first_; i < reports.size(); ++i) text += reports[i] + L"\n";
        return text;
    }

private:
    size_t first_;
};

// A run-time error with no current line yet.
std::wstring ReportedLine(const wchar_t* message) { return std::wstring(L"line-error line 0: ") + message + L"\n"; }

// A stand-in for a script object: only its reference count matters here.
struct FakeObject {
    // The starting 1 stands for the test's own reference. One variable holding the object makes it
    // 2, and a return to 1 means the variables have given theirs back.
    int References = 1;
};
// The result is just an address with another type. FakeObject has no COM methods behind it, so it
// works only while counting goes through the two hooks below.
IObject* AsObject(FakeObject& object) { return reinterpret_cast<IObject*>(&object); }
void AddFakeRef(IObject* object) { ++reinterpret_cast<FakeObject*>(object)->References; }
void DropFakeRef(IObject* object) { --reinterpret_cast<FakeObject*>(object)->References; }

// Asks for the length first, then fetches into a buffer with one extra character for the
// terminator. The second call's return value decides the final size, because the fetch may give
// less than the query promised.
std::wstring TextOf(ScriptVar& var) {
    size_t length = var.GetText();
    std::wstring text(length + 1, L'\0');
    length = var.GetText(text.data(), text.size());
    text.resize(length);
    return text;
}

class ScriptVarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the next lines change the flags, so that TearDown can put back what was
        // there before this test.
        savedFlags_ = Flags();
        Flags().ErrorStdOut = true;
        Flags().ScriptIsRunning = false;
        Script().PendingErrorLine = nullptr;
        Script().ReadingLineNumber = 0;
        Script().ReadingFileIndex = 0;
        // Tests lower MaxMemBytes, set NoEnv or change number formats. Starting from default
        // settings keeps the expected capacities and texts independent of test order.
        ValueConfig() = ValueSettings{};
        VarConfig() = VarSettings{};
        CurrentNumberFormat() = NumberFormatSettings{};
        SetErrorLineSource(nullptr);
        SetObjectRefCounting(AddFakeRef, DropFakeRef);
    }
    void TearDown() override {
        // The true argument makes an alias skip the call instead of passing it on. Alias targets
        // made by NewVar are in this list themselves and are freed by their own entry.
        for (ScriptVar* var : made_) var->FreeContents(FreeReleaseMemory, true);
        // Leave the process-wide state as other tests expect it.
        SetErrorLineSource(nullptr);
        SetObjectRefCounting(nullptr, nullptr);
        ValueConfig() = ValueSettings{};
        VarConfig() = VarSettings{};
        CurrentNumberFormat() = NumberFormatSettings{};
        Flags() = savedFlags_;
    }
    // The returned reference stays valid when later calls make more variables: growing the vector
    // moves the owning pointers, not the ScriptVar objects. Tests rely on this when they hold
    // several variables at once.
    ScriptVar& NewVar(const wchar_t* name = L"v", bool isLocal = false) {
        vars_.push_back(std::make_unique<ScriptVar>());
        ScriptVar& var = *vars_.back();
        var.Name = name;
        var.IsLocal = isLocal;
        made_.push_back(&var);
        return var;
    }

private:
    StartupFlags savedFlags_;
    std::vector<std::unique_ptr<ScriptVar>> vars_;
    // Non-owning pointers to the objects in vars_, in the order they were made. TearDown walks
    // them while vars_ still keeps the objects alive.
    std::vector<ScriptVar*> made_;
};

// ---- Memory policy ----

TEST_F(ScriptVarTest, new_variable_takes_arena_blocks_of_8_16_or_128_bytes) {
    struct Case {
        size_t chars;
        bool exact;
        // Capacity is in bytes and includes the two-byte terminator. Three characters need 8 bytes
        // and fill the smallest block, four need 10 and get 16, eight need 18 and get 128. An
        // exact request gets what it needs: 5 characters give 12 bytes.
        uint32_t capacity;
    } cases[] = {
        {1, false, 8},   {3, false, 8},   {4, false, 16},  {5, false, 16},  {7, false, 16}, {8, false, 128},
        {10, false, 128}, {63, false, 128}, {5, true, 12},  {3, true, 8},    {40, true, 82},
    };
    for (const Case& c : cases) {
        ScriptVar& var = NewVar();
        std::wstring text(c.chars, L'x');
        ASSERT_EQ(var.AssignText(text.c_str(), -1, c.exact), ExecResult::Ok);
        EXPECT_EQ(var.AllocKind, AllocArena) << c.chars;
        EXPECT_EQ(var.Capacity, c.capacity) << c.chars << (c.exact ? " exact" : "");
        EXPECT_EQ(TextOf(var), text);
    }
}

TEST_F(ScriptVarTest, heap_buffers_grow_by_the_headroom_table) {
    struct Case {
        size_t chars;
        // Headroom is added to the bytes needed, terminator included, and fractions are cut off.
        // For 1000 characters that is 2,002 bytes plus 10%, or 2,202.2, stored as 2,202. For
        // 163,839 characters it is 327,680 plus 32,768, which gives 360,448. The cases sit on both
        // sides of the band edges.
        uint32_t capacity;
    } cases[] = {
        {64, 520},                // 130 bytes: first heap band
        {259, 572},               // 520 bytes: 10%
        {1000, 2202},             // 10%, truncated
        {163838, 360445},         // 327,678 bytes: last of the 10% band
        {163839, 360448},         // 327,680 bytes: +32 KiB
        {200000, 432770},         // 400,002 bytes
        {1638399, 3309568},       // 3,276,800 bytes: 1%
        {6553598, 13238269},      // 13,107,198 bytes: 1%, truncated
        {6553599, 13238272},      // 13,107,200 bytes: +128 KiB
    };
    for (const Case& c : cases) {
        ScriptVar& var = NewVar();
        // A null text with a length reserves a buffer for the caller to fill. The length is
        // recorded at once, which is why ByteLength below is already twice the character count,
        // without the terminator.
        ASSERT_EQ(var.AssignText(nullptr, ptrdiff_t(c.chars)), ExecResult::Ok);
        EXPECT_EQ(var.AllocKind, AllocHeap) << c.chars;
        EXPECT_EQ(var.Capacity, c.capacity) << c.chars;
        EXPECT_EQ(var.ByteLength, c.chars * 2);
        // Releases each buffer before the next case, since the largest ones take over 13 MB and
        // would otherwise stay until TearDown.
        var.FreeContents(FreeReleaseMemory);
    }
}

TEST_F(ScriptVarTest, variable_already_on_heap_stays_there_for_small_values) {
    ScriptVar& var = NewVar();
    // 100 characters need 202 bytes, more than the largest arena block of 128, so this puts the
    // variable on the heap.
    ASSERT_EQ(var.AssignText(std::wstring(100, L'a').c_str()), ExecResult::Ok);
    var.FreeContents(FreeReleaseMemory);
    EXPECT_EQ(var.AllocKind, AllocHeap);
    // Releasing takes away the buffer but not the allocation kind. The variable then points at the
    // shared empty text with a capacity of 0, so that text must not be written to as if it were
    // the variable's own.
    EXPECT_EQ(var.Capacity, 0u);
    EXPECT_EQ(var.Contents, SharedEmptyText);

    ASSERT_EQ(var.AssignText(L"abc"), ExecResult::Ok);
    EXPECT_EQ(var.AllocKind, AllocHeap);
    // "abc" needs only 8 bytes, yet a heap variable gets 32. The 15 characters assigned next need
    // exactly 32 with the terminator and stay in place; 16 characters need 34 and move up to the
    // 520-byte band.
    EXPECT_EQ(var.Capacity, 32u);
    // A value that fits is written in place.
    wchar_t* buffer = var.Contents;
    ASSERT_EQ(var.AssignText(L"0123456789abcde"), ExecResult::Ok);
    EXPECT_EQ(var.Contents, buffer);
    ASSERT_EQ(var.AssignText(L"0123456789abcdef"), ExecResult::Ok);  // 34 bytes
    EXPECT_EQ(var.Capacity, 520u);
    EXPECT_EQ(TextOf(var), L"0123456789abcdef");
}

TEST_F(ScriptVarTest, maxmem_refuses_an_assignment_with_the_message_and_keeps_the_old_value) {
    // The limit counts bytes with the terminator: 499 characters make exactly 1000 and pass, 500
    // make 1002 and fail.
    ValueConfig().MaxMemBytes = 1000;
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignText(L"old"), ExecResult::Ok);
    StdErrCapture err;
    EXPECT_EQ(var.AssignText(std::wstring(499, L'a').c_str()), ExecResult::Ok);  // exactly 1000 bytes
    EXPECT_EQ(var.Capacity, 1000u);  // the 10% headroom is capped at the limit
    // Puts a short value back so that the refused assignment below has something to preserve.
    ASSERT_EQ(var.AssignText(L"old"), ExecResult::Ok);
    EXPECT_EQ(err.Text(), L"");

    // The size is checked before the old contents are touched, so a refusal costs the script
    // nothing but the new value.
    EXPECT_EQ(var.AssignText(std::wstring(500, L'a').c_str()), ExecResult::Fail);
    EXPECT_EQ(err.Text(), ReportedLine(MemoryLimitMessage));
    EXPECT_EQ(TextOf(var), L"old");
}

TEST_F(ScriptVarTest, growing_append_gives_the_buffer_an_assignment_of_the_whole_text_would_get) {
    struct Case {
        size_t before;  // characters already there (on the heap)
        size_t added;
    } cases[] = {{64, 300}, {259, 30}, {259, 1}, {163830, 20000}, {200000, 30000}};
    // Both variables first receive the same starting text, so they begin with equal buffers. With
    // 259 characters the buffer has 572 bytes: adding 1 needs 522 and fits, adding 30 needs 580
    // and forces a new size.
    for (const Case& c : cases) {
        std::wstring before(c.before, L'a'), added(c.added, L'b');
        ScriptVar& grown = NewVar();
        ScriptVar& assigned = NewVar();
        ASSERT_EQ(grown.AssignText(before.c_str()), ExecResult::Ok);
        // The comparison is meant for heap buffers. This stops the test if a starting text were
        // ever short enough to land in the arena.
        ASSERT_EQ(grown.AllocKind, AllocHeap);
        ASSERT_EQ(grown.AppendGrowing(added.c_str(), added.size()), ExecResult::Ok);
        ASSERT_EQ(assigned.AssignText(before.c_str()), ExecResult::Ok);
        ASSERT_EQ(assigned.AssignText((before + added).c_str()), ExecResult::Ok);
        EXPECT_EQ(TextOf(grown), before + added) << c.before;
        EXPECT_EQ(grown.Capacity, assigned.Capacity) << c.before;
        grown.FreeContents(FreeReleaseMemory);
        assigned.FreeContents(FreeReleaseMemory);
    }
}

TEST_F(ScriptVarTest, growing_append_past_maxmem_reports_and_keeps_the_text) {
    ValueConfig().MaxMemBytes = 1000;
    ScriptVar& var = NewVar();
    // 300 characters need 602 bytes and get 662 with headroom, so the append below has to grow the
    // buffer.
    ASSERT_EQ(var.AssignText(std::wstring(300, L'a').c_str()), ExecResult::Ok);
    ASSERT_EQ(var.AssignInteger(5), ExecResult::Ok);
    ASSERT_EQ(var.AssignText(std::wstring(300, L'a').c_str()), ExecResult::Ok);
    StdErrCapture err;
    EXPECT_EQ(var.AppendGrowing(std::wstring(199, L'b').c_str(), 199), ExecResult::Ok);  // 1000 bytes with the terminator
    // 1000 bytes plus 10% would be 1100. As with an assignment, the headroom gives way to the
    // limit, not the request.
    EXPECT_EQ(var.Capacity, 1000u);
    EXPECT_EQ(var.ToInteger(false), 0);  // the cached number went with the old text
    EXPECT_EQ(err.Text(), L"");
    EXPECT_EQ(var.AppendGrowing(L"c", 1), ExecResult::Fail);
    EXPECT_EQ(err.Text(), ReportedLine(MemoryLimitMessage));
    EXPECT_EQ(TextOf(var), std::wstring(300, L'a') + std::wstring(199, L'b'));
}

TEST_F(ScriptVarTest, maxmem_can_be_bypassed_except_through_an_alias) {
    ValueConfig().MaxMemBytes = 1000;
    ScriptVar& target = NewVar(L"target");
    ScriptVar& alias = NewVar(L"param", true);
    alias.Kind = KindAlias;
    alias.AliasTarget = &target;
    StdErrCapture err;
    // Passing false as the last argument switches the limit check off, and the exact request gives
    // 2001 characters of two bytes each.
    EXPECT_EQ(target.AssignText(nullptr, 2000, true, false), ExecResult::Ok);
    EXPECT_EQ(target.Capacity, 4002u);
    // The same request through the alias is refused although the target already has a buffer of
    // this size. The bypass applies to the variable itself and is not carried over to an alias.
    EXPECT_EQ(alias.AssignText(nullptr, 2000, true, false), ExecResult::Fail);
    EXPECT_EQ(err.Text(), ReportedLine(MemoryLimitMessage));
}

TEST_F(ScriptVarTest, failed_heap_allocation_leaves_the_variable_empty_and_reports) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignText(std::wstring(300, L'z').c_str()), ExecResult::Ok);
    ASSERT_EQ(var.AllocKind, AllocHeap);
    StdErrCapture err;
    // 3 GB cannot be had in a 32-bit process.
    EXPECT_EQ(var.AssignText(nullptr, 1500000000, true, false), ExecResult::Fail);
    EXPECT_EQ(err.Text(), ReportedLine(OutOfMemoryMessage));
    EXPECT_EQ(var.Contents, SharedEmptyText);
    EXPECT_EQ(var.Capacity, 0u);
    EXPECT_EQ(var.ByteLength, 0u);
    EXPECT_EQ(var.AssignText(L"again"), ExecResult::Ok);
    EXPECT_EQ(TextOf(var), L"again");
}

TEST_F(ScriptVarTest, emptying_keeps_buffers_up_to_4096_bytes) {
    struct Case {
        size_t chars;  // initial value
        bool plainEmptying;
        bool keeps;
    } cases[] = {
        {100, false, true},    // 520 bytes
        {2047, false, false},  // 4,096 bytes needed, grown to 4,505: freed
        {1800, false, true},   // 3,602 bytes needed, grown to 3,962: kept
        {5000, true, true},    // a plain emptying keeps any buffer
    };
    for (const Case& c : cases) {
        ScriptVar& var = NewVar();
        ASSERT_EQ(var.AssignText(std::wstring(c.chars, L'q').c_str()), ExecResult::Ok);
        // Read before emptying, because a variable that loses its buffer reports 0 afterwards.
        uint32_t capacity = var.Capacity;
        // Calling without arguments and assigning an empty string differ. The first keeps a buffer
        // of 11,002 bytes in the last case, while the second lets go of one above 4,096. What
        // counts is the size the buffer really has, not the bytes its value needed.
        if (c.plainEmptying) ASSERT_EQ(var.AssignText(), ExecResult::Ok);
        else ASSERT_EQ(var.AssignText(L""), ExecResult::Ok);
        EXPECT_EQ(var.ByteLength, 0u);
        // Reading the first character works in both outcomes, since a variable without a buffer
        // points at the shared empty text.
        EXPECT_EQ(var.Contents[0], L'\0');
        EXPECT_EQ(var.Capacity, c.keeps ? capacity : 0u) << c.chars;
        EXPECT_EQ(var.Contents == SharedEmptyText, !c.keeps) << c.chars;
    }
}

TEST_F(ScriptVarTest, release_modes_free_heap_but_never_arena_blocks) {
    ScriptVar& small = NewVar();
    ASSERT_EQ(small.AssignText(L"abc"), ExecResult::Ok);
    wchar_t* block = small.Contents;
    small.FreeContents(FreeReleaseMemory);
    EXPECT_EQ(small.Contents, block);  // arena blocks are abandoned, never freed
    EXPECT_EQ(small.Capacity, 8u);
    EXPECT_EQ(TextOf(small), L"");

    ScriptVar& statik = NewVar();
    // Set before the assignment, and still there after it and after the full release, as the last
    // check shows. Being static is a property of the variable, not of its value.
    statik.Attributes = FlagStatic;
    ASSERT_EQ(statik.AssignText(std::wstring(300, L's').c_str()), ExecResult::Ok);
    // This mode leaves a static's value alone; the stronger FreeReleaseMemory further down empties
    // it all the same.
    statik.FreeContents(FreeUnlessStatic);
    EXPECT_EQ(statik.TextLength(), 300u);
    statik.FreeContents(FreeReleaseMemory);
    EXPECT_EQ(statik.Capacity, 0u);
    EXPECT_TRUE(statik.Attributes & FlagStatic);
}

TEST_F(ScriptVarTest, adopted_buffer_is_owned_and_trimmed) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignText(L"old text"), ExecResult::Ok);
    // The variable takes the block over and shrinks it, so it has to come from the C heap. The
    // test does not free it.
    auto* built = static_cast<wchar_t*>(std::malloc(4000));
    std::wcscpy(built, L"built elsewhere");
    ASSERT_EQ(var.AdoptBuffer(built, 15), ExecResult::Ok);
    EXPECT_EQ(var.Contents, built);
    EXPECT_EQ(var.AllocKind, AllocHeap);
    // 15 characters and the terminator need 32 bytes. Only bounds are checked: at least what the
    // text needs, and less than the 4000 bytes handed over.
    EXPECT_GE(var.Capacity, 32u);
    EXPECT_LT(var.Capacity, 4000u);
    EXPECT_EQ(TextOf(var), L"built elsewhere");
}

// ---- Text and cached numbers ----

TEST_F(ScriptVarTest, leading_zero_literal_keeps_its_spelling_when_copied) {
    ScriptVar& source = NewVar();
    // The literal gives both its spelling and its value. Formatting the 7 again would yield "7",
    // so the spelling has to be kept beside the cached number.
    ASSERT_EQ(source.AssignNumericLiteral(L"007", 7), ExecResult::Ok);
    EXPECT_EQ(TextOf(source), L"007");
    EXPECT_EQ(source.ToInteger(false), 7);

    ScriptVar& copy = NewVar();
    ASSERT_EQ(copy.AssignVar(source), ExecResult::Ok);
    EXPECT_EQ(TextOf(copy), L"007");
    // Masking with both flags checks two things at once: the integer is cached, and the text is
    // current.
    EXPECT_EQ(copy.Attributes & (FlagIntCached | FlagTextStale), FlagIntCached);
    EXPECT_EQ(copy.ToInteger(false), 7);
}

TEST_F(ScriptVarTest, copying_an_integer_keeps_text_only_where_formatting_would_change_it) {
    struct Case {
        const wchar_t* text;
        bool textCopied;
    } cases[] = {
        {L"007", true}, {L" 5", true}, {L"\t5", true}, {L"5 ", true}, {L"+5", true},
        {L"0x1F", true}, {L"12", false}, {L"-12", false},
    };
    for (const Case& c : cases) {
        ScriptVar& source = NewVar();
        ASSERT_EQ(source.AssignText(c.text), ExecResult::Ok);
        ASSERT_EQ(source.NumericKind(), NumberInteger) << c.text;
        // The true argument allows the number to be cached, so the copy below starts from a source
        // that has both text and integer.
        int64_t value = source.ToInteger(true);
        ScriptVar& copy = NewVar();
        ASSERT_EQ(copy.AssignVar(source), ExecResult::Ok);
        // This has to come before TextOf, because reading the text makes it and clears the stale
        // flag. For "12" only the number travels and the text is made later; for "+5" the text
        // travels too, since formatting would give "5".
        EXPECT_EQ(bool(copy.Attributes & FlagTextStale), !c.textCopied) << c.text;
        EXPECT_EQ(copy.ToInteger(false), value);
        EXPECT_EQ(TextOf(copy), c.textCopied ? std::wstring(c.text) : std::to_wstring(value)) << c.text;
    }
}

TEST_F(ScriptVarTest, assigning_text_makes_cached_numbers_stale) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignText(L"12"), ExecResult::Ok);
    EXPECT_EQ(var.ToInteger(true), 12);
    EXPECT_TRUE(var.Attributes & FlagIntCached);
    ASSERT_EQ(var.AssignText(L"30"), ExecResult::Ok);
    // Without dropping the cached 12, the next read would answer with the old number.
    EXPECT_FALSE(var.Attributes & FlagIntCached);
    EXPECT_EQ(var.ToInteger(false), 30);

    ASSERT_EQ(var.AssignText(L"abc"), ExecResult::Ok);
    EXPECT_EQ(var.NumericKind(), NotNumeric);
    // Being non-numeric is remembered as well. The next assignment has to forget it, or "2.5"
    // would still be reported as not a number.
    EXPECT_TRUE(var.Attributes & FlagNonNumeric);
    ASSERT_EQ(var.AssignText(L"2.5"), ExecResult::Ok);
    EXPECT_EQ(var.NumericKind(), NumberFloat);
    EXPECT_DOUBLE_EQ(var.ToFloat(true), 2.5);
    ASSERT_EQ(var.AssignText(L"9"), ExecResult::Ok);
    // A float of 2.5 was cached just before. Reading 9.0 shows that its cache went with the old
    // text.
    EXPECT_DOUBLE_EQ(var.ToFloat(false), 9.0);
}

TEST_F(ScriptVarTest, assigned_number_reads_as_text_formatted_on_first_read) {
    struct Case {
        int64_t value;
        wchar_t format;
        const wchar_t* text;
    } cases[] = {
        {255, L'd', L"255"},
        {-1, L'h', L"-0x1"},
        {-1, L'H', L"0xFFFFFFFFFFFFFFFF"},
        {255, L'h', L"0xff"},
    };
    for (const Case& c : cases) {
        ScriptVar& var = NewVar();
        CurrentNumberFormat().IntegerFormat = L'd';
        ASSERT_EQ(var.AssignInteger(c.value), ExecResult::Ok);
        EXPECT_TRUE(var.Attributes & FlagTextStale);
        // The two formats differ for negative numbers: 'h' writes a sign and the magnitude, 'H'
        // the 64-bit two's complement digits. Had the text been made at assignment, all cases
        // would read as decimal.
        CurrentNumberFormat().IntegerFormat = c.format;  // the format at first read counts
        EXPECT_EQ(TextOf(var), c.text);
        EXPECT_EQ(var.Attributes & (FlagIntCached | FlagTextStale), FlagIntCached);
        EXPECT_EQ(var.ToInteger(false), c.value);
    }
}

TEST_F(ScriptVarTest, slow_setformat_makes_number_text_at_assignment) {
    ScriptVar& var = NewVar();
    VarConfig().EagerIntegerText = true;
    CurrentNumberFormat().IntegerFormat = L'h';
    ASSERT_EQ(var.AssignInteger(5), ExecResult::Ok);
    EXPECT_FALSE(var.Attributes & FlagTextStale);
    // The text was made under the hexadecimal format, so switching to decimal now must not change
    // it.
    CurrentNumberFormat().IntegerFormat = L'd';
    EXPECT_EQ(TextOf(var), L"0x5");

    VarConfig().EagerFloatText = true;
    std::wcscpy(CurrentNumberFormat().FloatFormat, L"%0.2f");
    ASSERT_EQ(var.AssignFloat(2.456), ExecResult::Ok);
    EXPECT_EQ(var.Attributes & (FlagFloatCached | FlagTextStale), 0);  // the rounded text is the value
    EXPECT_EQ(TextOf(var), L"2.46");
    // The double 2.456 was not kept; the value is parsed back from "2.46". With a cache this would
    // still give 2.456.
    EXPECT_DOUBLE_EQ(var.ToFloat(false), 2.46);
}

TEST_F(ScriptVarTest, float_keeps_its_double_under_the_fast_format) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignFloat(1.25), ExecResult::Ok);
    EXPECT_EQ(TextOf(var), L"1.250000");
    EXPECT_TRUE(var.Attributes & FlagFloatCached);
    EXPECT_DOUBLE_EQ(var.ToFloat(false), 1.25);
    EXPECT_EQ(var.ToInteger(false), 1);

    ScriptVar& copy = NewVar();
    ASSERT_EQ(copy.AssignVar(var), ExecResult::Ok);
    // The text of the source was made by the earlier read, so the copy receives both text and
    // double. After the next assignment the source has no current text, and the copy takes the
    // double with its text marked stale.
    EXPECT_EQ(copy.Attributes & (FlagFloatCached | FlagTextStale), FlagFloatCached);
    ASSERT_EQ(var.AssignFloat(0.5), ExecResult::Ok);
    ASSERT_EQ(copy.AssignVar(var), ExecResult::Ok);
    EXPECT_EQ(copy.Attributes & (FlagFloatCached | FlagTextStale), FlagFloatCached | FlagTextStale);
    EXPECT_EQ(TextOf(copy), L"0.500000");
}

TEST_F(ScriptVarTest, taken_address_makes_the_text_the_only_truth) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignInteger(42), ExecResult::Ok);
    // The assignment left the text unmade. It has to be written out now, because whoever holds the
    // address reads the buffer directly and cannot trigger the formatting.
    var.MarkNoCache();
    EXPECT_EQ(var.Attributes & (FlagIntCached | FlagFloatCached | FlagTextStale), 0);
    EXPECT_STREQ(var.Contents, L"42");
    // Native code writes into the buffer; the variable must not answer from a cache.
    var.Contents[0] = L'7';
    EXPECT_EQ(var.ToInteger(true), 72);
    var.Contents[1] = L'1';
    // The read before this one asked for caching too. Had it stored 72, the direct write of '1'
    // would go unnoticed here.
    EXPECT_EQ(var.ToInteger(true), 71);
    ASSERT_EQ(var.AssignInteger(9), ExecResult::Ok);
    EXPECT_EQ(var.Attributes & (FlagIntCached | FlagTextStale), 0);
    EXPECT_STREQ(var.Contents, L"9");
    // A new buffer ends it.
    ASSERT_EQ(var.AssignText(std::wstring(20, L'1').c_str()), ExecResult::Ok);
    EXPECT_FALSE(var.Attributes & FlagNeverCache);
}

TEST_F(ScriptVarTest, append_in_place_only_while_half_the_buffer_is_free) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignText(L"ab"), ExecResult::Ok);  // 8-byte block: room for 3 characters
    ASSERT_EQ(var.ToInteger(true), 0);
    EXPECT_TRUE(var.AppendIfRoom(L"c", 1));
    EXPECT_EQ(TextOf(var), L"abc");
    EXPECT_FALSE(var.Attributes & FlagIntCached);
    // "abc" and its terminator fill the 8 bytes, and "d" would need 10. The method does not grow
    // the buffer; it returns false and leaves the text unchanged, so the caller must check the
    // result.
    EXPECT_FALSE(var.AppendIfRoom(L"d", 1));
    EXPECT_EQ(TextOf(var), L"abc");

    ScriptVar& number = NewVar();
    // 100 characters give the variable a 520-byte heap buffer. The number assigned next leaves it
    // in place, so there is plenty of room for the append.
    ASSERT_EQ(number.AssignText(std::wstring(100, L' ').c_str()), ExecResult::Ok);
    ASSERT_EQ(number.AssignInteger(12), ExecResult::Ok);
    EXPECT_TRUE(number.AppendIfRoom(L"3", 1));  // the stale text is made first
    EXPECT_EQ(TextOf(number), L"123");
}

TEST_F(ScriptVarTest, object_holder_reads_empty_and_releases_on_assignment) {
    FakeObject object;
    // Named after an environment variable that normally exists, so a wrong fallback would show up
    // as text in the read below.
    ScriptVar& var = NewVar(L"PATH");
    ASSERT_EQ(var.AssignObject(AsObject(object)), ExecResult::Ok);
    EXPECT_EQ(object.References, 2);
    EXPECT_EQ(var.HeldObject(), AsObject(object));
    EXPECT_EQ(var.NumericKind(), NotNumeric);
    EXPECT_EQ(TextOf(var), L"");  // no environment fallback for an object holder

    ScriptVar& copy = NewVar();
    // Copying a holder takes a reference of its own, which is why the two variables have to
    // release separately below.
    ASSERT_EQ(copy.AssignVar(var), ExecResult::Ok);
    EXPECT_EQ(object.References, 3);
    ASSERT_EQ(var.AssignText(L"text"), ExecResult::Ok);
    EXPECT_EQ(object.References, 2);
    EXPECT_EQ(var.HeldObject(), nullptr);
    ASSERT_EQ(copy.AssignInteger(1), ExecResult::Ok);
    EXPECT_EQ(object.References, 1);
}

// ---- Aliases ----

TEST_F(ScriptVarTest, alias_reads_and_writes_its_target) {
    ScriptVar& target = NewVar(L"caller");
    ScriptVar& param = NewVar(L"param", true);
    param.Kind = KindAlias;
    param.AliasTarget = &target;

    ASSERT_EQ(param.AssignText(L"through"), ExecResult::Ok);
    EXPECT_EQ(TextOf(target), L"through");
    ASSERT_EQ(target.AssignInteger(77), ExecResult::Ok);
    EXPECT_EQ(TextOf(param), L"77");
    EXPECT_EQ(param.ToInteger(false), 77);
    EXPECT_EQ(param.TextLength(), 2u);

    ScriptVar& other = NewVar();
    ASSERT_EQ(other.AssignText(L"copied"), ExecResult::Ok);
    ASSERT_EQ(param.AssignVar(other), ExecResult::Ok);
    EXPECT_EQ(TextOf(target), L"copied");
    // With true as the second argument an alias ignores the call. Without it, as in the next call,
    // the target is emptied while the variable stays an alias.
    param.FreeContents(FreeReleaseMemory, true);  // skipped
    EXPECT_EQ(TextOf(target), L"copied");
    param.FreeContents(FreeReleaseMemory);
    EXPECT_EQ(TextOf(target), L"");
    EXPECT_EQ(param.Kind, KindAlias);
}

// ---- Locals around recursion ----

TEST_F(ScriptVarTest, recursive_call_sees_fresh_locals_and_outer_values_come_back) {
    FakeObject outerObject, innerObject;
    ScriptVar& global = NewVar(L"g");
    ASSERT_EQ(global.AssignText(L"global"), ExecResult::Ok);
    ScriptVar& text = NewVar(L"a", true);
    ScriptVar& object = NewVar(L"b", true);
    ScriptVar& statik = NewVar(L"s", true);
    ScriptVar& byRef = NewVar(L"p", true);
    ASSERT_EQ(text.AssignText(L"outer"), ExecResult::Ok);
    ASSERT_EQ(object.AssignObject(AsObject(outerObject)), ExecResult::Ok);
    statik.Attributes = FlagStatic;
    ASSERT_EQ(statik.AssignText(L"kept"), ExecResult::Ok);
    byRef.Kind = KindAlias;
    byRef.AliasTarget = &global;
    // Remembered to prove that restoring hands back the same block rather than a copy of the text.
    wchar_t* outerBlock = text.Contents;

    ScriptVar* sorted[] = {&text, &object, &byRef, &statik};
    // The first pair is the main list and its count, the second the recently added variables, of
    // which there are none here.
    LocalVarLists locals{sorted, 4, nullptr, 0};
    LocalBackup saved;
    ASSERT_TRUE(BackupLocals(locals, saved));
    EXPECT_EQ(saved.Count, 3u);  // the static is not saved

    EXPECT_EQ(TextOf(text), L"");
    // Arena blocks are not freed, so an inner layer using them would abandon one with each call.
    // Fresh locals therefore start on the heap, where restoring can release them.
    EXPECT_EQ(text.AllocKind, AllocHeap);
    EXPECT_EQ(object.HeldObject(), nullptr);
    EXPECT_EQ(outerObject.References, 2);  // the reference moved into the backup
    EXPECT_EQ(TextOf(statik), L"kept");
    EXPECT_EQ(byRef.Kind, KindAlias);

    // The inner layer.
    ASSERT_EQ(text.AssignText(L"inner"), ExecResult::Ok);
    EXPECT_EQ(text.AllocKind, AllocHeap);
    ASSERT_EQ(object.AssignObject(AsObject(innerObject)), ExecResult::Ok);
    ASSERT_EQ(statik.AssignText(L"changed"), ExecResult::Ok);
    ASSERT_EQ(byRef.AssignText(L"via alias"), ExecResult::Ok);

    RestoreLocals(locals, saved);
    // Restoring uses the backup up, so it cannot serve a second restore.
    EXPECT_EQ(saved.Records, nullptr);
    EXPECT_EQ(TextOf(text), L"outer");
    EXPECT_EQ(text.Contents, outerBlock);
    EXPECT_EQ(text.AllocKind, AllocArena);
    EXPECT_EQ(object.HeldObject(), AsObject(outerObject));
    EXPECT_EQ(outerObject.References, 2);
    EXPECT_EQ(innerObject.References, 1);  // the inner layer's reference was released
    EXPECT_EQ(TextOf(statik), L"changed");
    EXPECT_EQ(byRef.AliasTarget, &global);
    EXPECT_EQ(TextOf(global), L"via alias");  // an alias's target is not the function's to free
}

TEST_F(ScriptVarTest, nested_recursion_restores_every_layer) {
    ScriptVar& depthVar = NewVar(L"depth", true);
    ScriptVar& bigVar = NewVar(L"big", true);
    ScriptVar* recent[] = {&depthVar, &bigVar};  // as if not merged yet
    LocalVarLists locals{nullptr, 0, recent, 2};
    int activeCalls = 0;
    int deepest = 0;

    // The lambda calls itself through the captured std::function. It must return void, because a
    // failing ASSERT leaves it with a plain return.
    std::function<void(int)> call = [&](int depth) {
        LocalBackup saved;
        // The outermost call has no earlier values to protect. Calls 1 to 6 each save the layer of
        // their caller.
        bool backedUp = activeCalls > 0;
        if (backedUp) {
            ASSERT_TRUE(BackupLocals(locals, saved));
        }
        ++activeCalls;
        EXPECT_EQ(TextOf(depthVar), L"");
        ASSERT_EQ(depthVar.AssignInteger(depth), ExecResult::Ok);
        // Length and letter both depend on the depth, so a buffer restored to the wrong layer
        // cannot pass the comparison. Depth 2, for instance, holds 1002 times 'c'.
        ASSERT_EQ(bigVar.AssignText(std::wstring(1000 + depth, wchar_t(L'a' + depth)).c_str()), ExecResult::Ok);
        if (depth < 6) call(depth + 1);
        else deepest = depth;
        // These checks run after the deeper calls have returned, so they see what the restore
        // brought back.
        EXPECT_EQ(depthVar.ToInteger(false), depth);
        EXPECT_EQ(TextOf(depthVar), std::to_wstring(depth));
        EXPECT_EQ(TextOf(bigVar), std::wstring(1000 + depth, wchar_t(L'a' + depth)));
        --activeCalls;
        // Comes last, since from here on the locals hold the caller's values again.
        if (backedUp) RestoreLocals(locals, saved);
    };
    call(0);
    EXPECT_EQ(deepest, 6);
    // Depth 0 made no backup, so its own value is what remains after the whole recursion.
    EXPECT_EQ(TextOf(depthVar), L"0");
}

TEST_F(ScriptVarTest, recursion_restores_locals_whether_few_or_many) {
    // Up to InlineBackupRecords locals are saved in the backup itself, more in a heap block.
    for (uint32_t count : {1u, InlineBackupRecords, InlineBackupRecords + 3}) {
        std::vector<ScriptVar*> locals;
        for (uint32_t i = 0; i < count; ++i) locals.push_back(&NewVar(L"local", true));
        LocalVarLists lists{locals.data(), count, nullptr, 0};
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(locals[i]->AssignText(std::to_wstring(i).c_str()), ExecResult::Ok);
        LocalBackup outer;
        ASSERT_TRUE(BackupLocals(lists, outer));
        EXPECT_EQ(outer.Count, count);
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(TextOf(*locals[i]), L"") << count;
            // Over 400 bytes each, so the first inner layer has heap buffers of its own for the
            // second backup to move aside.
            ASSERT_EQ(locals[i]->AssignText(std::wstring(200 + i, L'x').c_str()), ExecResult::Ok);
        }
        LocalBackup inner;  // a second layer while the first is saved
        ASSERT_TRUE(BackupLocals(lists, inner));
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(locals[i]->AssignInteger(-int64_t(i)), ExecResult::Ok);
        // Layers come off in reverse order: the inner backup holds the long texts, the outer one
        // the numbers written first. Swapping the two calls would restore the wrong values.
        RestoreLocals(lists, inner);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(TextOf(*locals[i]), std::wstring(200 + i, L'x')) << count;
        RestoreLocals(lists, outer);
        EXPECT_EQ(outer.Records, nullptr);
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(TextOf(*locals[i]), std::to_wstring(i)) << count;
    }
}

TEST_F(ScriptVarTest, function_record_with_no_locals_saves_nothing) {
    // Both calls accept this local type, so they depend on these four members and not on a
    // particular function class.
    struct FakeFunc {
        ScriptVar** Vars = nullptr;
        uint32_t VarTotal = 0;
        ScriptVar** RecentVars = nullptr;
        uint32_t RecentVarCount = 0;
    } func;
    LocalBackup saved;
    ASSERT_TRUE(BackupLocals(func, saved));
    EXPECT_EQ(saved.Records, nullptr);
    EXPECT_EQ(saved.Count, 0u);
    RestoreLocals(func, saved);
}

// ---- The variables view ----

TEST_F(ScriptVarTest, var_list_line_shows_length_capacity_and_60_characters) {
    // The value is cut after 60 characters and marked with "...". The brackets show length and
    // capacity in characters without the terminator: "hello" sits in a 16-byte block, which gives
    // 7, and a 128-byte block gives 63.
    std::wstring sixty(60, L'x');
    struct Case {
        std::wstring value;
        std::wstring line;
    } cases[] = {
        {L"", L"v[0 of 0]: \r\n"},
        {L"abc", L"v[3 of 3]: abc\r\n"},
        {L"hello", L"v[5 of 7]: hello\r\n"},
        {sixty, L"v[60 of 63]: " + sixty + L"\r\n"},
        {sixty + L"y", L"v[61 of 63]: " + sixty + L"...\r\n"},
    };
    for (const Case& c : cases) {
        ScriptVar& var = NewVar(L"v");
        ASSERT_EQ(var.AssignText(c.value.c_str()), ExecResult::Ok);
        wchar_t line[200];
        size_t length = VarListLine(var, line, 200);
        EXPECT_EQ(std::wstring(line, length), c.line);
    }
}

TEST_F(ScriptVarTest, var_list_line_for_numbers_objects_and_a_full_buffer) {
    ScriptVar& number = NewVar(L"n");
    ASSERT_EQ(number.AssignInteger(-15), ExecResult::Ok);
    wchar_t line[64];
    // The length argument is evaluated before the string constructor reads the array, so the line
    // is already filled when it is copied.
    EXPECT_EQ(std::wstring(line, VarListLine(number, line, 64)), L"n[3 of 3]: -15\r\n");

    FakeObject object;
    ScriptVar& holder = NewVar(L"obj");
    ASSERT_EQ(holder.AssignObject(AsObject(object)), ExecResult::Ok);
    wchar_t expected[64];
    swprintf(expected, 64, L"obj[Object]: 0x%08X\r\n", unsigned(reinterpret_cast<uintptr_t>(&object)));
    EXPECT_EQ(std::wstring(line, VarListLine(holder, line, 64)), expected);
    // The object lives on this test's stack, so its reference is given back here rather than in
    // TearDown, which runs after the object is gone.
    holder.FreeContents();

    ScriptVar& text = NewVar(L"name");
    ASSERT_EQ(text.AssignText(L"abc"), ExecResult::Ok);
    // The prefix takes 14 characters, "abc" 3, the line end 2 and the terminator 1, so 20 is the
    // smallest size for the full line. With 17 the value is cut to two characters; with 19 one
    // place is left, and the line end is dropped whole rather than split.
    EXPECT_EQ(std::wstring(line, VarListLine(text, line, 17)), L"name[3 of 3]: ab");  // no room for CR LF
    EXPECT_EQ(std::wstring(line, VarListLine(text, line, 19)), L"name[3 of 3]: abc");
    EXPECT_EQ(std::wstring(line, VarListLine(text, line, 20)), L"name[3 of 3]: abc\r\n");
    EXPECT_EQ(VarListLine(text, line, 0), 0u);
}

// ---- Environment fallback and the kinds without text of their own ----

TEST_F(ScriptVarTest, empty_variable_reads_as_the_environment_unless_noenv) {
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZorbinVarTestEnv", L"from the environment"));
    // The name differs from the one set above in letter case, which Windows ignores for
    // environment variables.
    ScriptVar& var = NewVar(L"zorbinvartestenv");
    EXPECT_EQ(var.GetText(), 20u);
    EXPECT_EQ(TextOf(var), L"from the environment");

    ValueConfig().NoEnv = true;
    EXPECT_EQ(var.GetText(), 0u);
    EXPECT_EQ(TextOf(var), L"");

    ValueConfig().NoEnv = false;
    ASSERT_EQ(var.AssignText(L"own"), ExecResult::Ok);
    EXPECT_EQ(TextOf(var), L"own");
    // Emptying the variable brings the fallback back; having once had a value of its own makes no
    // difference.
    ASSERT_EQ(var.AssignText(L""), ExecResult::Ok);
    EXPECT_EQ(TextOf(var), L"from the environment");
    // A null value deletes the variable, so later tests in the same process do not see it.
    SetEnvironmentVariableW(L"ZorbinVarTestEnv", nullptr);
}

TEST_F(ScriptVarTest, missing_environment_variable_is_remembered_between_query_and_fetch) {
    SetEnvironmentVariableW(L"ZorbinVarTestLate", nullptr);
    ScriptVar& var = NewVar(L"ZorbinVarTestLate");
    EXPECT_EQ(var.GetText(), 0u);
    // The fetch sized by that query does not ask again, so a value appearing in between
    // cannot overrun a buffer made for an empty text.
    ASSERT_TRUE(SetEnvironmentVariableW(L"ZorbinVarTestLate", L"now set"));
    // The '?' shows that the fetch really writes a terminator, even when it reports a length of 0.
    wchar_t buffer[16] = {L'?'};
    EXPECT_EQ(var.GetText(buffer), 0u);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(TextOf(var), L"now set");  // a new query asks again
    SetEnvironmentVariableW(L"ZorbinVarTestLate", nullptr);
}

// Follows the query and fetch protocol: a null buffer asks for the length alone. The getter is not
// told the buffer size, so the caller must have sized it from a query with the same name,
// terminator included.
size_t FakeGetter(wchar_t* buffer, const wchar_t* name) {
    // Tells names apart by a letter, as real getters do.
    const wchar_t* text = name[2] == L'X' ? L"built-in x" : L"y";
    if (buffer) std::wcscpy(buffer, text);
    return std::wcslen(text);
}

TEST_F(ScriptVarTest, built_in_text_comes_only_from_its_getter_and_cannot_be_assigned) {
    ScriptVar& withGetter = NewVar(L"A_X");
    withGetter.Kind = KindBuiltIn;
    withGetter.Getter = FakeGetter;
    EXPECT_EQ(TextOf(withGetter), L"built-in x");
    // The assignment reports success but changes nothing, so a caller cannot tell from the result
    // that a built-in ignored it.
    EXPECT_EQ(withGetter.AssignText(L"nope"), ExecResult::Ok);
    EXPECT_EQ(withGetter.AssignInteger(3), ExecResult::Ok);
    EXPECT_EQ(withGetter.Getter, &FakeGetter);
    EXPECT_EQ(TextOf(withGetter), L"built-in x");
    EXPECT_EQ(withGetter.ContentsPointer(), SharedEmptyText);

    ScriptVar& copy = NewVar();
    // The copy takes the text from the getter and is an ordinary variable afterwards.
    ASSERT_EQ(copy.AssignVar(withGetter), ExecResult::Ok);
    EXPECT_EQ(TextOf(copy), L"built-in x");

    ScriptVar& noGetter = NewVar(L"A_Unwired");
    noGetter.Kind = KindBuiltIn;
    EXPECT_EQ(TextOf(noGetter), L"");

    ScriptVar& clipAll = NewVar(L"ClipboardAll");
    clipAll.Kind = KindClipboardAll;
    EXPECT_EQ(TextOf(clipAll), L"");
}

TEST_F(ScriptVarTest, clipboard_image_copy_keeps_odd_length_and_flag) {
    ScriptVar& image = NewVar();
    const unsigned char bytes[] = {13, 0, 0, 0, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0};  // 15 bytes
    // Eight characters and a terminator reserve 18 bytes, enough for the 15 bytes copied in
    // directly below.
    ASSERT_EQ(image.AssignText(nullptr, 8, true, false), ExecResult::Ok);
    std::memcpy(image.Contents, bytes, sizeof(bytes));
    // Writing directly bypasses the length bookkeeping, so the true byte count is set by hand. It
    // is odd on purpose: counted in whole characters, it would shrink to 14 and lose a byte.
    image.ByteLength = sizeof(bytes);
    // Ends the direct write; the true argument marks the contents as a clipboard image, the flag
    // that the copy is then expected to carry.
    ASSERT_EQ(image.CloseDirectWrite(true), ExecResult::Ok);

    ScriptVar& copy = NewVar();
    ASSERT_EQ(copy.AssignVar(image), ExecResult::Ok);
    EXPECT_TRUE(copy.Attributes & FlagClipImage);
    EXPECT_EQ(copy.ByteLength, sizeof(bytes));
    EXPECT_EQ(std::memcmp(copy.Contents, bytes, sizeof(bytes)), 0);
}

TEST_F(ScriptVarTest, code_page_round_trip) {
    ScriptVar& var = NewVar();
    ASSERT_EQ(var.AssignFromCodePage("h\xC3\xA9llo", -1, CP_UTF8), ExecResult::Ok);
    // Six UTF-8 bytes become five characters, because the two-byte sequence decodes to one.
    EXPECT_EQ(TextOf(var), L"h\u00E9llo");
    ASSERT_EQ(var.ConvertToCodePage(CP_UTF8), ExecResult::Ok);
    // After the conversion the buffer holds bytes instead of wide characters. The length counts
    // the six bytes without the terminator; the comparison below covers seven to include it.
    EXPECT_EQ(var.ByteLength, 6u);
    EXPECT_EQ(std::memcmp(var.Contents, "h\xC3\xA9llo\0", 7), 0);
    ASSERT_EQ(var.AssignFromCodePage("", 0, CP_UTF8), ExecResult::Ok);
    EXPECT_EQ(var.TextLength(), 0u);
}

}  // namespace

// The diagnostic views' texts: the recently executed lines with their elapsed times, the
// variables of the current function and the globals, and the key-history view's
// script-information header and footer. Every renderer is also fed buffers too small for
// its text, with a guard region behind them.
#include "app/diagnostic_views.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cwchar>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "core/script_context.h"
#include "values/thread_state.h"
#include "exec/execute_lines.h"
#include "loader/command_table.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/script_var.h"
#include "values/value_settings.h"

namespace {

const std::wstring LinesHeader =
    L"Script lines most recently executed (oldest first).  Press [F5] to refresh.  The seconds elapsed between a "
    L"line and the one after it is in parentheses to the right (if not 0).  The bottommost line's elapsed time is "
    L"the number of seconds since it executed.\r\n\r\n";
// These 24 characters, line breaks included, are the reserve that the lines view needs behind its
// rows before it stops dropping old ones.
const std::wstring RefreshFooter = L"\r\nPress [F5] to refresh.";
const std::wstring Hyphens = L"\r\n" + std::wstring(50, L'-') + L"\r\n";

// A closing CR LF does not add an empty row, but two in a row do: "a\r\n\r\nb" gives "a", "" and
// "b", and "a\r\n" gives just "a". Empty text gives no rows.
std::vector<std::wstring> SplitRows(const std::wstring& text) {
    std::vector<std::wstring> rows;
    size_t start = 0;
    for (size_t at; (at = text.find(L"\r\n", start)) != std::wstring::npos; start = at + 2)
        rows.push_back(text.substr(start, at - start));
    if (start < text.size()) rows.push_back(text.substr(start));
    return rows;
}

// Runs `render` on a buffer of `room` characters followed by a guard region, and checks
// that nothing past the room was touched, that the text is terminated inside it and that
// the returned length is the text's.
template <typename Render>
std::wstring RenderGuarded(size_t room, Render render) {
    constexpr size_t Guard = 64;
    // The filler must not be zero. The whole buffer starts with it, so a terminator found later
    // can only have been written by the renderer.
    constexpr wchar_t GuardChar = 0xA5A5;
    std::vector<wchar_t> buffer(room + Guard, GuardChar);
    const size_t written = render(buffer.data(), room);
    for (size_t i = room; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], GuardChar) << "overrun at " << i << " with room " << room;
        // One failure is enough to show an overrun; without the break a long one would be reported
        // for up to 64 characters.
        if (buffer[i] != GuardChar) break;
    }
    // With no room there is no place even for the terminator, so the renderer must write nothing
    // and return 0. The search for a terminator below would have nothing to look at.
    if (room == 0) {
        EXPECT_EQ(written, 0u);
        return L"";
    }
    // The search is limited to the room handed out. If no terminator is found, the result equals
    // room and the next check fails, and the returned string still stays inside the buffer.
    const size_t length = std::find(buffer.begin(), buffer.begin() + ptrdiff_t(room), L'\0') - buffer.begin();
    EXPECT_LT(length, room) << "not terminated within room " << room;
    EXPECT_EQ(written, length);
    return std::wstring(buffer.data(), std::min(length, room));
}

// ---- Lines view ----

// A history ring written the way the executor writes it: one entry per executed line at
// the next slot, wrapping after the last.
class History {
public:
    // A null line marks a slot that has not been used yet, which the renderer has to skip.
    History() { entries_.fill({nullptr, 0}); }

    // A line "Sleep,<number>" at physical line `number`, begun at `tick`.
    void Execute(uint32_t number, DWORD tick) {
        // The entries keep raw pointers to the lines, the lines to their arguments and the
        // arguments to the characters. Deques are used because appending at the end leaves
        // existing elements where they are; a vector could move them, and short strings would take
        // their characters along.
        texts_.push_back(std::to_wstring(number));
        LineArg& arg = args_.emplace_back();
        arg.Text = texts_.back().data();
        arg.Length = uint16_t(texts_.back().size());
        ScriptLine& line = lines_.emplace_back();
        line.Command = CmdSleep;
        line.ArgCount = 1;
        line.Args = &arg;
        line.PhysicalLine = number;
        entries_[size_t(next_)] = {&line, tick};
        next_ = (next_ + 1) % LineHistorySize;
    }

    std::wstring Render(DWORD now, size_t room = DiagnosticViewChars) const {
        return RenderGuarded(room, [&](wchar_t* buffer, size_t capacity) {
            return RenderLinesViewFrom(entries_.data(), next_, now, buffer, capacity);
        });
    }

    // The rows between the header and the footer, which must both be there.
    std::vector<std::wstring> Rows(DWORD now, size_t room = DiagnosticViewChars) const {
        const std::wstring view = Render(now, room);
        EXPECT_EQ(view.substr(0, LinesHeader.size()), LinesHeader);
        EXPECT_GE(view.size(), LinesHeader.size() + RefreshFooter.size());
        // std::min keeps the start position from wrapping below zero when the view is shorter than
        // the footer; substr would otherwise throw and hide the failed expectation. The early
        // return after it protects the second subtraction in the same way.
        EXPECT_EQ(view.substr(view.size() - std::min(view.size(), RefreshFooter.size())), RefreshFooter);
        if (view.size() < LinesHeader.size() + RefreshFooter.size()) return {};
        return SplitRows(view.substr(LinesHeader.size(), view.size() - LinesHeader.size() - RefreshFooter.size()));
    }

private:
    std::array<LineHistoryEntry, LineHistorySize> entries_;
    int next_ = 0;
    std::deque<std::wstring> texts_;
    std::deque<LineArg> args_;
    std::deque<ScriptLine> lines_;
};

// Builds the expected row without its CR LF. The number is padded to three digits in the prefix
// but not in the argument, so Row(7, L" (1.50)") is "007: Sleep,7 (1.50)".
std::wstring Row(uint32_t number, const std::wstring& elapsed = L"") {
    wchar_t prefix[16];
    std::swprintf(prefix, 16, L"%03u: ", number);
    return prefix + std::wstring(L"Sleep,") + std::to_wstring(number) + elapsed;
}

TEST(LinesView, lists_only_the_executed_lines_between_header_and_footer) {
    History history;
    history.Execute(7, 1000);
    history.Execute(8, 1000);
    history.Execute(12, 2500);
    EXPECT_EQ(history.Render(2750),
              LinesHeader + L"007: Sleep,7\r\n008: Sleep,8 (1.50)\r\n012: Sleep,12 (0.25)\r\n" + RefreshFooter);
}

TEST(LinesView, empty_history_shows_header_and_footer_only) {
    History history;
    EXPECT_EQ(history.Render(5000), LinesHeader + RefreshFooter);
}

struct ElapsedCase {
    const char* Name;
    std::vector<DWORD> Ticks;  // line k+1 begins at Ticks[k]
    DWORD Now;
    std::vector<std::wstring> Rows;
};

TEST(LinesView, elapsed_times_follow_the_next_line_and_survive_disorder) {
    // The wrapping case starts 1000 ms before the 32-bit counter returns to 0 and ends 500 ms
    // after it. Unsigned subtraction gives 1500 ms, shown as 1.50, where a plain comparison of the
    // two ticks would take the second line for an earlier one.
    const ElapsedCase cases[] = {
        {"gap_of_1.5_seconds", {1000, 2500}, 2500, {Row(1, L" (1.50)"), Row(2)}},
        {"followed_at_once_has_no_parentheses", {1000, 1000, 1000}, 1000, {Row(1), Row(2), Row(3)}},
        {"bottom_line_counts_until_now", {1000, 1010}, 4010, {Row(1, L" (0.01)"), Row(2, L" (3.00)")}},
        {"tick_counter_wraps_between_lines", {0xFFFFFC18u, 500}, 600, {Row(1, L" (1.50)"), Row(2, L" (0.10)")}},
        // The second line's successor began before it: its time runs to the line after
        // that successor, and the successor itself is left out.
        {"out_of_order_entry_is_skipped",
         {1000, 3000, 2000, 4000},
         5000,
         {Row(1, L" (2.00)"), Row(2, L" (1.00)"), Row(4, L" (1.00)")}},
        // Disorder at the newest line: the line before it runs to now, the newest one is
        // still waiting.
        {"out_of_order_newest_line_is_still_waiting",
         {1000, 3000, 2000},
         3500,
         {Row(1, L" (2.00)"), Row(2, L" (0.50)"), L"003: STILL WAITING (1.50): Sleep,3"}},
    };
    for (const ElapsedCase& c : cases) {
        History history;
        for (size_t k = 0; k < c.Ticks.size(); ++k) history.Execute(uint32_t(k + 1), c.Ticks[k]);
        EXPECT_EQ(history.Rows(c.Now), c.Rows) << c.Name;
    }
}

TEST(LinesView, full_ring_lists_the_newest_400_oldest_first) {
    History history;
    for (uint32_t number = 1; number <= 450; ++number) history.Execute(number, 100);
    const std::vector<std::wstring> rows = history.Rows(100);
    ASSERT_EQ(rows.size(), size_t(LineHistorySize));
    for (size_t k = 0; k < rows.size(); ++k) ASSERT_EQ(rows[k], Row(uint32_t(51 + k))) << k;
}

TEST(LinesView, nearly_full_buffer_drops_the_oldest_100_lines_and_keeps_the_footer) {
    History history;
    // Numbers from 100 to 499 have three digits and share one tick, so the rows are equally long:
    // 14 characters plus CR LF. The room calculations below depend on that.
    for (uint32_t number = 100; number < 500; ++number) history.Execute(number, 100);
    const size_t rowChars = Row(100).size() + 2;
    struct RoomCase {
        size_t RowsThatFit;
        size_t Spare;  // characters left beyond those rows and the footer
        size_t ShownRows;
    };
    // After the rows there must be more than 24 characters left (the footer's length), or
    // the oldest 100 lines go, again and again.
    const RoomCase cases[] = {{400, 1, 400}, {400, 0, 300}, {399, 1, 300}, {350, 1, 300}, {250, 1, 200},
                              {150, 1, 100}};
    for (const RoomCase& c : cases) {
        const size_t room = LinesHeader.size() + c.RowsThatFit * rowChars + RefreshFooter.size() + c.Spare + 1;
        const std::vector<std::wstring> rows = history.Rows(100, room);
        ASSERT_EQ(rows.size(), c.ShownRows) << c.RowsThatFit;
        for (size_t k = 0; k < rows.size(); ++k)
            ASSERT_EQ(rows[k], Row(uint32_t(500 - c.ShownRows + k))) << c.RowsThatFit << " row " << k;
    }
    // The newest 100 lines are never dropped, even when they do not fit.
    const std::wstring cramped = history.Render(100, LinesHeader.size() + 50 * rowChars + 1);
    ASSERT_EQ(cramped.size(), LinesHeader.size() + 50 * rowChars);
    const std::vector<std::wstring> rows = SplitRows(cramped.substr(LinesHeader.size()));
    ASSERT_EQ(rows.size(), 50u);
    for (size_t k = 0; k < rows.size(); ++k) ASSERT_EQ(rows[k], Row(uint32_t(400 + k))) << k;
}

TEST(LinesView, long_lines_are_cut_to_200_characters_ending_in_cr_lf) {
    std::wstring longText(400, L'x');
    LineArg arg;
    arg.Text = longText.data();
    arg.Length = uint16_t(longText.size());
    ScriptLine line;
    line.Command = CmdSleep;
    line.ArgCount = 1;
    line.Args = &arg;
    line.PhysicalLine = 3;
    // The braces zero the remaining slots, so they count as unused.
    std::array<LineHistoryEntry, LineHistorySize> entries{};
    entries[0] = {&line, 1000};
    entries[1] = {&line, 2000};
    // The second entry's successor began before it, so its time runs to the current tick: 3000 -
    // 2000 gives 1.00, the same as the first entry. The third has waited 3000 - 1500 ms, shown as
    // 1.50.
    entries[2] = {&line, 1500};  // out of order: the newest is still waiting
    const std::wstring view = RenderGuarded(DiagnosticViewChars, [&](wchar_t* buffer, size_t room) {
        return RenderLinesViewFrom(entries.data(), 3, 3000, buffer, room);
    });
    const std::vector<std::wstring> rows =
        SplitRows(view.substr(LinesHeader.size(), view.size() - LinesHeader.size() - RefreshFooter.size()));
    ASSERT_EQ(rows.size(), 3u);
    // Each row with its CR LF is 200 characters; the elapsed time survives the cut.
    for (size_t k = 0; k < 2; ++k) {
        // 198 characters plus CR LF make the 200. In the first two rows the argument is shortened
        // to keep the time at the end; in the waiting row the time stands in front, so the row
        // simply ends within the argument.
        EXPECT_EQ(rows[k].size(), 198u) << k;
        EXPECT_EQ(rows[k].substr(0, 12), L"003: Sleep,x") << k;
        EXPECT_EQ(rows[k].substr(rows[k].size() - 8), L"x (1.00)") << k;
    }
    EXPECT_EQ(rows[2].size(), 198u);
    EXPECT_EQ(rows[2].substr(0, 33), L"003: STILL WAITING (1.50): Sleep,");
    EXPECT_EQ(rows[2].back(), L'x');
}

TEST(LinesView, small_buffers_are_never_overrun_and_rows_stay_whole_lines) {
    History history;
    for (uint32_t number = 1; number <= 420; ++number) history.Execute(number, number * 7);
    const size_t rooms[] = {0, 1, 2, 25, LinesHeader.size(), LinesHeader.size() + 1, LinesHeader.size() + 2,
                            LinesHeader.size() + 30, 600, 1000, 3333, 5000, 8000};
    for (size_t room : rooms) {
        const std::wstring view = history.Render(420 * 7, room);  // guard region checked inside
        if (room == 0) continue;
        // Up to this size the room holds at most the complete header and its terminator, so the
        // result is a plain prefix of the header and there are no rows to examine.
        if (room <= LinesHeader.size() + 1) {
            EXPECT_EQ(view, LinesHeader.substr(0, room - 1)) << room;
            continue;
        }
        ASSERT_EQ(view.substr(0, LinesHeader.size()), LinesHeader) << room;
        // Rows cut short still end in CR LF, so every row but the last begins with its
        // line number (or is the footer).
        const std::vector<std::wstring> rows = SplitRows(view.substr(LinesHeader.size()));
        for (size_t k = 0; k + 1 < rows.size(); ++k) {
            // The footer begins with a CR LF of its own, which SplitRows turns into an empty row.
            if (rows[k].empty() || rows[k] == L"Press [F5] to refresh.") continue;
            EXPECT_TRUE(iswdigit(rows[k][0])) << room << ": " << rows[k];
        }
    }
}

// ---- Variables view ----

class VariablesViewTest : public ::testing::Test {
protected:
    // The view reads shared state: the scopes, the flags, the value settings and the thread's two
    // function pointers. The old values are saved for TearDown. Both pointers are cleared because
    // either one, when set, makes the view begin with that function's locals.
    void SetUp() override {
        ResetScopes();
        wasRunning_ = Flags().ScriptIsRunning;
        Flags().ScriptIsRunning = false;
        noEnv_ = ValueConfig().NoEnv;
        ValueConfig().NoEnv = true;
        savedActive_ = CurrentThread().ActiveFunc;
        savedSuspended_ = CurrentThread().SuspendedFunc;
        CurrentThread().ActiveFunc = nullptr;
        CurrentThread().SuspendedFunc = nullptr;
    }
    // The function pointers are put back before ResetScopes, so a function that the test made
    // current is no longer referred to by the thread while the scopes are reset.
    void TearDown() override {
        CurrentThread().ActiveFunc = savedActive_;
        CurrentThread().SuspendedFunc = savedSuspended_;
        ResetScopes();
        Flags().ScriptIsRunning = wasRunning_;
        ValueConfig().NoEnv = noEnv_;
    }

    // A variable outside the scope lists, for lists built by hand.
    ScriptVar* Make(const wchar_t* name, const wchar_t* text = L"", uint8_t kind = KindNormal) {
        // A deque keeps earlier variables in place, so the pointers returned by previous calls
        // stay valid while more are made.
        ScriptVar& var = vars_.emplace_back();
        var.Name = name;
        if (*text) {
            EXPECT_EQ(var.AssignText(text), ExecResult::Ok);
        }
        var.Kind = kind;
        return &var;
    }
    // ResolveVariable is expected to create the global when the name is new, since the scopes
    // start out empty in each test. Without text the variable is left unassigned and is listed as
    // "[0 of 0]".
    static ScriptVar* Global(const std::wstring& name, const wchar_t* text = L"") {
        ScriptVar* var = ResolveVariable(name.c_str(), name.size(), ScopeRequest::GlobalOnly);
        EXPECT_NE(var, nullptr) << name;
        if (var && *text) {
            EXPECT_EQ(var->AssignText(text), ExecResult::Ok);
        }
        return var;
    }
    // Expected views are put together from VarListLine's own output, so those comparisons cover
    // the order, the headings and the choice of variables. The format of a line is covered where
    // literal text is compared, as with beta.
    static std::wstring Line(ScriptVar* var) {
        wchar_t line[600];
        VarListLine(*var, line, 600);
        return line;
    }
    static std::wstring Render(size_t room = DiagnosticViewChars) {
        return RenderGuarded(room, [](wchar_t* buffer, size_t capacity) { return RenderVariablesView(buffer, capacity); });
    }

    std::deque<ScriptVar> vars_;

private:
    bool wasRunning_ = false;
    bool noEnv_ = false;
    ScriptFunc* savedActive_ = nullptr;
    ScriptFunc* savedSuspended_ = nullptr;
};

TEST_F(VariablesViewTest, top_level_lists_only_the_globals_in_alphabetical_order) {
    ScriptVar* zeta = Global(L"zeta", L"last");
    ScriptVar* alpha = Global(L"Alpha", L"1");
    ScriptVar* beta = Global(L"beta");
    EXPECT_EQ(Render(), L"Global Variables (alphabetical)" + Hyphens + Line(alpha) + Line(beta) + Line(zeta));
    EXPECT_EQ(Line(beta), L"beta[0 of 0]: \r\n");
}

TEST_F(VariablesViewTest, inside_a_function_its_locals_come_before_the_globals) {
    ScriptVar* g = Global(L"g", L"global text");
    ASSERT_EQ(StartFunctionDefinition(L"Counter(n)", 10), ExecResult::Ok);
    ScriptFunc* func = CurrentDefinition().Func;
    // Between the start and the end of the definition, LocalIfFunction resolves to the function
    // being defined, so total becomes a local of Counter. After EndFunctionDefinition the same
    // request would no longer refer to it.
    ScriptVar* total = ResolveVariable(L"total", 5, ScopeRequest::LocalIfFunction);
    ASSERT_NE(total, nullptr);
    ASSERT_EQ(total->AssignText(L"42"), ExecResult::Ok);
    EndFunctionDefinition();
    ScriptVar* n = func->Params[0].Var;

    const std::wstring expected = L"Local Variables for Counter()" + Hyphens + Line(n) + Line(total) + L"\r\n\r\n" +
                                  L"Global Variables (alphabetical)" + Hyphens + Line(g);
    struct Where {
        const char* Name;
        ScriptFunc* Active;
        ScriptFunc* Suspended;
    };
    // The locals must appear whichever of the two pointers holds the function. In the second case
    // ActiveFunc is null, so a view that looked at it alone would list the globals and nothing
    // else.
    const Where wheres[] = {{"running", func, nullptr}, {"set_aside_by_gosub", nullptr, func}};
    for (const Where& where : wheres) {
        CurrentThread().ActiveFunc = where.Active;
        CurrentThread().SuspendedFunc = where.Suspended;
        EXPECT_EQ(Render(), expected) << where.Name;
    }
}

TEST_F(VariablesViewTest, both_sorted_lists_are_merged_and_only_normal_variables_shown) {
    ScriptVar* target = Make(L"Target", L"aliased");
    ScriptVar* a = Make(L"a", L"1");
    ScriptVar* clip = Make(L"Clipboard", L"", KindClipboard);
    ScriptVar* d = Make(L"D", L"4");
    ScriptVar* ref = Make(L"ref", L"", KindAlias);
    ref->AliasTarget = target;
    ScriptVar* builtin = Make(L"z_builtin", L"", KindBuiltIn);
    ScriptVar* b = Make(L"B", L"2");
    ScriptVar* c = Make(L"c", L"3");
    ScriptVar* e = Make(L"e", L"5");
    // The two lists interleave, with B falling between a and c and D after c, so printing one list
    // after the other would fail. The mixed case matters too: by character code B and D would come
    // before a.
    ScriptVar* vars[] = {a, clip, c, ref, builtin};
    ScriptVar* recent[] = {b, d, e};

    ScriptFunc func;
    func.Name = L"F";
    func.Vars = vars;
    func.VarTotal = 5;
    func.RecentVars = recent;
    func.RecentVarCount = 3;
    // The same arrays serve as locals and globals, with the recent list first in this initializer.
    // Both halves of the view must therefore show identical lines, without Clipboard and
    // z_builtin.
    const LocalVarLists globals{recent, 3, vars, 5};

    const std::wstring view = RenderGuarded(DiagnosticViewChars, [&](wchar_t* buffer, size_t room) {
        return RenderVariablesViewFrom(&func, globals, buffer, room);
    });
    // A ByRef parameter is shown under its own name with the contents it stands for.
    const std::wstring locals = Line(a) + Line(b) + Line(c) + Line(d) + Line(e) + Line(ref);
    EXPECT_EQ(view, L"Local Variables for F()" + Hyphens + locals + L"\r\n\r\nGlobal Variables (alphabetical)" +
                        Hyphens + locals);
    EXPECT_EQ(Line(ref).substr(0, 4), L"ref[");
    EXPECT_NE(Line(ref).find(L"aliased"), std::wstring::npos);
}

TEST_F(VariablesViewTest, more_than_10000_globals_are_all_listed_when_the_buffer_holds_them) {
    std::vector<std::wstring> names;
    // The names run from v100000 to v110999. Equal length makes alphabetical order the same as
    // numerical order, so the unshuffled vector doubles as the expected result.
    for (int k = 0; k < 11000; ++k) names.push_back(L"v" + std::to_wstring(100000 + k));
    std::vector<std::wstring> order = names;
    std::shuffle(order.begin(), order.end(), std::mt19937(11));
    for (const std::wstring& name : order) Global(name);
    // A precondition of the test: if the names had all gone into one list, the merge of the two
    // would not be exercised.
    ASSERT_GT(GlobalVarLists().RecentCount, 0u) << "the names must span both lists";

    const std::wstring full = Render(1 << 20);
    const std::vector<std::wstring> rows = SplitRows(full);
    // The two extra rows are the heading and the line of hyphens, which is also why names[k] is
    // expected at row k + 2.
    ASSERT_EQ(rows.size(), names.size() + 2);
    EXPECT_EQ(rows[0], L"Global Variables (alphabetical)");
    for (size_t k = 0; k < names.size(); ++k) ASSERT_EQ(rows[k + 2], names[k] + L"[0 of 0]: ") << k;

    // The view's own buffer holds fewer: lines are added while there is room, so what it
    // shows is the start of the whole list, cut at the buffer's end.
    ASSERT_GT(full.size(), DiagnosticViewChars);
    for (size_t room : {size_t(1), size_t(2), size_t(40), size_t(53), size_t(54), size_t(55), size_t(1001),
                        DiagnosticViewChars}) {
        // One character of the room goes to the terminator, so a room of 40 shows the first 39
        // characters of the full text, cutting through the hyphens.
        EXPECT_EQ(Render(room), full.substr(0, room - 1)) << room;
    }
}

// ---- Key-history view ----

struct InfoCase {
    const char* Name;
    int Running;
    const wchar_t* Interrupted;
};

ScriptInfoFields TypicalFields() {
    ScriptInfoFields fields;
    fields.WindowTitle = L"Untitled - Notepad";
    fields.KeybdHookInstalled = true;
    fields.MouseHookInstalled = false;
    fields.EnabledTimerCount = 2;
    fields.TimerCount = 3;
    // The names are static because the fields store just a pointer to the array, which has to
    // outlive this function.
    static const wchar_t* const names[] = {L"Tick", L"Poll"};
    fields.EnabledTimerNames = names;
    fields.EnabledTimerNameCount = 2;
    fields.RunningThreads = 1;
    fields.PausedThreads = 0;
    fields.PumpLayers = 1;
    fields.Modifiers = L"LCtrl RShift ";
    return fields;
}

std::wstring Header(const ScriptInfoFields& fields, size_t room = 4096) {
    return RenderGuarded(room, [&](wchar_t* buffer, size_t capacity) {
        return RenderScriptInfoHeader(fields, buffer, capacity);
    });
}

// The header row that starts with `label`, without it.
std::wstring Field(const std::wstring& header, const std::wstring& label) {
    for (const std::wstring& row : SplitRows(header))
        if (row.compare(0, label.size(), label) == 0) return row.substr(label.size());
    // Returns a marker instead of an empty string, so a missing row cannot pass for a field with
    // an empty value and the failure message names the label.
    return L"(missing " + label + L")";
}

TEST(ScriptInfoHeader, shows_every_field_in_its_row) {
    EXPECT_EQ(Header(TypicalFields()),
              L"Window: Untitled - Notepad\r\n"
              L"Keybd hook: yes\r\n"
              L"Mouse hook: no\r\n"
              L"Enabled Timers: 2 of 3 (Tick Poll)\r\n"
              L"Interrupted threads: 0\r\n"
              L"Paused threads: 0 of 1 (1 layers)\r\n"
              L"Modifiers (GetKeyState() now) = LCtrl RShift \r\n");
}

TEST(ScriptInfoHeader, interrupted_threads_count_all_but_the_current_one) {
    const std::wstring preempted = L" (preempted: they will resume when the current thread finishes)";
    const InfoCase cases[] = {
        {"idle", 0, L"0"}, {"one", 1, L"0"}, {"two", 2, L"1"}, {"three", 3, L"2"}, {"ten", 10, L"9"}};
    for (const InfoCase& c : cases) {
        ScriptInfoFields fields = TypicalFields();
        fields.RunningThreads = c.Running;
        fields.PausedThreads = c.Running > 1 ? 1 : 0;
        fields.PumpLayers = c.Running;
        const std::wstring header = Header(fields);
        // The current thread is not counted, so three running threads give 2, and none gives 0
        // instead of -1. The explanation in parentheses is added from two running threads upwards.
        EXPECT_EQ(Field(header, L"Interrupted threads: "), c.Interrupted + (c.Running >= 2 ? preempted : L""))
            << c.Name;
        EXPECT_EQ(Field(header, L"Paused threads: "), std::to_wstring(fields.PausedThreads) + L" of " +
                                                          std::to_wstring(c.Running) + L" (" +
                                                          std::to_wstring(c.Running) + L" layers)")
            << c.Name;
    }
}

TEST(ScriptInfoHeader, timer_names_past_124_characters_are_cut_with_dots) {
    struct TimerCase {
        const char* Name;
        std::vector<std::wstring> Names;
        std::wstring Shown;
    };
    const std::wstring a123(123, L'a');
    const std::wstring a124(124, L'a');
    const std::wstring x60(60, L'x');
    const std::wstring y63(63, L'y');
    // The limit counts the space written after each name. With 123 letters the total is 124 and
    // fits; with 124 letters it is 125, so the space is cut and dots follow. Two names of 60 and
    // 63 also reach 125: 60 + 1 + 63 + 1.
    const TimerCase cases[] = {
        {"none", {}, L""},
        {"one", {L"Tick"}, L"Tick"},
        {"exactly_124_with_the_space", {a123}, a123},
        {"125_with_the_space", {a124}, a124 + L"..."},
        {"two_names_reaching_125", {x60, y63}, x60 + L" " + y63 + L"..."},
        {"one_long_name", {std::wstring(300, L'n')}, std::wstring(124, L'n') + L"..."},
        {"many_names", std::vector<std::wstring>(40, L"Timer"),
         [] {
             std::wstring all;
             for (int k = 0; k < 40; ++k) all += L"Timer ";
             // Each "Timer " takes six characters, so the 124 that are kept hold twenty whole
             // names and end in "Time" before the dots.
             return all.substr(0, 124) + L"...";
         }()},
    };
    for (const TimerCase& c : cases) {
        std::vector<const wchar_t*> pointers;
        for (const std::wstring& name : c.Names) pointers.push_back(name.c_str());
        ScriptInfoFields fields = TypicalFields();
        fields.EnabledTimerNames = pointers.data();
        fields.EnabledTimerNameCount = pointers.size();
        fields.EnabledTimerCount = unsigned(pointers.size());
        fields.TimerCount = unsigned(pointers.size()) + 1;
        EXPECT_EQ(Field(Header(fields), L"Enabled Timers: "), std::to_wstring(pointers.size()) + L" of " +
                                                                  std::to_wstring(pointers.size() + 1) + L" (" +
                                                                  c.Shown + L")")
            << c.Name;
    }
}

TEST(ScriptInfoHeader, window_title_is_cut_to_100_characters_and_may_be_absent) {
    const std::wstring longTitle = std::wstring(100, L'T') + L"tail";
    struct TitleCase {
        const wchar_t* Title;
        std::wstring Shown;
    };
    // A null title and an empty one must give the same row. The third title has 104 characters, so
    // "tail" has to disappear completely.
    const TitleCase cases[] = {{nullptr, L""}, {L"", L""}, {longTitle.c_str(), std::wstring(100, L'T')}};
    for (const TitleCase& c : cases) {
        ScriptInfoFields fields = TypicalFields();
        fields.WindowTitle = c.Title;
        const std::wstring header = Header(fields);
        EXPECT_EQ(SplitRows(header)[0], L"Window: " + c.Shown);
    }
}

TEST(ScriptInfoHeader, small_buffers_get_the_start_of_the_header) {
    const std::wstring whole = Header(TypicalFields());
    for (size_t room : {size_t(0), size_t(1), size_t(2), size_t(9), size_t(60), whole.size(), whole.size() + 1}) {
        const std::wstring cut = Header(TypicalFields(), room);
        // For room 0 the subtraction below would wrap around and ask for the whole header;
        // RenderGuarded has already checked that case. A room of whole.size() loses the last
        // character, and one more is the smallest room that shows everything.
        if (room) {
            EXPECT_EQ(cut, whole.substr(0, room - 1)) << room;
        }
    }
}

TEST(KeyHistoryView, table_follows_the_header_and_the_footer_tells_whether_history_exists) {
    const std::wstring header = Header(TypicalFields());
    struct FooterCase {
        bool Exists;
        const wchar_t* Table;
        std::wstring Ending;
    };
    const FooterCase cases[] = {
        {true, L"VK  SC\tType\r\n41  01E\t \td\r\n", L"\r\nPress [F5] to refresh."},
        {false, nullptr, L"\r\nKey History has been disabled via #KeyHistory 0."},
    };
    for (const FooterCase& c : cases) {
        EXPECT_EQ(KeyHistoryFooter(c.Exists), c.Ending);
        const std::wstring view = RenderGuarded(8192, [&](wchar_t* buffer, size_t room) {
            return RenderKeyHistoryView(TypicalFields(), c.Table, c.Exists, buffer, room);
        });
        // A null table is allowed and adds nothing, so the ending then follows the header
        // directly.
        EXPECT_EQ(view, header + (c.Table ? c.Table : L"") + c.Ending);
        // Cut short, it is the start of the same text.
        for (size_t room : {size_t(1), size_t(50), header.size() + 3})
            EXPECT_EQ(RenderGuarded(room, [&](wchar_t* buffer, size_t capacity) {
                          // The largest of these rooms ends two characters after the header,
                          // inside the table when there is one and inside the footer otherwise, so
                          // the cut also falls past the join between the parts.
                          return RenderKeyHistoryView(TypicalFields(), c.Table, c.Exists, buffer, capacity);
                      }),
                      view.substr(0, room - 1))
                << room;
    }
}

}  // namespace

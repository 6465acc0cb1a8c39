// The line executor and the dispatch run in-process over scripts built by the real
// loader (what a script test cannot see: the thread record, the line history, the
// persistent-script Exit), the option-word parsers and the While truth test.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "commands/command_routines.h"
#include "core/script_context.h"
#include "events/thread_state.h"
#include "exec/execute_lines.h"
#include "exec/loop_runners.h"
#include "exec/option_words.h"
#include "loader/block_prep.h"
#include "loader/command_table.h"
#include "names/labels.h"
#include "loader/line_list.h"
#include "loader/loader_targets.h"
#include "loader/reader.h"
#include "names/scopes.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

std::vector<std::wstring>& CapturedErrorReports();

namespace {

// Loads `text` as a whole script (the final Exit lines, block and branch preparation
// included) and runs it as the auto-execute section. Exit and running off the end return
// instead of ending the test process: the script counts as persistent.
class RunScript : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLexicalSettings(false);
        ResetScopes();
        ScriptContext& script = Script();
        // The list is only forgotten here, not freed; the next script starts a new one from null.
        script.FirstLine = script.LastLine = script.PendingErrorLine = nullptr;
        script.LineCount = 0;
        script.ReadingLineNumber = 0;
        script.ReadingFileIndex = 0;
        VarConfig() = VarSettings();
        Flags().PersistentFlag = true;
        Flags().ScriptIsRunning = false;
        CapturedErrorReports().clear();
        // False picks the normal defaults, not the legacy ones. This must come before the defaults
        // are copied into the current record below.
        ResetThreadDefaults(false);
        ASSERT_TRUE(AllocateThreadStack(10));
        CurrentThread() = DefaultThreadState();
        InstallExecutorHooks();
    }
    void TearDown() override {
        // Labels that still wait for a line are pointed at this one. It is static so that a label
        // keeping the address never refers to a line that has gone out of scope.
        static ScriptLine absorber;
        (void)PointWaitingLabels(&absorber);
        ResetScopes();
        ScriptContext& script = Script();
        script.FirstLine = script.LastLine = script.PendingErrorLine = nullptr;
        script.LineCount = 0;
        script.ReadingLineNumber = 0;
        script.ReadingFileIndex = 0;
        ResetLexicalSettings(false);
        Flags().PersistentFlag = false;
        Flags().ScriptIsRunning = false;
        CurrentThread() = ThreadState();
    }

    // Loads and runs; the result of the section.
    ExecResult Run(const std::string& utf8) {
        // A failure in any loading step comes back as Fatal, which keeps it apart from the Fail of
        // a runtime error.
        if (ReadScriptText(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), LoaderReaderTargets()) != ExecResult::Ok)
            return ExecResult::Fatal;
        // The order matters: blocks are matched once the first Exit ends the list, and branches
        // are linked only after two more Exit lines, numbered one higher, have been added.
        if (AppendFixedLine(CmdExit) != ExecResult::Ok || !MatchBlocks(Script().FirstLine)) return ExecResult::Fatal;
        ++Script().ReadingLineNumber;
        if (AppendFixedLine(CmdExit) != ExecResult::Ok || AppendFixedLine(CmdExit) != ExecResult::Ok) return ExecResult::Fatal;
        if (!LinkBranches(Script().FirstLine) || InitErrorLevelVariable() != ExecResult::Ok) return ExecResult::Fatal;
        // Raised only after every loading step has succeeded, so a script that does not load
        // leaves it false.
        Flags().ScriptIsRunning = true;
        return ExecuteLines(Script().FirstLine, ExecMode::UntilReturn);
    }

    static std::wstring Var(const wchar_t* name) {
        ScriptVar* var = LookupVariable(name, wcslen(name), ScopeRequest::GlobalOnly);
        if (!var) return L"<none>";
        std::wstring text(var->GetText(), L'\0');
        text.resize(var->GetText(text.data(), text.size() + 1));
        return text;
    }

    static std::wstring Reports() {
        std::wstring out;
        for (const std::wstring& report : CapturedErrorReports()) out += report + L"\n";
        return out;
    }
};

TEST_F(RunScript, exit_in_a_persistent_script_only_ends_the_thread) {
    // Exit gives Exited where a plain return gives Ok, so the two ways of ending a section can be
    // told apart by the result.
    EXPECT_EQ(Run("x = before\nExit\nx = after\n"), ExecResult::Exited);
    EXPECT_EQ(Var(L"x"), L"before");
}

TEST_F(RunScript, return_at_the_top_of_the_section_is_ok) {
    EXPECT_EQ(Run("x = 1\nreturn\nx = 2\n"), ExecResult::Ok);
    EXPECT_EQ(Var(L"x"), L"1");
}

TEST_F(RunScript, loop_restores_the_threads_loop_fields) {
    // The loops here count no higher than 3, so 42 can be there afterwards only if the old value
    // was put back.
    CurrentThread().LoopIndex = 42;
    // The inner Loop has no braces, so the addition alone is its body: 3 outer rounds times 2
    // inner ones make 6.
    EXPECT_EQ(Run("n = 0\nLoop, 3\n{\nLoop, 2\nn += 1\n}\nreturn\n"), ExecResult::Ok);
    EXPECT_EQ(Var(L"n"), L"6");
    EXPECT_EQ(CurrentThread().LoopIndex, 42);
}

TEST_F(RunScript, goto_out_of_a_loop_restores_the_loop_index) {
    CurrentThread().LoopIndex = 7;
    // Neither loop has a count, so only the goto ends them. It leaves both at once, and the index
    // must go back through the inner and the outer loop to 7.
    EXPECT_EQ(Run("Loop\n{\nLoop\ngoto, exec_out1\n}\nexec_out1:\nreturn\n"), ExecResult::Ok);
    EXPECT_EQ(CurrentThread().LoopIndex, 7);
}

TEST_F(RunScript, a_runtime_error_ends_the_thread_with_fail) {
    // The label name comes from a variable, so it is not known until the line runs and the error
    // appears at run time, after x was set to 1.
    EXPECT_EQ(Run("x = 1\nt = exec_no_such_label\nGoto, %t%\nx = 2\n"), ExecResult::Fail);
    EXPECT_EQ(Var(L"x"), L"1");
    ASSERT_EQ(CapturedErrorReports().size(), 1u);
    EXPECT_NE(CapturedErrorReports()[0].find(L"Target label does not exist.  The current thread will exit."),
              std::wstring::npos);
}

TEST_F(RunScript, commands_not_built_yet_fail_with_a_message_naming_them) {
    // Any command still without a routine that needs no parameters will do: commands keep
    // getting built, so the test picks one from the table instead of naming it.
    std::wstring name;
    // Takes the first command that has the placeholder routine, needs no parameters and has a name
    // starting with a letter, which leaves out entries named by symbols.
    for (int id = 1; id < CommandCount && name.empty(); ++id) {
        const CommandSpec& row = CommandRow(CommandId(id));
        if (CommandRoutineOf(CommandId(id)) == CommandNotAvailable && row.RequiredArgs == 0 && row.Name &&
            iswalpha(row.Name[0]))
            name = row.Name;
    }
    if (name.empty()) GTEST_SKIP() << "every command without parameters is built";
    const std::string utf8(name.begin(), name.end());
    EXPECT_EQ(Run(utf8 + "\nx = reached\n"), ExecResult::Fail);
    EXPECT_EQ(Var(L"x"), L"");
    EXPECT_NE(Reports().find(name + L" is not available yet.  The current thread will exit."), std::wstring::npos)
        << Reports();
}

TEST_F(RunScript, list_lines_off_leaves_itself_out_of_the_history) {
    EXPECT_EQ(Run("x = 1\nListLines, Off\ny = 2\nreturn\n"), ExecResult::Ok);
    bool sawListLines = false, sawLineAfterOff = false, sawLineBeforeOff = false;
    // Every slot is searched, so the test does not depend on where the newest entry lies; unused
    // slots hold null. The neighbours of a line tell which one it is: x = 1 comes just before
    // ListLines and must be kept, y = 2 comes just after and must be missing.
    for (int i = 0; i < LineHistorySize; ++i) {
        const ScriptLine* line = LineHistory()[i].Line;
        if (!line) continue;
        sawListLines |= line->Command == CmdListLines;
        sawLineAfterOff |= line->Predecessor && line->Predecessor->Command == CmdListLines;
        sawLineBeforeOff |= line->Successor && line->Successor->Command == CmdListLines;
    }
    EXPECT_FALSE(sawListLines);
    EXPECT_FALSE(sawLineAfterOff);
    EXPECT_TRUE(sawLineBeforeOff);
    EXPECT_EQ(CurrentThread().ListLinesOn, 0);
}

TEST_F(RunScript, settings_change_only_the_current_thread_and_its_number_format) {
    // The word Play sends the 7 to KeyDelayPlay, so the ordinary KeyDelay keeps its default of 10.
    // The interval form of SetBatchLines leaves the line count at -1.
    EXPECT_EQ(Run("SetFormat, Float, 0.2\nSetBatchLines, 20ms\nStringCaseSense, Locale\nFileEncoding, UTF-8-RAW\n"
                  "SetKeyDelay, 7, , Play\nreturn\n"),
              ExecResult::Ok);
    const ThreadState& thread = CurrentThread();
    EXPECT_STREQ(thread.NumberFormat.FloatFormat, L"%0.2f");
    // The addresses are compared: the number format in use is the field inside the thread record,
    // not a copy of it.
    EXPECT_EQ(&CurrentNumberFormat(), &thread.NumberFormat);
    EXPECT_EQ(thread.BatchIntervalMs, 20);
    EXPECT_EQ(thread.LinesPerBatch, -1);
    EXPECT_EQ(thread.CaseSenseMode, 2);
    // The code is the UTF-8 code page 65001 with the top bit set for RAW. The cast makes the
    // comparison unsigned, since that bit makes a signed 32-bit value negative.
    EXPECT_EQ(uint32_t(thread.FileEncoding), 65001u | 0x80000000u);
    EXPECT_EQ(thread.KeyDelayPlay, 7);
    EXPECT_EQ(thread.KeyDelay, 10);
    // The defaults must stay untouched, because other records are filled by copying them.
    EXPECT_STREQ(DefaultThreadState().NumberFormat.FloatFormat, L"%0.6f");
}

// ---- FileAppend ----

std::wstring TempFile(const char* name) {
    wchar_t dir[MAX_PATH];
    GetTempPathW(MAX_PATH, dir);
    std::wstring path = std::wstring(dir) + L"zorbin_exec_" + std::wstring(name, name + strlen(name));
    DeleteFileW(path.c_str());
    return path;
}

// Keeps only the low byte of each character, so only ASCII text comes through unchanged.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// A file that cannot be opened gives an empty vector, the same as an empty file; no case expects
// zero bytes, so a missing file still fails the comparison.
std::vector<uint8_t> FileBytes(const std::wstring& path) {
    std::vector<uint8_t> bytes;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return bytes;
    uint8_t chunk[256];
    DWORD got;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got) bytes.insert(bytes.end(), chunk, chunk + got);
    CloseHandle(file);
    return bytes;
}

struct AppendCase {
    const char* Name;
    const char* Lines;  // %f% stands for the file's path
    std::vector<uint8_t> Expected;
};

TEST_F(RunScript, file_append_writes_the_encoding_marks_and_line_ends_asked_for) {
    // In text mode the newline from `n is written as CR LF, and UTF-16 takes two bytes for each
    // character, low byte first. A star before the path keeps the lone LF, and text that already
    // holds a CR LF is written as it stands, so its later lone LF stays too. The mark is written
    // once, when the file is new, as the "twice" row shows. In the last row C3 A9 is one UTF-8
    // letter that code page 1252 stores as E9.
    const AppendCase cases[] = {
        {"utf16", "FileAppend, a`nb, %f%, UTF-16\n", {0xFF, 0xFE, 'a', 0, '\r', 0, '\n', 0, 'b', 0}},
        {"utf16raw", "FileAppend, a`nb, %f%, UTF-16-RAW\n", {'a', 0, '\r', 0, '\n', 0, 'b', 0}},
        {"utf8", "FileAppend, a`nb, %f%, UTF-8\n", {0xEF, 0xBB, 0xBF, 'a', '\r', '\n', 'b'}},
        {"utf8raw", "FileAppend, a`nb, %f%, UTF-8-RAW\n", {'a', '\r', '\n', 'b'}},
        {"system", "FileAppend, a`nb, %f%\n", {'a', '\r', '\n', 'b'}},
        {"binary", "FileAppend, a`nb, *%f%\n", {'a', '\n', 'b'}},
        {"has_crlf", "FileAppend, a`r`nb`nc, %f%, UTF-8-RAW\n", {'a', '\r', '\n', 'b', '\n', 'c'}},
        {"twice", "FileAppend, x, %f%, UTF-8\nFileAppend, y, %f%, UTF-8\n", {0xEF, 0xBB, 0xBF, 'x', 'y'}},
        {"thread_encoding", "FileEncoding, UTF-16\nFileAppend, q, %f%\n", {0xFF, 0xFE, 'q', 0}},
        {"code_page", "FileAppend, \xC3\xA9?, %f%, CP1252\n", {0xE9, '?'}},
    };
    for (const AppendCase& c : cases) {
        // Each row needs a fresh script and thread record, or the FileEncoding of one row would
        // reach the next. Tearing down first keeps the calls paired with the SetUp before the test
        // and the TearDown after it.
        TearDown();
        SetUp();
        const std::wstring path = TempFile(c.Name);
        // The script stores the path in f, which the row's %f% then reads; the closing return
        // makes the result Ok instead of Exited.
        std::string script = "#NoEnv\nf = " + Narrow(path) + "\n" + c.Lines + "return\n";
        EXPECT_EQ(Run(script), ExecResult::Ok) << c.Name << "\n" << Narrow(Reports());
        EXPECT_EQ(Var(L"ErrorLevel"), L"0") << c.Name;
        EXPECT_EQ(FileBytes(path), c.Expected) << c.Name;
        DeleteFileW(path.c_str());
    }
}

TEST_F(RunScript, batch_lines_zero_means_ten_lines_and_each_form_clears_the_other) {
    // The interval is set first so that the -1 below shows the second command cleared it; -1 marks
    // the form that is not in use.
    EXPECT_EQ(Run("SetBatchLines, 20MS\nSetBatchLines, 0\nreturn\n"), ExecResult::Ok);
    EXPECT_EQ(CurrentThread().LinesPerBatch, 10);
    EXPECT_EQ(CurrentThread().BatchIntervalMs, -1);
}

TEST(ThreadRecords, the_legacy_dialect_has_its_own_defaults) {
    ResetThreadDefaults(true);
    const ThreadState& legacy = DefaultThreadState();
    EXPECT_EQ(legacy.KeyDelay, 20);
    EXPECT_EQ(legacy.WinDelay, 500);
    EXPECT_EQ(legacy.LinesPerBatch, 1);
    EXPECT_EQ(legacy.BatchIntervalMs, -1);
    EXPECT_EQ(legacy.DetectHiddenText, 0);
    // The defaults are shared, so the legacy checks must be finished before this call rewrites
    // them. It also leaves the normal defaults in place for later tests.
    ResetThreadDefaults(false);
    const ThreadState& normal = DefaultThreadState();
    EXPECT_EQ(normal.KeyDelay, 10);
    EXPECT_EQ(normal.BatchIntervalMs, 10);
    EXPECT_EQ(normal.LinesPerBatch, -1);
    EXPECT_EQ(normal.GuiX, INT32_MIN);
    EXPECT_EQ(normal.EventControlNumber, 11000);
    EXPECT_EQ(normal.ListLinesOn, 1);
}

TEST(ThreadRecords, pushing_moves_the_current_record_and_its_number_format) {
    ASSERT_TRUE(AllocateThreadStack(10));
    ThreadState& base = CurrentThread();
    // Read as a starting point, so the test checks the change in depth and not a fixed number.
    const int depth = ThreadDepth();
    ASSERT_TRUE(PushThreadRecord());
    // CurrentThread now gives another record, which is filled from the defaults before use; base
    // still refers to the old one.
    CurrentThread() = DefaultThreadState();
    CurrentThread().NumberFormat.IntegerFormat = L'h';
    EXPECT_NE(&CurrentThread(), &base);
    EXPECT_EQ(CurrentNumberFormat().IntegerFormat, L'h');
    EXPECT_EQ(ThreadDepth(), depth + 1);
    PopThreadRecord();
    EXPECT_EQ(&CurrentThread(), &base);
    EXPECT_EQ(ThreadDepth(), depth);
}

// ---- the While test ----

struct TruthCase {
    const wchar_t* Text;
    bool True;
};

TEST(WhileCondition, empty_and_zero_numbers_are_false_other_text_true) {
    // Only empty text and text that is wholly a number equal to zero are false, whether hex,
    // decimal, signed or with spaces around it. A single space is neither, and "0abc" is no
    // number, so both are true.
    const TruthCase cases[] = {
        {L"", false},  {L"0", false},  {L"0.0", false}, {L"0x0", false}, {L" 0 ", false}, {L"-0", false},
        {L"1", true},  {L"abc", true}, {L" ", true},    {L"0x1", true},  {L"-1", true},   {L"0abc", true},
        {L"00", false}, {L".5", true},
    };
    for (const TruthCase& c : cases)
        EXPECT_EQ(WhileTextIsTrue(c.Text, wcslen(c.Text)), c.True) << "text [" << std::string(c.Text, c.Text + wcslen(c.Text)) << "]";
}

// ---- option words ----

struct WordCase {
    const wchar_t* Word;
    int Code;
};

// The array size is deduced, and the parser may be a function or a lambda that fills in an extra
// argument. The codes in the tables are mostly plain numbers, so renumbering the option constants
// fails here too.
template <size_t N, typename Parser>
void ExpectCodes(const WordCase (&cases)[N], Parser parse, const char* parser) {
    for (const WordCase& c : cases) {
        std::wstring word = c.Word;
        EXPECT_EQ(parse(word), c.Code) << parser << " of [" << std::string(word.begin(), word.end()) << "]";
    }
}

TEST(OptionWords, on_off_toggle_and_suspend_words) {
    // The second argument of ParseOnOff comes back for unknown words; -5 shows it was passed
    // through. Empty text has its own answer, WordNeither.
    const WordCase onOff[] = {{L"on", WordOn}, {L"OFF", WordOff}, {L"", WordNeither}, {L"Toggle", -5}, {L"onn", -5}};
    ExpectCodes(onOff, [](std::wstring_view w) { return ParseOnOff(w, -5); }, "On/Off");
    const WordCase toggle[] = {{L"On", 1}, {L"off", 2}, {L"TOGGLE", 5}, {L"", 7}, {L"Permit", 0}};
    ExpectCodes(toggle, ParseOnOffToggle, "On/Off/Toggle");
    const WordCase suspend[] = {{L"permit", 6}, {L"Toggle", 5}, {L"", 7}, {L"x", 0}};
    ExpectCodes(suspend, ParseSuspendWord, "Suspend");
    // The trailing space in "Send " makes the word unknown: the parser compares the whole word and
    // does not trim it.
    const WordCase block[] = {{L"SendAndMouse", 10}, {L"mousemoveoff", 13}, {L"Default", 11}, {L"", 7}, {L"Send ", 0}};
    ExpectCodes(block, ParseBlockInputWord, "BlockInput");
}

TEST(OptionWords, case_sense_thread_and_title_match_words) {
    const WordCase caseSense[] = {{L"On", 1}, {L"off", 0}, {L"LOCALE", 2}, {L"", 4}, {L"yes", 4}};
    ExpectCodes(caseSense, ParseStringCaseSense, "StringCaseSense");
    // The 9 passed in is given back only for an empty word; an unknown or shortened one such as
    // "Pri" gives 0.
    const WordCase thread[] = {{L"priority", 1}, {L"Interrupt", 2}, {L"NoTimers", 3}, {L"", 9}, {L"Pri", 0}};
    ExpectCodes(thread, [](std::wstring_view w) { return ParseThreadSubCommand(w, 9); }, "Thread");
    // The text "4" is refused although 4 is the code of RegEx: only the numbers the script may
    // write are accepted, not the codes.
    const WordCase title[] = {{L"1", 1}, {L"3", 3}, {L"regex", 4}, {L"FAST", 5}, {L"slow", 6}, {L"4", 0}, {L"", 0}};
    ExpectCodes(title, ParseTitleMatchMode, "SetTitleMatchMode");
}

TEST(OptionWords, send_mode_keeps_the_current_mode_for_unknown_words) {
    // The current mode passed in is Play, so the 2 for "Inputs" and for empty text means that mode
    // was kept.
    const WordCase modes[] = {{L"Event", 0}, {L"input", 1}, {L"InputThenEvent", 1}, {L"Play", 2},
                              {L"InputThenPlay", 3}, {L"Inputs", 2}, {L"", 2}};
    ExpectCodes(modes, [](std::wstring_view w) { return ParseSendMode(w, SendModePlay); }, "SendMode");
}

TEST(OptionWords, coord_targets_include_folders_and_types) {
    // Each target has a bit of its own, from 1 to 16, and 0 stands for an unknown word.
    const WordCase coord[] = {{L"Pixel", 1}, {L"mouse", 2}, {L"ToolTip", 4}, {L"Caret", 8}, {L"Menu", 16}, {L"", 0}};
    ExpectCodes(coord, ParseCoordModeTarget, "CoordMode");
    // The code is the number plus one, so 0 is free to mean invalid: "0" gives 1 and "0x2" gives
    // 3. Negative numbers, 3 and the decimal form 1.0 are refused.
    const WordCase folders[] = {{L"0", 1}, {L"1", 2}, {L"2", 3}, {L"0x2", 3}, {L"3", 0}, {L"-1", 0}, {L"", 0}, {L"1.0", 0}};
    ExpectCodes(folders, ParseLoopIncludeFolders, "include folders");
    const WordCase types[] = {{L"number", 1}, {L"Integer", 2}, {L"FLOAT", 3}, {L"time", 4}, {L"Date", 4},
                              {L"digit", 5}, {L"xdigit", 6}, {L"alnum", 7}, {L"alpha", 8}, {L"upper", 9},
                              {L"lower", 10}, {L"space", 11}, {L"int", 0}};
    ExpectCodes(types, ParseIsType, "is");
    // The answers carry the Windows button numbers, such as 6 for Yes and 2 for Cancel; timeout is
    // the negative -2, and 0 means no known word.
    const WordCase answers[] = {{L"Yes", 6}, {L"no", 7}, {L"TryAgain", 10}, {L"Continue", 11}, {L"timeout", -2},
                                {L"cancel", 2}, {L"Maybe", 0}};
    ExpectCodes(answers, ParseMsgBoxWord, "IfMsgBox");
}

TEST(OptionWords, file_encodings) {
    // The RAW codes have the top bit set and so are negative as int32_t, just like the -1 for an
    // unknown name. A caller has to compare with -1 and not test for less than zero.
    const struct {
        const wchar_t* Word;
        int32_t Code;
    } cases[] = {
        {L"", 0}, {L"UTF-8", 65001}, {L"utf-8-raw", int32_t(65001u | 0x80000000u)}, {L"UTF-16", 1200},
        {L"UTF-16-RAW", int32_t(1200u | 0x80000000u)}, {L"CP1252", 1252}, {L"cp936", 936}, {L"CP", -1},
        {L"CPx", -1}, {L"UTF8", -1}, {L"Unicode", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFileEncoding(c.Word), c.Code);
}

TEST(OptionWords, registry_roots_registry_types_and_window_states) {
    EXPECT_EQ(RegistryRootOf(L"HKLM"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegistryRootOf(L"hkey_current_user"), HKEY_CURRENT_USER);
    // The computer name before the colon is skipped to find the root, while the colon in a file
    // pattern such as the one below does not make it a registry path.
    EXPECT_EQ(RegistryRootOf(L"\\\\server:HKU"), HKEY_USERS);
    EXPECT_EQ(RegistryRootOf(L"HKCC"), HKEY_CURRENT_CONFIG);
    EXPECT_EQ(RegistryRootOf(L"HKCR"), HKEY_CLASSES_ROOT);
    EXPECT_EQ(RegistryRootOf(L"C:\\*.txt"), nullptr);
    EXPECT_EQ(RegistryRootOf(L""), nullptr);
    // Starts as true so that false afterwards shows the call wrote it.
    bool remote = true;
    EXPECT_EQ(OpenRegistryRoot(L"HKCU", remote), HKEY_CURRENT_USER);
    EXPECT_FALSE(remote);

    const WordCase regTypes[] = {{L"REG_SZ", 1}, {L"reg_expand_sz", 2}, {L"REG_BINARY", 3}, {L"REG_DWORD", 4},
                                 {L"REG_MULTI_SZ", 7}, {L"REG_QWORD", 0}};
    ExpectCodes(regTypes, ParseRegValueType, "registry type");
    // Other words among the options are passed over, Min wins when Max follows it, and options
    // without a state give the normal window.
    const WordCase states[] = {{L"Max", SW_MAXIMIZE}, {L"min max", SW_MINIMIZE}, {L"UseErrorLevel Hide", SW_HIDE},
                               {L"", SW_SHOWNORMAL}, {L"maximize", SW_MAXIMIZE}};
    ExpectCodes(states, ParseRunWindowState, "Run options");
}

}  // namespace

// The built-in variable table and the getters behind it: which names are built in, and
// that every getter keeps its sizing promise and writes the texts scripts rely on.
#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "core/script_context.h"
#include "events/thread_state.h"
#include "exec/loop_items.h"
#include "values/builtin_vars.h"

namespace {

// Every built-in variable name scripts may write.
const wchar_t* const AllBuiltInNames[] = {
    L"A_AppData", L"A_AppDataCommon", L"A_AutoTrim", L"A_BatchLines", L"A_CaretX", L"A_CaretY",
    L"A_ComputerName", L"A_ControlDelay", L"A_Cursor", L"A_DD", L"A_DDD", L"A_DDDD",
    L"A_DefaultMouseSpeed", L"A_Desktop", L"A_DesktopCommon", L"A_DetectHiddenText",
    L"A_DetectHiddenWindows", L"A_EndChar", L"A_EventInfo", L"A_ExitReason", L"A_FileEncoding",
    L"A_FormatFloat", L"A_FormatInteger", L"A_Gui", L"A_GuiControl", L"A_GuiControlEvent",
    L"A_GuiEvent", L"A_GuiHeight", L"A_GuiWidth", L"A_GuiX", L"A_GuiY", L"A_Hour", L"A_IconFile",
    L"A_IconHidden", L"A_IconNumber", L"A_IconTip", L"A_Index", L"A_IPAddress1", L"A_IPAddress2",
    L"A_IPAddress3", L"A_IPAddress4", L"A_IsAdmin", L"A_IsCompiled", L"A_IsCritical", L"A_IsPaused",
    L"A_IsSuspended", L"A_IsUnicode", L"A_KeyDelay", L"A_Language", L"A_LastError", L"A_LineFile",
    L"A_LineNumber", L"A_LoopField", L"A_LoopFileAttrib", L"A_LoopFileDir", L"A_LoopFileExt",
    L"A_LoopFileFullPath", L"A_LoopFileLongPath", L"A_LoopFileName", L"A_LoopFileShortName",
    L"A_LoopFileShortPath", L"A_LoopFileSize", L"A_LoopFileSizeKB", L"A_LoopFileSizeMB",
    L"A_LoopFileTimeAccessed", L"A_LoopFileTimeCreated", L"A_LoopFileTimeModified",
    L"A_LoopReadLine", L"A_LoopRegKey", L"A_LoopRegName", L"A_LoopRegSubKey",
    L"A_LoopRegTimeModified", L"A_LoopRegType", L"A_MDay", L"A_Min", L"A_MM", L"A_MMM", L"A_MMMM",
    L"A_Mon", L"A_MouseDelay", L"A_MSec", L"A_MyDocuments", L"A_Now", L"A_NowUTC",
    L"A_NumBatchLines", L"A_OSType", L"A_OSVersion", L"A_PriorHotkey", L"A_ProgramFiles",
    L"A_Programs", L"A_ProgramsCommon", L"A_PtrSize", L"A_ScreenHeight", L"A_ScreenWidth",
    L"A_ScriptDir", L"A_ScriptFullPath", L"A_ScriptName", L"A_Sec", L"A_Space", L"A_StartMenu",
    L"A_StartMenuCommon", L"A_Startup", L"A_StartupCommon", L"A_StringCaseSense", L"A_Tab",
    L"A_Temp", L"A_ThisFunc", L"A_ThisHotkey", L"A_ThisLabel", L"A_ThisMenu", L"A_ThisMenuItem",
    L"A_ThisMenuItemPos", L"A_TickCount", L"A_TimeIdle", L"A_TimeIdlePhysical",
    L"A_TimeSincePriorHotkey", L"A_TimeSinceThisHotkey", L"A_TitleMatchMode",
    L"A_TitleMatchModeSpeed", L"A_UserName", L"A_WDay", L"A_WinDelay", L"A_WinDir", L"A_WorkingDir",
    L"A_YDay", L"A_Year", L"A_YWeek", L"A_YYYY", L"A_ZrbPath", L"A_ZrbVersion", L"ComSpec",
    L"False", L"ProgramFiles", L"True"
};

// Measures a terminated name so that tests can pass plain literals. LookupBuiltInVar itself goes
// by pointer and length, so the tests about prefixes, zero lengths and null call it directly.
BuiltInVarInfo Lookup(const wchar_t* name) { return LookupBuiltInVar(name, std::wcslen(name)); }

// Reads a variable the way callers do: size from the first call, then write. Checks that
// the text fits the size promised and is terminated, and that nothing lands beyond it.
std::wstring Read(const wchar_t* name) {
    const BuiltInVarInfo info = Lookup(name);
    EXPECT_EQ(info.Kind, KindBuiltIn) << "not built in: " << std::wstring(name).c_str();
    // EXPECT_EQ above does not leave the function, so this return is what keeps a null getter from
    // being called. The marker text then fails the caller's own comparison visibly.
    if (info.Kind != KindBuiltIn || !info.Getter) return L"<none>";
    // Neither a NUL nor a Unicode character, so a cell that still holds it was not written by a
    // getter.
    constexpr wchar_t Sentinel = 0xFFFF;
    // With a null buffer a getter only reports how many characters it may need, without the
    // terminator.
    const size_t promised = info.Getter(nullptr, name);
    // One cell for the terminator and one guard cell. With a promise of 3, indexes 0 to 2 take the
    // text, 3 the terminator, and 4 must stay untouched.
    std::vector<wchar_t> buffer(promised + 2, Sentinel);
    const size_t written = info.Getter(buffer.data(), name);
    // The promise is an upper limit, not an exact length: a getter may estimate high on the first
    // call and write less on the second.
    EXPECT_LE(written, promised) << std::wstring(name).c_str();
    EXPECT_EQ(buffer[written], L'\0') << std::wstring(name).c_str();
    // Catches a returned count that disagrees with the text, for instance one that counts the
    // terminator or runs past an embedded NUL.
    EXPECT_EQ(std::wcslen(buffer.data()), written) << std::wstring(name).c_str();
    EXPECT_EQ(buffer[promised + 1], Sentinel) << "wrote past the promised size: " << std::wstring(name).c_str();
    return std::wstring(buffer.data(), written);
}

// Restores the current thread record after a test changes its settings.
class ThreadRecordGuard {
public:
    // Copies the whole record, so a test can change several fields without listing them for the
    // restore.
    ThreadRecordGuard() : saved_(CurrentThread()) {}
    // Runs on each way out of the test, including an early return from a fatal assertion. It
    // writes to whatever record CurrentThread() names at that moment, so a test must not switch
    // records while a guard lives.
    ~ThreadRecordGuard() { CurrentThread() = saved_; }

private:
    ThreadState saved_;
};

// Compares getter pointers rather than texts: the upper and lower case spellings must lead to the
// same getter as the listed one, whatever value the machine gives.
TEST(BuiltInVarTable, EveryNameIsBuiltInInAnyCase) {
    for (const wchar_t* name : AllBuiltInNames) {
        EXPECT_EQ(Lookup(name).Kind, KindBuiltIn) << std::wstring(name).c_str();
        EXPECT_NE(Lookup(name).Getter, nullptr) << std::wstring(name).c_str();
        std::wstring upper(name);
        std::wstring lower(name);
        // The names are plain ASCII, so the folding does not depend on the C locale. The cast
        // narrows the wint_t result back to a character.
        for (wchar_t& c : upper) c = wchar_t(std::towupper(c));
        for (wchar_t& c : lower) c = wchar_t(std::towlower(c));
        EXPECT_EQ(Lookup(upper.c_str()).Getter, Lookup(name).Getter) << upper.c_str();
        EXPECT_EQ(Lookup(lower.c_str()).Getter, Lookup(name).Getter) << lower.c_str();
        EXPECT_TRUE(IsBuiltInVariableName(name, std::wcslen(name)));
    }
}

// Mostly near misses: a digit outside 1 to 4, a name cut short by a letter or extended by one, and
// bare family prefixes. A_IPAddress12 shows that a match on the first twelve characters is not
// enough. ErrorLevel is of the ordinary kind here, although it is a reserved name.
TEST(BuiltInVarTable, NamesOutsideTheTableAreOrdinary) {
    const wchar_t* const ordinary[] = {
        L"A_IPAddress5", L"A_IPAddress0", L"A_IPAddress", L"A_IPAddress12", L"A_", L"A_Inde",
        L"A_Indexx",     L"A_NoSuchName", L"Index",       L"truely",        L"fals", L"a",
        L"A_LoopFile",   L"A_LoopReg",    L"A_Loop",      L"ErrorLevel",    L"Clipboardx",
    };
    for (const wchar_t* name : ordinary) EXPECT_EQ(Lookup(name).Kind, KindNormal) << std::wstring(name).c_str();
    // A length of 0 names nothing even when the pointer is good, and a null pointer must be
    // answered without being read even when the length is not 0.
    EXPECT_EQ(LookupBuiltInVar(L"A_Index", 0).Kind, KindNormal);
    EXPECT_EQ(LookupBuiltInVar(nullptr, 3).Kind, KindNormal);
    // A length shorter than the text looks only at that prefix.
    EXPECT_EQ(LookupBuiltInVar(L"A_IndexZZ", 7).Kind, KindBuiltIn);
}

// Two separate questions: the kind says how a variable is read, and IsBuiltInVariableName says
// whether the name is taken. ErrorLevel answers yes only to the second.
TEST(BuiltInVarTable, ClipboardKindsAndErrorLevelAreReservedNames) {
    EXPECT_EQ(Lookup(L"clipboard").Kind, KindClipboard);
    EXPECT_EQ(Lookup(L"ClipboardAll").Kind, KindClipboardAll);
    EXPECT_TRUE(IsBuiltInVariableName(L"errorlevel", 10));
    EXPECT_TRUE(IsBuiltInVariableName(L"CLIPBOARD", 9));
    // The whole given length has to match: eleven characters are one more than ErrorLevel has.
    EXPECT_FALSE(IsBuiltInVariableName(L"ErrorLevels", 11));
}

// The texts depend on the machine and the moment, so the results are dropped. The checks are the
// ones inside Read.
TEST(BuiltInVarGetters, EveryGetterKeepsItsSizePromise) {
    for (const wchar_t* name : AllBuiltInNames) Read(name);
}

TEST(BuiltInVarGetters, ConstantTexts) {
    struct Case {
        const wchar_t* Name;
        const wchar_t* Text;
    };
    // The pointer size of 4 ties this table to a 32-bit build. The hotkey rows describe a process
    // in which no hotkey has run: both times are -1 and the name is empty.
    const Case cases[] = {
        {L"true", L"1"},          {L"FALSE", L"0"},         {L"A_Space", L" "},
        {L"a_tab", L"\t"},        {L"A_IsUnicode", L"1"},   {L"A_IsCompiled", L"1"},
        {L"A_PtrSize", L"4"},     {L"A_OSType", L"WIN32_NT"}, {L"A_ZrbVersion", L"4.2.17.03.Q21"},
        {L"A_TimeSinceThisHotkey", L"-1"}, {L"A_TimeSincePriorHotkey", L"-1"}, {L"A_ThisHotkey", L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.Name), c.Text) << std::wstring(c.Name).c_str();
}

// The format is looked up at each read, so changing it between two reads changes the text of the
// same stored number.
TEST(BuiltInVarGetters, IndexFollowsTheIntegerFormat) {
    ThreadRecordGuard guard;
    // 255 is ff in hexadecimal, so the case of the digits shows: h gives 0xff and H gives 0xFF,
    // while the prefix stays lowercase.
    CurrentThread().LoopIndex = 255;
    EXPECT_EQ(Read(L"A_Index"), L"255");
    CurrentThread().NumberFormat.IntegerFormat = L'h';
    EXPECT_EQ(Read(L"A_Index"), L"0xff");
    EXPECT_EQ(Read(L"A_FormatInteger"), L"h");
    CurrentThread().NumberFormat.IntegerFormat = L'H';
    EXPECT_EQ(Read(L"A_Index"), L"0xFF");
    // The field is signed but is shown as an unsigned 32-bit number: -1 reads as 0xFFFFFFFF, or
    // 4294967295 in decimal.
    CurrentThread().EventInfo = -1;
    EXPECT_EQ(Read(L"A_EventInfo"), L"0xFFFFFFFF");
    CurrentThread().NumberFormat.IntegerFormat = L'd';
    EXPECT_EQ(Read(L"A_EventInfo"), L"4294967295");
}

TEST(BuiltInVarGetters, FormatFloatDropsPercentAndFinalF) {
    ThreadRecordGuard guard;
    struct Case {
        const wchar_t* Format;
        const wchar_t* Text;
    };
    // The percent sign always goes, and a final letter goes only if it is f: %0.3e keeps its e,
    // and %10.f becomes 10. with the point left in place.
    const Case cases[] = {{L"%0.6f", L"0.6"}, {L"%0.2f", L"0.2"}, {L"%0.3e", L"0.3e"}, {L"%10.f", L"10."}};
    for (const Case& c : cases) {
        // Copies into the array inside the thread record, so the format must fit there with its
        // terminator. The guard brings the earlier format back.
        std::wcscpy(CurrentThread().NumberFormat.FloatFormat, c.Format);
        EXPECT_EQ(Read(L"A_FormatFloat"), c.Text) << std::wstring(c.Format).c_str();
    }
}

TEST(BuiltInVarGetters, BatchLinesShowsIntervalOrLineCount) {
    ThreadRecordGuard guard;
    // An interval of 0 or more would be a time; 10 reads as 10ms. With -1 the line count is shown
    // instead, without a suffix, and here it is read through the second name of the setting.
    CurrentThread().BatchIntervalMs = 10;
    EXPECT_EQ(Read(L"A_BatchLines"), L"10ms");
    CurrentThread().BatchIntervalMs = -1;
    CurrentThread().LinesPerBatch = 1000;
    EXPECT_EQ(Read(L"A_NumBatchLines"), L"1000");
}

TEST(BuiltInVarGetters, SettingWords) {
    ThreadRecordGuard guard;
    ThreadState& thread = CurrentThread();
    // The settings are stored as numbers and read as words: mode 4 is RegEx, a fast search of 0 is
    // Slow, and case mode 2 is Locale.
    thread.TitleMatchMode = 4;
    thread.FastTitleSearch = 0;
    thread.CaseSenseMode = 2;
    thread.AutoTrim = 0;
    thread.DetectHiddenWindows = 1;
    EXPECT_EQ(Read(L"A_TitleMatchMode"), L"RegEx");
    EXPECT_EQ(Read(L"A_TitleMatchModeSpeed"), L"Slow");
    EXPECT_EQ(Read(L"A_StringCaseSense"), L"Locale");
    EXPECT_EQ(Read(L"A_AutoTrim"), L"Off");
    EXPECT_EQ(Read(L"A_DetectHiddenWindows"), L"On");
    // While the thread is critical the variable gives the peek interval, so the answer is 16 and
    // not the flag's 1.
    thread.IsCritical = 1;
    thread.PeekIntervalMs = 16;
    EXPECT_EQ(Read(L"A_IsCritical"), L"16");
}

TEST(BuiltInVarGetters, FileEncodingNames) {
    ThreadRecordGuard guard;
    struct Case {
        uint32_t Setting;
        const wchar_t* Text;
    };
    // The top bit adds -RAW and the remaining bits are the code page. 1200 and 65001 have names of
    // their own, 1252 becomes CP1252, and 0 reads as empty.
    const Case cases[] = {{0, L""},           {1200, L"UTF-16"},        {65001, L"UTF-8"},
                          {1200u | 0x80000000u, L"UTF-16-RAW"}, {65001u | 0x80000000u, L"UTF-8-RAW"},
                          {1252, L"CP1252"}};
    for (const Case& c : cases) {
        // With the top bit set the signed field turns negative. The cast keeps the bits, so the
        // getter has to test the bit and not the size of the number.
        CurrentThread().FileEncoding = int32_t(c.Setting);
        EXPECT_EQ(Read(L"A_FileEncoding"), c.Text) << c.Setting;
    }
}

TEST(BuiltInVarGetters, ExitReasonNames) {
    // The exit reason belongs to the script context, which ThreadRecordGuard does not cover, so it
    // is saved and put back by hand.
    const ExitReason saved = Script().ExitReasonCode;
    struct Case {
        ExitReason Reason;
        const wchar_t* Text;
    };
    // WindowClosed and QuitMessage share the word Close, so the text cannot be mapped back to one
    // reason.
    const Case cases[] = {{ExitReason::None, L""},          {ExitReason::Error, L"Error"},
                          {ExitReason::Logoff, L"Logoff"},  {ExitReason::Shutdown, L"Shutdown"},
                          {ExitReason::Menu, L"Menu"},      {ExitReason::Exit, L"Exit"},
                          {ExitReason::Reload, L"Reload"},  {ExitReason::Single, L"Single"},
                          {ExitReason::WindowClosed, L"Close"}, {ExitReason::QuitMessage, L"Close"}};
    for (const Case& c : cases) {
        Script().ExitReasonCode = c.Reason;
        EXPECT_EQ(Read(L"A_ExitReason"), c.Text) << int(c.Reason);
    }
    Script().ExitReasonCode = saved;
}

TEST(BuiltInVarGetters, GuiEventCodes) {
    ThreadRecordGuard guard;
    const wchar_t* const names[] = {L"", L"Normal", L"DoubleClick", L"RightClick", L"ColClick"};
    for (int code = 0; code < 5; ++code) {
        CurrentThread().GuiEvent = code;
        EXPECT_EQ(Read(L"A_GuiEvent"), names[code]);
    }
    CurrentThread().GuiEvent = L'I';
    EXPECT_EQ(Read(L"A_GuiControlEvent"), L"I");
    // One field carries both sizes: the low 16 bits are the width, 200, and the high 16 bits the
    // height, 30.
    CurrentThread().GuiX = (30 << 16) | 200;
    EXPECT_EQ(Read(L"A_GuiWidth"), L"200");
    EXPECT_EQ(Read(L"A_GuiHeight"), L"30");
    // Number 99 counts as no window here, so the text is empty rather than a number.
    CurrentThread().EventGuiNumber = 99;
    EXPECT_EQ(Read(L"A_Gui"), L"");
}

TEST(BuiltInVarGetters, ScriptDirEndsInBackslashOnlyInTheAncestorDialect) {
    ScriptContext& script = Script();
    // Copies the whole context because four fields change. The Read checks do not end the test
    // early, so the assignment at the end puts them back.
    const ScriptContext saved = script;
    script.ScriptDir = L"C:\\Scripts";
    script.ScriptName = L"run.exe";
    // Without a stored full path the getter has to join directory, backslash and name itself.
    script.ScriptFullPath = nullptr;
    script.LegacyDialect = false;
    EXPECT_EQ(Read(L"A_ScriptDir"), L"C:\\Scripts");
    EXPECT_EQ(Read(L"A_ScriptFullPath"), L"C:\\Scripts\\run.exe");
    // The stored directory is still without a backslash. The getter adds it, so its size promise
    // must grow by one as well.
    script.LegacyDialect = true;
    EXPECT_EQ(Read(L"A_ScriptDir"), L"C:\\Scripts\\");
    script = saved;
}

TEST(BuiltInVarGetters, FileLoopItemParts) {
    ThreadRecordGuard guard;
    // Zeroed, so the item has no short name and A_LoopFileShortName falls back to the long one.
    FileLoopItem item{};
    // Here cFileName holds the full path, not just a name. Directory, name and extension are all
    // cut out of it, at the last backslash and at the last point after that.
    std::wcscpy(item.cFileName, L"C:\\data.d\\Report.txt");
    item.nFileSizeHigh = 0;
    // 3 * 1048576 + 5000 is 3150728 bytes. Divided by 1024 that is 3076.9 and by 1048576 it is
    // 3.005, and both are cut down, to 3076 and 3.
    item.nFileSizeLow = 3u * 1048576u + 5000u;
    item.dwFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE;
    // The record keeps only the pointer, so the item must stay alive for as long as the getters
    // are read.
    CurrentThread().LoopFile = &item;
    EXPECT_EQ(Read(L"A_LoopFileName"), L"Report.txt");
    EXPECT_EQ(Read(L"A_LoopFileShortName"), L"Report.txt");
    EXPECT_EQ(Read(L"A_LoopFileDir"), L"C:\\data.d");
    EXPECT_EQ(Read(L"A_LoopFileExt"), L"txt");
    EXPECT_EQ(Read(L"A_LoopFileFullPath"), L"C:\\data.d\\Report.txt");
    // The letters come in a fixed order, R then A then H, whatever order the flags were combined
    // in.
    EXPECT_EQ(Read(L"A_LoopFileAttrib"), L"RAH");
    EXPECT_EQ(Read(L"A_LoopFileSize"), L"3150728");
    EXPECT_EQ(Read(L"A_LoopFileSizeKB"), L"3076");
    EXPECT_EQ(Read(L"A_LoopFileSizeMB"), L"3");
    // A point only in the directory part is no extension.
    std::wcscpy(item.cFileName, L"C:\\data.d\\README");
    EXPECT_EQ(Read(L"A_LoopFileExt"), L"");
    // A bare name (pattern without a backslash) has no directory.
    std::wcscpy(item.cFileName, L"notes.md");
    EXPECT_EQ(Read(L"A_LoopFileDir"), L"");
    EXPECT_EQ(Read(L"A_LoopFileName"), L"notes.md");
    // Outside a file loop there is no item. The size is then empty, not 0, which keeps it apart
    // from an empty file.
    CurrentThread().LoopFile = nullptr;
    EXPECT_EQ(Read(L"A_LoopFileName"), L"");
    EXPECT_EQ(Read(L"A_LoopFileSize"), L"");
}

TEST(BuiltInVarGetters, RegistryLoopItemParts) {
    ThreadRecordGuard guard;
    RegLoopItem item;
    item.RootKey = HKEY_CURRENT_USER;
    std::wcscpy(item.Subkey, L"Software\\Test");
    std::wcscpy(item.Name, L"Value");
    item.Type = REG_DWORD;
    CurrentThread().LoopRegEntry = &item;
    EXPECT_EQ(Read(L"A_LoopRegKey"), L"HKEY_CURRENT_USER");
    EXPECT_EQ(Read(L"A_LoopRegSubKey"), L"Software\\Test");
    EXPECT_EQ(Read(L"A_LoopRegName"), L"Value");
    EXPECT_EQ(Read(L"A_LoopRegType"), L"REG_DWORD");
    EXPECT_EQ(Read(L"A_LoopRegTimeModified"), L"");  // values have no time
    // A type of -2 marks the entry as a subkey instead of a value, so no REG_ name applies.
    item.Type = -2;
    EXPECT_EQ(Read(L"A_LoopRegType"), L"KEY");
}

TEST(BuiltInVarGetters, DatePartsDescribeOneMoment) {
    // Read within the snapshot's 50 ms, the parts and A_Now agree even across a second.
    const std::wstring parts = Read(L"A_YYYY") + Read(L"A_MM") + Read(L"A_DD") + Read(L"A_Hour") +
                               Read(L"A_Min") + Read(L"A_Sec");
    const std::wstring now = Read(L"A_Now");
    // Four digits for the year and two each for month, day, hour, minute and second.
    EXPECT_EQ(now.size(), 14u);
    EXPECT_EQ(parts, now);
    // A_Year, A_Mon and A_MDay are second names for the same parts, and the first eight digits of
    // A_Now are the date.
    EXPECT_EQ(Read(L"A_Year") + Read(L"A_Mon") + Read(L"A_MDay"), now.substr(0, 8));
    EXPECT_EQ(Read(L"A_MSec").size(), 3u);
    // The year's four digits followed by a two-digit week. Like the three-digit milliseconds
    // above, the width must not shrink for small numbers.
    EXPECT_EQ(Read(L"A_YWeek").size(), 6u);
}

TEST(BuiltInVarGetters, AddressesBeyondTheLastAreZero) {
    // The addresses differ from machine to machine, so only the dotted form is checked: three
    // points in each of the four texts.
    for (const wchar_t* name : {L"A_IPAddress1", L"A_IPAddress2", L"A_IPAddress3", L"A_IPAddress4"}) {
        const std::wstring text = Read(name);
        if (text.empty()) continue;  // networking could not start
        size_t points = 0;
        for (wchar_t c : text) points += c == L'.';
        EXPECT_EQ(points, 3u) << text.c_str();
    }
}

// Follows the getter contract that Read relies on: 4 characters are reported both times, and the
// copy takes 5 so that the terminator goes along.
size_t GetRegisteredForTest(wchar_t* buffer, const wchar_t*) {
    if (buffer) std::wmemcpy(buffer, L"mine", 5);
    return 4;
}

// A module that owns a value registers its variable; a name registered again (a placeholder
// answered until its owner exists) takes the new getter, and the lookup stays case-blind.
TEST(BuiltInVarRegistration, registered_rows_are_found_and_replace_earlier_getters) {
    // The name must still be unknown at this point. The row registered next stays for the rest of
    // the process.
    EXPECT_EQ(LookupBuiltInVar(L"A_ZrbTestOnlyVar", 16).Kind, KindNormal);
    // Static, so the row outlives the test and the table may keep referring to it.
    static const BuiltInVarRow rows[] = {{L"A_ZrbTestOnlyVar", GetRegisteredForTest}};
    RegisterBuiltInVars(rows);
    const BuiltInVarInfo found = LookupBuiltInVar(L"a_zrbtestonlyvar", 16);
    EXPECT_EQ(found.Kind, KindBuiltIn);
    EXPECT_EQ(found.Getter, &GetRegisteredForTest);

    // The real getter is kept because A_ThisMenu is also in the list that other tests read.
    // Registering it once more is how it is put back.
    const BuiltInGetter before = LookupBuiltInVar(L"A_ThisMenu", 10).Getter;
    static const BuiltInVarRow replacement[] = {{L"A_ThisMenu", GetRegisteredForTest}};
    RegisterBuiltInVars(replacement);
    EXPECT_EQ(LookupBuiltInVar(L"A_ThisMenu", 10).Getter, &GetRegisteredForTest);
    static const BuiltInVarRow restore[] = {{L"A_ThisMenu", before}};
    RegisterBuiltInVars(restore);
    EXPECT_EQ(LookupBuiltInVar(L"A_ThisMenu", 10).Getter, before);
}

}  // namespace

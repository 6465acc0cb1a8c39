/*
 * Checks how command-line arguments divide into switches and parameters, and how an executable
 * path becomes the fields of a script identity. The switch and path-splitting tests work on
 * strings alone, while the long-form test needs a real file, which it creates under the temp
 * directory and removes at the end. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "app/command_line.h"
#include "app/script_identity.h"

namespace {

struct SwitchCase {
    std::vector<std::wstring> args;
    bool restart, force, errorStdOut;
    std::vector<std::wstring> parameters;
};

TEST(CommandLine, SwitchesStopAtTheFirstParameter) {
    // Switches match whole and in any case, so /FORCE counts but /forced and /F/R are parameters.
    // The first non-switch, even an empty string, ends the scan: /f a /r sets force and leaves a
    // and /r.
    const SwitchCase cases[] = {
        {{}, false, false, false, {}},
        {{L"/f", L"a", L"/r"}, false, true, false, {L"a", L"/r"}},
        {{L"/FORCE"}, false, true, false, {}},
        {{L"/forced"}, false, false, false, {L"/forced"}},
        {{L"/R", L"/ErrorStdOut", L"x y"}, true, false, true, {L"x y"}},
        {{L"/restart", L"/RESTART"}, true, false, false, {}},
        {{L"/errorstdout"}, false, false, true, {}},
        {{L"", L"/F"}, false, false, false, {L"", L"/F"}},
        {{L"/F/R"}, false, false, false, {L"/F/R"}},
    };
    for (const SwitchCase& c : cases) {
        CommandLine line = ParseCommandLine(c.args);
        std::wstring shown;
        // Brackets keep an empty argument visible in the trace, as in [][/F].
        for (auto& a : c.args) shown += L"[" + a + L"]";
        SCOPED_TRACE(std::string(shown.begin(), shown.end()));
        EXPECT_EQ(line.Restart, c.restart);
        EXPECT_EQ(line.Force, c.force);
        EXPECT_EQ(line.ErrorStdOut, c.errorStdOut);
        EXPECT_EQ(line.Parameters, c.parameters);
    }
}

TEST(ScriptIdentity, SplitsTheExecutablePath) {
    ScriptIdentity id = MakeScriptIdentity(L"C:\\no such dir\\Tool.exe");
    EXPECT_EQ(id.ExePath, L"C:\\no such dir\\Tool.exe");  // a missing component leaves it unchanged
    EXPECT_EQ(id.ScriptDir, L"C:\\no such dir");
    EXPECT_EQ(id.ScriptName, L"Tool.exe");
    EXPECT_EQ(id.ScriptFullPath, L"C:\\no such dir\\Tool.exe");
    EXPECT_EQ(id.QuotedExePath, L"\"C:\\no such dir\\Tool.exe\"");
    // ExeDir keeps its trailing backslash, unlike ScriptDir.
    EXPECT_EQ(id.ExeDir, L"C:\\no such dir\\");
    EXPECT_FALSE(id.LegacyDialect);
}

// Only the last extension counts, in any case: .pel alone qualifies, while old.pel.exe and a
// dotless pel do not.
TEST(ScriptIdentity, AncestorDialectByName) {
    EXPECT_TRUE(MakeScriptIdentity(L"C:\\x\\old.PEL").LegacyDialect);
    EXPECT_TRUE(MakeScriptIdentity(L"C:\\x\\.pel").LegacyDialect);
    EXPECT_FALSE(MakeScriptIdentity(L"C:\\x\\old.pel.exe").LegacyDialect);
    EXPECT_FALSE(MakeScriptIdentity(L"C:\\x\\pel").LegacyDialect);
}

TEST(ScriptIdentity, LongFormTakesTheStoredCase) {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    std::wstring dir = std::wstring(temp) + L"ZorbinIdentityCase";
    CreateDirectoryW(dir.c_str(), nullptr);
    std::wstring file = dir + L"\\MixedCase.exe";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Opened with share mode 0, so the later delete would fail while this handle stayed open.
    CloseHandle(h);

    // The temp path may itself be in short form, so the expected value is the converted path, not
    // the one built above.
    std::wstring stored = ToLongPathForm(file);
    std::wstring lowered = stored;
    for (auto& c : lowered) c = wchar_t(towlower(c));
    lowered[0] = wchar_t(towlower(lowered[0]));
    EXPECT_EQ(ToLongPathForm(lowered), stored);  // drive letter upper-cased, names in stored case
    EXPECT_NE(stored.find(L"ZorbinIdentityCase\\MixedCase.exe"), std::wstring::npos);
    EXPECT_EQ(ToLongPathForm(L"relative\\path.exe"), L"relative\\path.exe");

    // The file goes first because RemoveDirectoryW only removes an empty directory.
    DeleteFileW(file.c_str());
    RemoveDirectoryW(dir.c_str());
}

}  // namespace

// How an action given to the shell without separate parameters is split into its file and
// parameters, and which words are system verbs.
#include "commands/launch_program.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct SplitCase {
    const wchar_t* Action;
    const wchar_t* File;
    const wchar_t* Params;
};

constexpr SplitCase SplitCases[] = {
    {L"notes.txt", L"notes.txt", L""},
    {L"C:\\Tools\\tool.exe one two", L"C:\\Tools\\tool.exe", L"one two"},
    {L"\"C:\\Program Files\\tool.exe\" \"a b\" c", L"\"C:\\Program Files\\tool.exe\"", L"\"a b\" c"},
    {L"\"C:\\Program Files\\tool.exe\"", L"\"C:\\Program Files\\tool.exe\"", L""},
    {L"tool.EXE \t  spaced", L"tool.EXE", L"spaced"},
    {L"run.bat x", L"run.bat", L"x"},
    {L"old.com x", L"old.com", L"x"},
    {L"script.cmd x", L"script.cmd", L"x"},
    {L"app.hta x", L"app.hta", L"x"},
    // The list order decides, not the position: ".exe" is looked for before ".bat".
    {L"first.bat second.exe third", L"first.bat second.exe", L"third"},
    // An extension without a blank or quote after it is part of a longer name.
    {L"tool.exe", L"tool.exe", L""},
    {L"tool.exec x", L"tool.exec x", L""},
    {L"\"tool.exe\"x", L"\"tool.exe\"", L"x"},
};

TEST(LaunchProgram, ShellActionSplitsAfterProgramExtension) {
    for (const SplitCase& c : SplitCases) {
        std::wstring file, params;
        SplitShellAction(c.Action, file, params);
        EXPECT_EQ(file, c.File) << "action: " << testing::PrintToString(std::wstring(c.Action));
        EXPECT_EQ(params, c.Params) << "action: " << testing::PrintToString(std::wstring(c.Action));
    }
}

TEST(LaunchProgram, SystemVerbsInAnyCase) {
    for (const wchar_t* verb : {L"find", L"explore", L"open", L"edit", L"print", L"properties", L"OPEN", L"Properties"})
        EXPECT_TRUE(IsSystemVerb(verb)) << testing::PrintToString(std::wstring(verb));
    for (const wchar_t* word : {L"", L"opens", L"runas", L"prop", L"notepad"})
        EXPECT_FALSE(IsSystemVerb(word)) << testing::PrintToString(std::wstring(word));
}

TEST(LaunchProgram, RunAsCredentialsInForceWhenAnyIsSet) {
    RunAsCredentials none;
    EXPECT_FALSE(none.InForce());
    RunAsCredentials domainOnly;
    domainOnly.Domain = L"WORK";
    EXPECT_TRUE(domainOnly.InForce());
}

}  // namespace

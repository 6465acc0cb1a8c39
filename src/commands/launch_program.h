#pragma once
// Starting programs and documents: the one routine through which Run and RunWait start
// anything. A program is created directly; what cannot be (a document, an address, a system
// verb) goes to the shell. The credentials set by RunAs apply to direct creation only.
#include <windows.h>

#include <string>

struct ScriptVar;

// Set by RunAs, for the whole run; never written anywhere.
struct RunAsCredentials {
    std::wstring User;
    std::wstring Password;
    std::wstring Domain;
    bool InForce() const { return !User.empty() || !Password.empty() || !Domain.empty(); }
};
RunAsCredentials& RunAsSettings();

struct LaunchRequest {
    const wchar_t* Action = L"";        // program, document, address, or a system verb and its target
    const wchar_t* Params = nullptr;    // separate parameters; none for Run
    const wchar_t* WorkingDir = L"";    // empty: the current one
    const wchar_t* StateWord = nullptr; // "Min", "Max", "Hide" found anywhere in it; else normal
    bool DisplayErrors = true;          // report failures on the current line (the thread ends)
    bool UpdateLastError = false;       // the thread's A_LastError gets the failing step's code, or 0
    bool AllowRunAs = false;
    HANDLE* ProcessHandle = nullptr;    // when given, receives the handle (none from some shell starts)
    ScriptVar* PidVar = nullptr;        // emptied; the identifier of a directly created process
};

// True when something was started (or the action was empty).
bool LaunchProgram(const LaunchRequest& request);

// The shell's file and parameters for an action given without separate parameters: the file
// ends after the first known program extension found (".exe", ".bat", ".com", ".cmd",
// ".hta", each followed by a space or a quote); the rest, without its leading blanks, is the
// parameters. Without such an extension the whole action is the file.
void SplitShellAction(const std::wstring& action, std::wstring& file, std::wstring& params);

// Whether `word` is one of the shell's system verbs ("find", "explore", "open", "edit",
// "print", "properties"; any case).
bool IsSystemVerb(const std::wstring& word);

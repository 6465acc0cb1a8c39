// FileGetShortcut and FileCreateShortcut through the shell's link object. Failures show
// no message: ErrorLevel tells.
#include "commands/command_routines.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "exec/prepare_args.h"
#include "input/key_names.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

std::wstring_view Arg(const ScriptLine* line, int index) { return {ArgText(index), ArgLength(line, index)}; }

// The component runtime for the length of one command, and the link object with its file
// interface; everything is released in reverse order whatever step failed.
struct LinkObject {
    bool RuntimeStarted = false;
    IShellLinkW* Link = nullptr;
    IPersistFile* File = nullptr;

    LinkObject() {
        RuntimeStarted = SUCCEEDED(CoInitialize(nullptr));
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&Link))))
            Link = nullptr;
    }
    ~LinkObject() {
        if (File) File->Release();
        if (Link) Link->Release();
        if (RuntimeStarted) CoUninitialize();
    }
    bool OpenFileInterface() {
        if (!Link) return false;
        if (FAILED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File)))) File = nullptr;
        return File != nullptr;
    }
};

// The link file as a full path: the link object's file interface wants one.
std::wstring FullPath(std::wstring_view path) {
    const std::wstring given(path);
    wchar_t full[MAX_PATH + 1];
    const DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH + 1, full, nullptr);
    return length && length <= MAX_PATH ? std::wstring(full, length) : given;
}

bool LinkFileExists(const std::wstring& path) {
    if (path.find_first_of(L"*?") != std::wstring::npos) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    }
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

constexpr int OutputCount = 7;  // target, folder, arguments, description, icon, icon number, run state

}  // namespace

ExecResult FileGetShortcutCommand(ScriptLine* line) {
    ScriptVar* outputs[OutputCount];
    for (int i = 0; i < OutputCount; ++i) {
        outputs[i] = ArgVariable(i + 1);
        if (outputs[i]) ZRB_TRY(outputs[i]->AssignText());
    }
    SetErrorLevel(true);
    const std::wstring linkFile(Arg(line, 0));
    if (linkFile.empty() || !LinkFileExists(linkFile)) return ExecResult::Ok;
    LinkObject shell;
    if (!shell.OpenFileInterface() || FAILED(shell.File->Load(FullPath(linkFile).c_str(), STGM_READ)))
        return ExecResult::Ok;
    // Each text is cleared before it is read: a link without that property may leave the
    // buffer untouched and still report success.
    wchar_t text[MAX_PATH];
    auto give = [&](int index, HRESULT read) -> ExecResult {
        if (!outputs[index]) return ExecResult::Ok;
        if (FAILED(read)) text[0] = 0;
        text[MAX_PATH - 1] = 0;
        return outputs[index]->AssignText(text);
    };
    auto cleared = [&text]() -> wchar_t* {
        text[0] = 0;
        return text;
    };
    if (outputs[0]) ZRB_TRY(give(0, shell.Link->GetPath(cleared(), MAX_PATH, nullptr, SLGP_UNCPRIORITY)));
    if (outputs[1]) ZRB_TRY(give(1, shell.Link->GetWorkingDirectory(cleared(), MAX_PATH)));
    if (outputs[2]) ZRB_TRY(give(2, shell.Link->GetArguments(cleared(), MAX_PATH)));
    if (outputs[3]) ZRB_TRY(give(3, shell.Link->GetDescription(cleared(), MAX_PATH)));
    if (outputs[4] || outputs[5]) {
        int index = 0;
        if (FAILED(shell.Link->GetIconLocation(cleared(), MAX_PATH, &index))) text[0] = 0;
        ZRB_TRY(give(4, S_OK));
        if (outputs[5]) ZRB_TRY(text[0] ? outputs[5]->AssignInteger(int64_t(index) + 1) : outputs[5]->AssignText());
    }
    if (outputs[6]) {
        int showCommand = 0;
        if (FAILED(shell.Link->GetShowCmd(&showCommand))) showCommand = 0;
        ZRB_TRY(outputs[6]->AssignInteger(showCommand));
    }
    SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult FileCreateShortcutCommand(ScriptLine* line) {
    SetErrorLevel(true);
    LinkObject shell;
    if (!shell.Link) return ExecResult::Ok;
    const std::wstring target(Arg(line, 0)), linkFile(Arg(line, 1)), workingDir(Arg(line, 2)), args(Arg(line, 3)),
        description(Arg(line, 4)), iconFile(Arg(line, 5)), hotKey(Arg(line, 6)), iconNumber(Arg(line, 7)),
        runState(Arg(line, 8));
    IShellLinkW& link = *shell.Link;
    link.SetPath(target.c_str());
    if (!workingDir.empty()) link.SetWorkingDirectory(workingDir.c_str());
    if (!args.empty()) link.SetArguments(args.c_str());
    if (!description.empty()) link.SetDescription(description.c_str());
    if (!iconFile.empty())
        link.SetIconLocation(iconFile.c_str(), iconNumber.empty() ? 0 : int(int32_t(TextToInteger(iconNumber)) - 1));
    if (!hotKey.empty()) {
        // The key always comes with Ctrl and Alt (0x600: the shell's modifier bits in the high byte).
        const uint8_t vk = LookupVkByName(hotKey.c_str(), hotKey.size(), true, false, GetKeyboardLayout(0), nullptr);
        if (vk) link.SetHotkey(WORD(vk | 0x600));
    }
    if (!runState.empty()) link.SetShowCmd(int(int32_t(TextToInteger(runState))));
    if (linkFile.empty() || !shell.OpenFileInterface()) return ExecResult::Ok;
    if (SUCCEEDED(shell.File->Save(FullPath(linkFile).c_str(), TRUE))) SetErrorLevel(false);
    return ExecResult::Ok;
}

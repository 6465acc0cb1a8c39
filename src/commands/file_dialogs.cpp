/*
 * Shows the system's file and folder pickers for two script commands and stores what the user
 * picked in the command's output variable. Both commands set ErrorLevel to 1 first and clear it
 * only once there is a choice, so cancelling needs no extra step. Parameters are copied into local
 * strings before the dialog opens, because other script threads can run while it is up. Those
 * threads may open dialogs too, which is why open ones are counted and limited. After the dialog
 * closes, the working directory is put back before the result is stored.
 */
#include "commands/file_dialogs.h"

#include <windows.h>
#include <commdlg.h>
#include <shlobj.h>

#include <cwchar>

#include "commands/command_routines.h"
#include "commands/modal_dialog.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/number_text.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

constexpr int MaxOpenDialogs = 4;
constexpr size_t MaxPathChars = 259;
constexpr size_t MaxPromptChars = 1023;
constexpr size_t MaxStartingFolderChars = 524;
constexpr DWORD MultiSelectBufferChars = 65535;

// Each counter is raised just before its modal call and lowered just after, with no return in
// between; an early exit there would use up a slot for good.
int g_openFileDialogs = 0;
int g_openFolderDialogs = 0;

// A null text counts as empty; a longer text is cut silently, without an error.
std::wstring Cut(const wchar_t* text, size_t limit) {
    std::wstring out(text ? text : L"");
    if (out.size() > limit) out.resize(limit);
    return out;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The first test is needed: INVALID_FILE_ATTRIBUTES has all bits set, so a missing path would
    // otherwise pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Dialogs may leave the process in the folder they showed last.
void RestoreWorkingDir() {
    if (Flags().InitialWorkingDir[0]) SetCurrentDirectoryW(Flags().InitialWorkingDir);
}

// A command without an output variable still succeeds. Any result of the assignment other than Ok
// becomes Fail.
ExecResult StoreResult(ScriptVar* output, const std::wstring& text) {
    if (!output) return ExecResult::Ok;
    return output->AssignText(text.c_str(), ptrdiff_t(text.size())) == ExecResult::Ok ? ExecResult::Ok
                                                                                       : ExecResult::Fail;
}

std::wstring DefaultTitle(const wchar_t* prefix) {
    const wchar_t* name = Script().ScriptName ? Script().ScriptName : L"";
    return std::wstring(prefix) + name;
}

// The folder given as "root*selected": the root (one trailing blank dropped; blank means the
// desktop) and the folder selected initially.
struct FolderStart {
    std::wstring Root, Selected;
};

FolderStart SplitStartingFolder(const std::wstring& text) {
    FolderStart start;
    const size_t star = text.find(L'*');
    if (star == std::wstring::npos) {
        start.Root = text;
        return start;
    }
    start.Root = text.substr(0, star);
    if (!start.Root.empty() && (start.Root.back() == L' ' || start.Root.back() == L'\t')) start.Root.pop_back();
    start.Selected = text.substr(star + 1);
    return start;
}

// The selection can only be sent once the dialog window exists, hence the wait for
// BFFM_INITIALIZED. The data is the request's lParam, zero when there is nothing to select; TRUE
// tells the dialog that it is a path text and not an item list.
int CALLBACK SelectInitialFolder(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data) {
        SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
        SetForegroundWindow(dialog);
    }
    return 0;
}

}  // namespace

// For example, "Audio (*.wav; *.mp3)" gives that text, NUL, "*.wav;*.mp3", NUL, then the all-files
// pair. The result holds embedded NULs, so it must be handled by its size or as a double-NUL list,
// not as one C string.
std::wstring FileDialogFilter(const std::wstring& parameter) {
    std::wstring filter;
    if (!parameter.empty()) {
        std::wstring patterns;
        const size_t open = parameter.find(L'(');
        if (open == std::wstring::npos) {
            patterns = parameter;
        } else {
            // The last ")" is paired with the first "(", so parentheses in between stay part of
            // the patterns.
            const size_t close = parameter.rfind(L')');
            if (close == std::wstring::npos || close < open) return L"";
            patterns = parameter.substr(open + 1, close - open - 1);
        }
        std::wstring bare;
        for (wchar_t ch : patterns)
            if (ch != L' ') bare += ch;
        filter += parameter;
        filter += L'\0';
        filter += bare;
        filter += L'\0';
    }
    filter += MessageText(Msg::FileDialogAllFiles);
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    // This second NUL in a row ends the whole list; the dialog reads pairs until it meets it.
    filter += L'\0';
    return filter;
}

// The buffer needs a further NUL after the first text's own, because the character after that one
// decides the case. "C:\Docs", NUL, "a.txt", NUL, "b.txt", NUL, NUL becomes three lines; the
// single path "C:\Docs\a.txt" becomes "C:\Docs" and "a.txt".
std::wstring MultiSelectResult(const wchar_t* buffer) {
    const std::wstring first = buffer;
    const wchar_t* next = buffer + first.size() + 1;
    if (*next) {
        // A folder and the names chosen in it.
        std::wstring result = first;
        while (*next) {
            result += L'\n';
            result += next;
            next += wcslen(next) + 1;
        }
        return result;
    }
    // One file: its full path, the name on a line of its own. A drive root keeps its
    // backslash ("C:\" and then the name).
    const size_t slash = first.rfind(L'\\');
    if (slash == std::wstring::npos) return first;
    if (slash == 2 && first[1] == L':') return first.substr(0, 3) + L'\n' + first.substr(3);
    return first.substr(0, slash) + L'\n' + first.substr(slash + 1);
}

ExecResult FileSelectFileCommand(ScriptLine* line) {
    SetErrorLevel(true);
    if (g_openFileDialogs >= MaxOpenDialogs)
        return ReportThreadError(line, Msg::FileDialogLimit);
    ScriptVar* output = ArgVariable(0);
    // Copied now: threads launched while the dialog is up reuse the argument slots.
    const std::wstring options = ArgText(1);
    const std::wstring path = Cut(ArgText(2), MaxPathChars);
    const std::wstring title =
        ArgLength(line, 3) ? Cut(ArgText(3), MaxPromptChars) : DefaultTitle(MessageText(Msg::FileDialogTitle));
    const std::wstring filter = FileDialogFilter(ArgText(4));

    std::wstring folder, fileName;
    // A "::{...}" shell folder followed by a name skips the folder test and is split at its last
    // backslash below.
    const bool shellFolderWithName = path.compare(0, 3, L"::{") == 0 && [&] {
        const size_t brace = path.find(L'}');
        return brace != std::wstring::npos && brace + 1 < path.size() && path.back() != L'\\';
    }();
    // An existing folder is where the dialog starts. Otherwise the text after the last backslash
    // is the suggested name: "C:\Docs\a.txt" gives folder "C:\Docs" and name "a.txt".
    if (!shellFolderWithName && !path.empty() && IsFolder(path)) {
        folder = path;
    } else {
        const size_t slash = path.rfind(L'\\');
        if (slash == std::wstring::npos) {
            fileName = path;
        } else {
            folder = path.substr(0, slash);
            fileName = path.substr(slash + 1);
        }
    }

    // One leading letter, M or S, may stand before the number: "S16" means the save dialog with
    // bits 16.
    size_t at = 0;
    bool multi = false, save = false;
    if (at < options.size() && (options[at] == L'M' || options[at] == L'm')) {
        multi = true;
        ++at;
    } else if (at < options.size() && (options[at] == L'S' || options[at] == L's')) {
        save = true;
        ++at;
    }
    const int64_t bits = TextToInteger(options.c_str() + at);
    DWORD flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    if (bits & 1) flags |= OFN_FILEMUSTEXIST;
    if (bits & 2) flags |= OFN_PATHMUSTEXIST;
    if (bits & 4) multi = true;
    if (bits & 8) flags |= OFN_CREATEPROMPT;
    if (bits & 16) flags |= OFN_OVERWRITEPROMPT;
    if (bits & 32) flags |= OFN_NODEREFERENCELINKS;
    if (multi) flags |= OFN_ALLOWMULTISELECT;
    // The overwrite prompt belongs to the save dialog, so 16 alone switches to it. With 8 set as
    // well (24), the open dialog stays unless S was given.
    if ((bits & 16) && !(bits & 8)) save = true;

    // The buffer passes the suggested name in and brings the choice back. It starts zero-filled
    // and the copy leaves the last character alone, so the name is always terminated.
    std::wstring buffer(multi ? MultiSelectBufferChars : MAX_PATH * 2, L'\0');
    fileName.copy(buffer.data(), buffer.size() - 1);
    OPENFILENAMEW request = {};
    request.lStructSize = sizeof(request);
    request.hwndOwner = DialogOwnerWindow();
    request.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    request.nFilterIndex = 1;
    request.lpstrFile = buffer.data();
    request.nMaxFile = DWORD(buffer.size());
    request.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    request.lpstrTitle = title.c_str();
    request.Flags = flags;

    BOOL chosen;
    {
        ModalDialogScope modal(0);
        ++g_openFileDialogs;
        chosen = save ? GetSaveFileNameW(&request) : GetOpenFileNameW(&request);
        --g_openFileDialogs;
    }
    RestoreWorkingDir();
    if (!chosen) return StoreResult(output, L"");
    // The multi-select case hands over the raw buffer: a string built from it would stop at the
    // first NUL and lose the names after the folder.
    const std::wstring result = multi ? MultiSelectResult(buffer.c_str()) : std::wstring(buffer.c_str());
    SetErrorLevel(false);
    return StoreResult(output, result);
}

ExecResult FileSelectFolderCommand(ScriptLine* line) {
    SetErrorLevel(true);
    ScriptVar* output = ArgVariable(0);
    // Emptied before anything else, so each later return without a folder leaves the variable
    // blank, the limit error included.
    if (StoreResult(output, L"") != ExecResult::Ok) return ExecResult::Fail;
    if (g_openFolderDialogs >= MaxOpenDialogs)
        return ReportThreadError(line, Msg::FolderDialogLimit);
    const FolderStart start = SplitStartingFolder(Cut(ArgText(1), MaxStartingFolderChars));
    // An omitted options parameter counts as 1: new style with the New Folder button. 0 keeps the
    // new style without the button, and 4 gives the old style, where bit 1 has no effect.
    const int64_t bits = ArgLength(line, 2) ? ArgToInteger(line, 2) : 1;
    const std::wstring title =
        ArgLength(line, 3) ? Cut(ArgText(3), MaxPromptChars) : DefaultTitle(MessageText(Msg::FolderDialogTitle));

    UINT flags = BIF_RETURNONLYFSDIRS;
    if (!(bits & 4)) {
        flags |= BIF_NEWDIALOGSTYLE;
        if (!(bits & 1)) flags |= BIF_NONEWFOLDERBUTTON;
    }
    if (bits & 2) flags |= BIF_EDITBOX;

    // Success also covers COM being initialised already on this thread, and that call needs its
    // own CoUninitialize. After a failure, such as a different threading mode, there must be none.
    const bool comInitialised = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    PIDLIST_ABSOLUTE root = nullptr;
    // If the name cannot be parsed, root stays null and the dialog starts from the desktop, as
    // with an empty root.
    if (!start.Root.empty()) SHParseDisplayName(start.Root.c_str(), nullptr, &root, 0, nullptr);
    wchar_t displayName[MAX_PATH] = {};
    BROWSEINFOW request = {};
    request.hwndOwner = DialogOwnerWindow();
    request.pidlRoot = root;
    request.pszDisplayName = displayName;
    request.lpszTitle = title.c_str();
    request.ulFlags = flags;
    request.lpfn = SelectInitialFolder;
    // Only the pointer is passed, so start must outlive the dialog call.
    request.lParam = start.Selected.empty() ? 0 : reinterpret_cast<LPARAM>(start.Selected.c_str());

    PIDLIST_ABSOLUTE chosen;
    {
        ModalDialogScope modal(0);
        ++g_openFolderDialogs;
        chosen = SHBrowseForFolderW(&request);
        --g_openFolderDialogs;
    }
    RestoreWorkingDir();
    std::wstring path;
    if (chosen) {
        wchar_t buffer[MAX_PATH * 2] = {};
        // An item without a file system path makes this fail; path then stays empty and ErrorLevel
        // stays 1.
        if (SHGetPathFromIDListW(chosen, buffer)) path = buffer;
        CoTaskMemFree(chosen);
    }
    // Both item lists are owned here and are freed before COM is closed.
    if (root) CoTaskMemFree(root);
    if (comInitialised) CoUninitialize();
    if (path.empty()) return ExecResult::Ok;
    SetErrorLevel(false);
    return StoreResult(output, path);
}

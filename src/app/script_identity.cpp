/*
 * Works out at start-up where the script lives and what it is called. EstablishScriptIdentity asks
 * the system for the executable's path, MakeScriptIdentity derives the other texts from it and
 * from a presented path if there is one, and ToLongPathForm looks up each path component on disk.
 * The results are copied into the script arena, because the context keeps plain pointers and the
 * local strings end with the function.
 */
#include "app/script_identity.h"

#include <windows.h>

#include <cwchar>

#include "core/arena.h"
#include "core/script_context.h"
#include "loader/script_source.h"

namespace {

constexpr size_t MaxExePathChars = 2048;

bool IsSlash(wchar_t c) { return c == L'\\'; }

// Length of the "X:" or "\\server\share\" prefix, 0 when there is none.
size_t RootLength(std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':' && iswalpha(path[0])) {
        // Changes the caller's string, so the upper-case drive letter is part of the prefix cut
        // from it afterwards.
        path[0] = wchar_t(towupper(path[0]));
        return 2;
    }
    if (path.size() > 2 && IsSlash(path[0]) && IsSlash(path[1])) {
        size_t server = path.find(L'\\', 2);
        if (server == std::wstring::npos || server == 2) return 0;
        size_t share = path.find(L'\\', server + 1);
        if (share == std::wstring::npos || share == server + 1) return 0;
        // Counts the backslash after the share: "\\srv\data\x.exe" gives 11. A share without one
        // has no prefix here.
        return share + 1;
    }
    return 0;
}

}  // namespace

std::wstring ToLongPathForm(const std::wstring& original) {
    if (original.size() < 2 || original.size() > 259) return original;
    std::wstring path = original;
    size_t root = RootLength(path);
    if (!root) return original;
    std::wstring result = path.substr(0, root);
    size_t pos = root;
    while (pos < path.size()) {
        if (IsSlash(path[pos])) {
            result += L'\\';
            ++pos;
            continue;
        }
        size_t end = path.find(L'\\', pos);
        if (end == std::wstring::npos) end = path.size();
        std::wstring component = path.substr(pos, end - pos);
        std::wstring probe = result + component;
        WIN32_FIND_DATAW found;
        HANDLE search = (component == L"." || component == L"..") ? INVALID_HANDLE_VALUE
                                                                   : FindFirstFileW(probe.c_str(), &found);
        // One failed lookup gives up the whole conversion, including parts already replaced. "."
        // and ".." are treated as failures because they are not stored names.
        if (search == INVALID_HANDLE_VALUE) return original;
        FindClose(search);
        result += found.cFileName;
        pos = end;
    }
    return result;
}

ScriptIdentity MakeScriptIdentity(const std::wstring& reportedPath, const std::wstring& presentedPath) {
    ScriptIdentity id;
    id.ExePath = ToLongPathForm(reportedPath);
    const std::wstring script = presentedPath.empty() ? id.ExePath : ToLongPathForm(presentedPath);
    size_t slash = script.rfind(L'\\');
    if (slash == std::wstring::npos) {
        id.ScriptName = script;
    } else {
        id.ScriptDir = script.substr(0, slash);
        id.ScriptName = script.substr(slash + 1);
    }
    const std::wstring& name = id.ScriptName;
    // Compares the last four characters without regard to case, so "Main.PEL" counts too.
    id.LegacyDialect = name.size() >= 4 && _wcsicmp(name.c_str() + name.size() - 4, L".pel") == 0;
    id.ScriptFullPath = id.ScriptDir + L"\\" + id.ScriptName;
    if (id.ScriptFullPath.size() >= MaxExePathChars) id.ScriptFullPath.resize(MaxExePathChars - 1);
    // Taken from the path as reported, not the long form; 2046 characters and two quotes make at
    // most 2048.
    std::wstring quoted = reportedPath.substr(0, 2046);
    id.QuotedExePath = L"\"" + quoted + L"\"";
    size_t reportedSlash = reportedPath.rfind(L'\\');
    // Keeps the final backslash, unlike ScriptDir: "C:\Tools\" against "C:\Tools".
    id.ExeDir = reportedSlash == std::wstring::npos ? std::wstring() : reportedPath.substr(0, reportedSlash + 1);
    return id;
}

void EstablishScriptIdentity() {
    wchar_t buffer[MaxExePathChars + 1];
    DWORD length = GetModuleFileNameW(nullptr, buffer, MaxExePathChars);
    // A path that does not fit is reported with the full buffer size, so the length is brought
    // down to 2047.
    if (length >= MaxExePathChars) length = MaxExePathChars - 1;
    buffer[length] = L'\0';
    ScriptIdentity id = MakeScriptIdentity(buffer, PackedIdentityPath(buffer));
    ScriptContext& script = Script();
    PermArena& arena = ScriptArena();
    auto keep = [&](const std::wstring& text) {
        const wchar_t* copy = arena.CopyText(text.c_str(), ptrdiff_t(text.size()));
        // A failed copy becomes the shared empty text, so these fields are never null afterwards.
        return copy ? copy : SharedEmptyText;
    };
    script.ExePath = keep(id.ExePath);
    script.ScriptDir = keep(id.ScriptDir);
    script.ScriptName = keep(id.ScriptName);
    script.ScriptFullPath = keep(id.ScriptFullPath);
    script.QuotedExePath = keep(id.QuotedExePath);
    script.ExeDir = keep(id.ExeDir);
    script.LegacyDialect = id.LegacyDialect;
    if (script.FileNames.empty()) script.FileNames.push_back(script.ScriptFullPath);
}

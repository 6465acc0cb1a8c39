// RegRead, RegWrite and RegDelete (inside a registry loop, with the key left out, they act
// on the loop's current item), and IniRead, IniWrite and IniDelete through the system's
// profile-string functions. Failures show no message: ErrorLevel tells.
#include "commands/command_routines.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>

#include "core/script_context.h"
#include "events/thread_state.h"
#include "exec/loop_items.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// The limit holds in both directions: ReadValue refuses longer binary data, and WriteValue refuses
// a hex text that stands for more bytes.
constexpr size_t MaxBinaryBytes = 131070;

// The root a command names, connected to a remote computer when it names one; the
// connection is closed when the command ends.
struct RegistryRoot {
    HKEY Handle = nullptr;
    bool Remote = false;
    // Remote is filled in by OpenRegistryRoot and decides whether the destructor closes the
    // handle; a local root is left open. A null handle is not reported here: ReadValue, WriteValue
    // and DeleteValueOrKey each test for it.
    explicit RegistryRoot(std::wstring_view text) { Handle = OpenRegistryRoot(text, Remote); }
    ~RegistryRoot() {
        if (Remote && Handle) RegCloseKey(Handle);
    }
};

// Closes the key on every way out of a function. Key must be null or an open key, which is why
// failed opens below reset it and DeleteKeyTree clears it after closing it by hand.
struct OpenedKey {
    HKEY Key = nullptr;
    ~OpenedKey() {
        if (Key) RegCloseKey(Key);
    }
};

std::wstring_view Arg(const ScriptLine* line, int index) { return {ArgText(index), ArgLength(line, index)}; }

// The value name "zrb_default" stands for the key's default (unnamed) value.
const wchar_t* ValueNameOf(const std::wstring& name) {
    return WordEquals(name, L"zrb_default") ? L"" : name.c_str();
}

// Asks first for the type and size, then for the data. RegReadCommand has already set ErrorLevel
// to failure, and it is cleared only at the end, so each early return with Ok leaves the failure
// standing for the script.
ExecResult ReadValue(ScriptVar* out, HKEY root, const std::wstring& subkey, const std::wstring& name) {
    OpenedKey key;
    if (!root || RegOpenKeyExW(root, subkey.c_str(), 0, KEY_QUERY_VALUE, &key.Key) != ERROR_SUCCESS) {
        key.Key = nullptr;
        return ExecResult::Ok;
    }
    const wchar_t* valueName = name.c_str();
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key.Key, valueName, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return ExecResult::Ok;
    // The four zero bytes of slack let the REG_DWORD case copy its four bytes even from a shorter
    // value; the missing ones read as 0.
    std::vector<uint8_t> data(size + 4, 0);
    DWORD got = size;
    // A value that has grown since its size was asked for no longer fits and fails here; there is
    // no second try.
    if (RegQueryValueExW(key.Key, valueName, nullptr, &type, data.data(), &got) != ERROR_SUCCESS) return ExecResult::Ok;
    std::wstring text;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
    case REG_MULTI_SZ: {
        const wchar_t* units = reinterpret_cast<const wchar_t*>(data.data());
        // Stored strings may have no terminator or several, so the length comes from the byte
        // count. A list of "a" and "b" holds five units, which shrink to three, and the zero left
        // between the two becomes a line feed.
        size_t count = got / sizeof(wchar_t);
        while (count && units[count - 1] == 0) --count;  // the terminators
        text.assign(units, count);
        if (type == REG_MULTI_SZ)
            for (wchar_t& c : text)
                if (c == 0) c = L'\n';
        break;
    }
    case REG_DWORD: {
        uint32_t value = 0;
        std::memcpy(&value, data.data(), sizeof(value));
        text = std::to_wstring(value);
        break;
    }
    case REG_BINARY: {
        if (got > MaxBinaryBytes) return ExecResult::Ok;
        static const wchar_t Digits[] = L"0123456789ABCDEF";
        for (DWORD i = 0; i < got; ++i) {
            // The high half of the byte comes first, the order WriteValue reads back: 10 gives
            // "0A".
            text += Digits[data[i] >> 4];
            text += Digits[data[i] & 15];
        }
        break;
    }
    default: return ExecResult::Ok;
    }
    if (out) ZRB_TRY(out->AssignText(text.c_str(), ptrdiff_t(text.size())));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    // Setting bit 0x20 folds capitals to small letters: F is 0x46, becomes 0x66 and gives 15.
    if ((c | 0x20) >= L'a' && (c | 0x20) <= L'f') return (c | 0x20) - L'a' + 10;
    return -1;
}

// Turns the text into the value's bytes before it touches the registry, so a malformed text
// returns false without creating the key. A key that does not exist yet is created.
bool WriteValue(HKEY root, const std::wstring& subkey, const std::wstring& name, DWORD type, std::wstring_view value) {
    std::vector<uint8_t> data;
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        // The extra unit, zeroed by resize, is the terminator; the view need not carry one.
        data.resize((value.size() + 1) * sizeof(wchar_t), 0);
        std::memcpy(data.data(), value.data(), value.size() * sizeof(wchar_t));
        break;
    case REG_DWORD: {
        // The low 32 bits are kept, so -1 is stored as 0xFFFFFFFF.
        const uint32_t number = value.empty() ? 0 : uint32_t(TextToInteger(value));
        data.resize(sizeof(number));
        std::memcpy(data.data(), &number, sizeof(number));
        break;
    }
    case REG_BINARY:
        // An odd number of digits would leave half a byte and is refused. "0AFF" becomes the bytes
        // 10 and 255, and an empty text becomes an empty value.
        if (value.size() % 2 || value.size() / 2 > MaxBinaryBytes) return false;
        for (size_t i = 0; i < value.size(); i += 2) {
            const int high = HexDigit(value[i]), low = HexDigit(value[i + 1]);
            if (high < 0 || low < 0) return false;
            data.push_back(uint8_t(high * 16 + low));
        }
        break;
    case REG_MULTI_SZ: {
        if (value.size() > 65533) return false;
        std::wstring text(value);
        // A final line feed closes the last item and adds no empty one. The lines "a" and "b",
        // with or without it, are stored as a, 0, b, 0, 0; an empty text is stored as a single 0.
        if (!text.empty() && text.back() == L'\n') text.pop_back();
        for (wchar_t& c : text)
            if (c == L'\n') c = 0;
        // Each string's terminator, then the list's.
        if (!text.empty()) text += L'\0';
        text += L'\0';
        data.resize(text.size() * sizeof(wchar_t));
        std::memcpy(data.data(), text.data(), data.size());
        break;
    }
    default: return false;
    }
    OpenedKey key;
    if (!root || RegCreateKeyExW(root, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                 &key.Key, nullptr) != ERROR_SUCCESS) {
        key.Key = nullptr;
        return false;
    }
    return RegSetValueExW(key.Key, name.c_str(), 0, type, data.data(), DWORD(data.size())) == ERROR_SUCCESS;
}

// Everything below the key first, then the key itself.
bool DeleteKeyTree(HKEY parent, const std::wstring& subkey) {
    OpenedKey key;
    if (RegOpenKeyExW(parent, subkey.c_str(), 0, KEY_READ | KEY_WRITE, &key.Key) != ERROR_SUCCESS) {
        key.Key = nullptr;
        return false;
    }
    for (;;) {
        wchar_t name[1024];
        DWORD length = 1024;
        // Index 0 is asked for each time because deleting a subkey moves the others up, and
        // counting onward would skip some. Any error ends the loop, not just the end of the list;
        // if subkeys remain, RegDeleteKeyW below refuses to delete the key.
        if (RegEnumKeyExW(key.Key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Without this return, a subkey that cannot be deleted would come up at index 0 for ever.
        // Subkeys deleted before the failure stay deleted.
        if (!DeleteKeyTree(key.Key, name)) return false;
    }
    // A deleted key goes away only when its last handle is closed, so this one is closed before
    // the delete. The null keeps the destructor from closing it again.
    RegCloseKey(key.Key);
    key.Key = nullptr;
    return RegDeleteKeyW(parent, subkey.c_str()) == ERROR_SUCCESS;
}

// hasName, not the text of name, chooses between one value and the key with everything below it,
// so callers must set it with care.
bool DeleteValueOrKey(HKEY root, const std::wstring& subkey, const std::wstring& name, bool hasName) {
    if (!root || (subkey.empty() && !hasName)) return false;  // a whole root is never deleted
    if (!hasName) return DeleteKeyTree(root, subkey);
    OpenedKey key;
    if (RegOpenKeyExW(root, subkey.c_str(), 0, KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE, &key.Key) != ERROR_SUCCESS) {
        key.Key = nullptr;
        return false;
    }
    return RegDeleteValueW(key.Key, ValueNameOf(name)) == ERROR_SUCCESS;
}

std::wstring AbsoluteIniName(const wchar_t* name) {
    // The full path matters because the profile functions look for a bare file name in the Windows
    // folder. A failure, or a path that does not fit in MAX_PATH, gives an empty text, which the
    // Ini commands test for.
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(name, MAX_PATH, full, nullptr);
    return length && length < MAX_PATH ? std::wstring(full, length) : std::wstring();
}

bool IniFileExists(const std::wstring& name) {
    // The long-path prefix has a question mark of its own, so the wildcard test skips it; the file
    // functions still get the whole name.
    const wchar_t* tested = name.compare(0, 4, L"\\\\?\\") == 0 ? name.c_str() + 4 : name.c_str();
    if (std::wcspbrk(tested, L"?*")) {
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW(name.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return false;
        FindClose(search);
        return true;
    }
    return GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetIniErrorLevel(bool failed) {
    // In the legacy dialect the Ini commands leave ErrorLevel as it was.
    if (!Script().LegacyDialect) SetErrorLevel(failed);
}

// The system's lists of names or of "key=value" lines end each item with a terminator and
// the list with a second one; the script sees the items joined by line feeds.
size_t JoinProfileList(wchar_t* list, size_t length) {
    // The zeros at the end must go first, or they would turn into line feeds. For "a=1" and "b=2",
    // each with its terminator, 8 units become 7, with a line feed in the middle.
    size_t end = length;
    while (end > 0 && list[end - 1] == L'\0') --end;
    for (size_t i = 0; i < end; ++i)
        if (list[i] == L'\0') list[i] = L'\n';
    return end;
}

}  // namespace

ExecResult RegReadCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    SetErrorLevel(true);
    if (out) ZRB_TRY(out->AssignText());
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    if (line->ArgCount == 1) {
        // Type -2 marks a loop item that is a key, not a value, so there is nothing to read and
        // the failure set above stands.
        if (item && item->Type != -2) return ReadValue(out, item->RootHandle, item->Subkey, item->Name);
        return ExecResult::Ok;
    }
    // The older form names a value type first; it is not needed to read.
    const bool typed = line->ArgCount == 5 || ParseRegValueType(Arg(line, 1)) != 0;
    // In the older form the root is argument 2 instead of 1, and the subkey and value name follow
    // it in either case.
    const int first = typed ? 2 : 1;
    RegistryRoot root(Arg(line, first));
    return ReadValue(out, root.Handle, ArgText(first + 1), ArgText(first + 2));
}

ExecResult RegWriteCommand(ScriptLine* line) {
    SetErrorLevel(true);
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    if (line->ArgCount <= 1) {
        if (item && item->Type != -2)
            SetErrorLevel(!WriteValue(item->RootHandle, item->Subkey, item->Name, DWORD(item->Type), Arg(line, 0)));
        return ExecResult::Ok;
    }
    const int type = ParseRegValueType(Arg(line, 0));
    // An unknown type word ends here, with ErrorLevel still set from the start.
    if (!type) return ExecResult::Ok;
    RegistryRoot root(Arg(line, 1));
    SetErrorLevel(!WriteValue(root.Handle, ArgText(2), ArgText(3), DWORD(type), Arg(line, 4)));
    return ExecResult::Ok;
}

ExecResult RegDeleteCommand(ScriptLine* line) {
    SetErrorLevel(true);
    const RegLoopItem* item = CurrentThread().LoopRegEntry;
    if (line->ArgCount == 0) {
        if (!item) return ExecResult::Ok;
        if (item->Type == -2) {
            // A key item's path is its parent and its own name: "Software" and "Zed" are joined by
            // a backslash. Directly below the root Subkey is empty, and no backslash is added, so
            // the path does not start with one.
            std::wstring path = item->Subkey;
            if (!path.empty()) path += L'\\';
            path += item->Name;
            SetErrorLevel(!DeleteValueOrKey(item->RootHandle, path, L"", false));
        } else {
            SetErrorLevel(!DeleteValueOrKey(item->RootHandle, item->Subkey, item->Name, true));
        }
        return ExecResult::Ok;
    }
    RegistryRoot root(Arg(line, 0));
    // An empty value name counts as none and asks for the whole key; if the subkey is empty too,
    // DeleteValueOrKey refuses.
    const bool hasName = ArgLength(line, 2) != 0;
    SetErrorLevel(!DeleteValueOrKey(root.Handle, ArgText(1), ArgText(2), hasName));
    return ExecResult::Ok;
}

ExecResult IniReadCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    const std::wstring file = AbsoluteIniName(ArgText(1));
    const std::wstring section = ArgText(2);
    const std::wstring key = ArgText(3);
    std::vector<wchar_t> buffer(65536, 0);
    const DWORD room = DWORD(buffer.size());
    // Without a key: the section's "key=value" lines; without a section too: the names
    // of the file's sections. A missing file or section gives the empty text.
    if (line->ArgCount < 4) {
        DWORD length = 0;
        if (!file.empty()) {
            length = line->ArgCount < 3 ? GetPrivateProfileSectionNamesW(buffer.data(), room, file.c_str())
                                        : GetPrivateProfileSectionW(section.c_str(), buffer.data(), room, file.c_str());
        }
        if (length >= room - 1) length = room - 2;  // a list cut at the buffer's end
        const size_t joined = JoinProfileList(buffer.data(), length);
        if (out) ZRB_TRY(out->AssignText(buffer.data(), ptrdiff_t(joined)));
        return ExecResult::Ok;
    }
    std::wstring fallback = ArgText(4);
    // An empty default becomes ERROR. The same fallback is the result when the file name could not
    // be made absolute.
    if (fallback.empty()) fallback = L"ERROR";
    DWORD length = file.empty() ? 0
                                : GetPrivateProfileStringW(section.c_str(), key.c_str(), fallback.c_str(), buffer.data(),
                                                           room, file.c_str());
    const wchar_t* text = file.empty() ? fallback.c_str() : buffer.data();
    if (file.empty()) length = DWORD(fallback.size());
    if (out) ZRB_TRY(out->AssignText(text, ptrdiff_t(length)));
    return ExecResult::Ok;
}

ExecResult IniWriteCommand(ScriptLine* line) {
    const std::wstring value = ArgText(0);
    const std::wstring file = AbsoluteIniName(ArgText(1));
    const std::wstring section = ArgText(2);
    const std::wstring key = ArgText(3);
    if (file.empty()) {
        SetIniErrorLevel(true);
        return ExecResult::Ok;
    }
    if (!IniFileExists(file)) {
        // A new file starting with the UTF-16 mark makes the system write it in UTF-16.
        HANDLE created = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // CREATE_NEW also fails when the file has appeared since the test, so its contents are not
        // overwritten.
        if (created == INVALID_HANDLE_VALUE) {
            SetIniErrorLevel(true);
            return ExecResult::Ok;
        }
        const uint8_t mark[2] = {0xFF, 0xFE};
        DWORD written = 0;
        const bool ok = WriteFile(created, mark, 2, &written, nullptr) && written == 2;
        CloseHandle(created);
        if (!ok) {
            SetIniErrorLevel(true);
            return ExecResult::Ok;
        }
    }
    const bool done = WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), file.c_str()) != 0;
    // Three nulls ask Windows to flush its cached copy of the file. The result says nothing about
    // the write, so it is ignored and done is taken beforehand.
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    SetIniErrorLevel(!done);
    return ExecResult::Ok;
}

ExecResult IniDeleteCommand(ScriptLine* line) {
    const std::wstring file = AbsoluteIniName(ArgText(0));
    const std::wstring section = ArgText(1);
    const std::wstring key = ArgText(2);
    if (file.empty()) {
        SetIniErrorLevel(true);
        return ExecResult::Ok;
    }
    // A null value deletes the key, and a null key deletes the whole section, so leaving out the
    // third argument removes the section with all its keys.
    const bool done = WritePrivateProfileStringW(section.c_str(), line->ArgCount < 3 ? nullptr : key.c_str(), nullptr,
                                                 file.c_str()) != 0;
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, file.c_str());
    SetIniErrorLevel(!done);
    return ExecResult::Ok;
}

// Key remapping: "a::b" becomes a pair of wildcard hotkeys that hold the target key down
// while the source key is down.
#include <windows.h>

#include <cwchar>

#include "loader/reader.h"
#include "loader/reader_internal.h"

namespace reader {
namespace {

constexpr size_t MaxRemapName = 31;
constexpr size_t MaxTargetModifiers = 7;

bool IsMouseButton(uint8_t code) {
    return code == 1 || code == 2 || (code >= 4 && code <= 6) || (code >= 154 && code <= 159);
}

bool IsAltKey(uint8_t code) { return code == 18 || code == 164 || code == 165; }

bool ContainsAny(const wchar_t* s, size_t n, const wchar_t* set) {
    for (size_t i = 0; i < n; ++i)
        if (std::wcschr(set, s[i])) return true;
    return false;
}

// A bounded text builder over a fixed buffer; the generated lines are short by
// construction (names are cut to 31 characters), so it never truncates in practice.
class LineText {
public:
    LineText& Add(const wchar_t* s, size_t n) {
        for (size_t i = 0; i < n && length_ < Capacity; ++i) text_[length_++] = s[i];
        text_[length_] = L'\0';
        return *this;
    }
    LineText& Add(const wchar_t* s) { return Add(s, std::wcslen(s)); }
    wchar_t* Text() { return text_; }
    size_t Length() const { return length_; }

private:
    static constexpr size_t Capacity = 127;
    wchar_t text_[Capacity + 1] = {};
    size_t length_ = 0;
};

}  // namespace

bool TryKeyRemap(ReaderSession& session, const wchar_t* name, size_t nameLength,
                 const wchar_t* action, size_t actionLength, ExecResult& result) {
    ReaderTargets& targets = session.Targets;
    const size_t sourceModifiers = ModifierSymbolsLength(name, nameLength);
    const wchar_t* sourceKey = name + sourceModifiers;
    const size_t sourceKeyLength = nameLength - sourceModifiers;
    const uint8_t sourceCode = targets.KeyNameToCode(sourceKey, sourceKeyLength);
    if (!sourceCode) return false;

    const wchar_t* targetKey = action;
    size_t targetKeyLength = actionLength;
    size_t targetModifiers = 0;
    uint8_t targetCode;
    if (actionLength == 1) {
        targetCode = targets.KeyNameToCode(action, 1);  // any single character remaps
    } else {
        targetModifiers = ModifierSymbolsLength(action, actionLength);
        targetKey = action + targetModifiers;
        targetKeyLength = actionLength - targetModifiers;
        targetCode = targets.KeyNameToCode(targetKey, targetKeyLength);
        if (!targetCode) return false;
    }
    if (targetModifiers > MaxTargetModifiers) targetModifiers = 0;
    if (!targetModifiers) {
        // These words are commands as well as keys; as commands they win.
        if (targetCode == 13 && EqualsNoCase(targetKey, targetKeyLength, L"Return")) return false;
        if (targetCode == 19) return false;  // Pause
        if ((targetCode == 17 || targetCode == 95) && ContainsAny(action, actionLength, L" \t,"))
            return false;  // Control or Sleep with parameters
    }

    const bool targetIsMouse = IsMouseButton(targetCode);
    const bool sourceIsMouse = IsMouseButton(sourceCode);

    // A single upper-case letter is typed with Shift, so the source needs it too.
    wchar_t source[MaxRemapName + 1];
    size_t sourceLength = 0;
    if (sourceKeyLength == 1 && IsCharUpperW(sourceKey[0])) source[sourceLength++] = L'+';
    for (size_t i = 0; i < nameLength && sourceLength < MaxRemapName; ++i) source[sourceLength++] = name[i];
    source[sourceLength] = L'\0';
    const size_t targetNameLength = targetKeyLength < MaxRemapName ? targetKeyLength : MaxRemapName;

    const wchar_t* releaseCtrl = L"";
    if (IsAltKey(targetCode)) {
        // Otherwise the held Control turns the Alt press into Ctrl+Alt.
        if (sourceCode == 17 || sourceCode == 162) releaseCtrl = L"{LCtrl up}";
        else if (sourceCode == 163) releaseCtrl = L"{RCtrl up}";
    }
    const ReaderLine delay = targetIsMouse ? ReaderLine::SetMouseDelay : ReaderLine::SetKeyDelay;

    result = ExecResult::Fail;
    {
        LineText down;
        down.Add(L"*").Add(source, sourceLength).Add(L"::");
        if (RouteLogicalLine(session, down.Text(), down.Length(), false) != ExecResult::Ok) return true;
    }
    if (targets.AppendLine(delay, L"-1", 2) != ExecResult::Ok) return true;
    if (targetIsMouse && !sourceIsMouse) {
        // The button may be down already (held physically): pressing it again would
        // make a double click.
        LineText condition;
        condition.Add(L"not GetKeyState(\"").Add(targetKey, targetNameLength).Add(L"\")");
        if (targets.AppendLine(ReaderLine::IfExpression, condition.Text(), condition.Length()) != ExecResult::Ok) return true;
    }
    {
        LineText keys;
        keys.Add(L"{Blind}").Add(releaseCtrl).Add(action, targetModifiers);
        keys.Add(L"{").Add(targetKey, targetNameLength).Add(L" DownTemp}");
        if (targets.AppendLine(ReaderLine::Send, keys.Text(), keys.Length()) != ExecResult::Ok) return true;
    }
    if (targets.AppendLine(ReaderLine::Return, nullptr, 0) != ExecResult::Ok) return true;
    {
        LineText up;
        up.Add(L"*").Add(source, sourceLength).Add(L" up::");
        if (RouteLogicalLine(session, up.Text(), up.Length(), false) != ExecResult::Ok) return true;
    }
    if (targets.AppendLine(delay, L"-1", 2) != ExecResult::Ok) return true;
    {
        LineText keys;
        keys.Add(L"{Blind}{").Add(targetKey, targetNameLength).Add(L" Up}");
        if (targets.AppendLine(ReaderLine::Send, keys.Text(), keys.Length()) != ExecResult::Ok) return true;
    }
    result = targets.AppendLine(ReaderLine::Return, nullptr, 0);
    return true;
}

}  // namespace reader

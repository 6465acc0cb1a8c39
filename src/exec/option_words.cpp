/*
 * Turns the words a script passes to commands into integer codes, registry handles or window-show
 * states. Most parsers hand the word to LookupOr, which scans a constant table and falls back to a
 * value the parser supplies, so a new spelling usually needs just a new row. Where an empty word
 * must differ from an unknown one, the parser tests for it before the lookup. Encodings, registry
 * roots, the include-folders number and Run's options need more than a whole-word match and have
 * code of their own. No state is kept between calls.
 */
#include "exec/option_words.h"
#include "base/chars.h"

#include <string>

#include "values/number_text.h"

namespace {

struct WordCode {
    const wchar_t* Word;
    int Code;
};

constexpr WordCode OnOffToggleWords[] = {{L"On", WordOn}, {L"Off", WordOff}, {L"Toggle", WordToggle}};
constexpr WordCode SuspendWords[] = {
    {L"On", WordOn}, {L"Off", WordOff}, {L"Toggle", WordToggle}, {L"Permit", WordPermit}};
// Off is 0 here, so 0 cannot also mean "not recognised"; that is why this parser falls back to
// CaseSenseInvalid.
constexpr WordCode CaseSenseWords[] = {{L"On", 1}, {L"Off", 0}, {L"Locale", 2}};
constexpr WordCode ThreadWords[] = {
    {L"Priority", ThreadPriority}, {L"Interrupt", ThreadInterrupt}, {L"NoTimers", ThreadNoTimers}};
constexpr WordCode BlockInputWords[] = {
    {L"On", WordOn}, {L"Off", WordOff}, {L"Send", WordSend}, {L"Mouse", WordMouse},
    {L"SendAndMouse", WordSendAndMouse}, {L"Default", WordDefault}, {L"MouseMove", WordMouseMove},
    {L"MouseMoveOff", WordMouseMoveOff},
};
constexpr WordCode SendModeWords[] = {
    {L"Event", SendModeEvent}, {L"Input", SendModeInput}, {L"InputThenEvent", SendModeInput},
    {L"Play", SendModePlay}, {L"InputThenPlay", SendModeInputThenPlay},
};
constexpr WordCode CoordTargetWords[] = {
    {L"Pixel", 1}, {L"Mouse", 2}, {L"ToolTip", 4}, {L"Caret", 8}, {L"Menu", 16}};
// The digits are matched as text, not as numbers: "2" gives 2, but "02" finds no row and gives 0.
constexpr WordCode TitleMatchWords[] = {
    {L"1", 1}, {L"2", 2}, {L"3", 3}, {L"RegEx", TitleMatchRegEx}, {L"Fast", TitleMatchFast}, {L"Slow", TitleMatchSlow}};
constexpr WordCode IsTypeWords[] = {
    {L"Number", IsTypeNumber}, {L"Integer", IsTypeInteger}, {L"Float", IsTypeFloat}, {L"Time", IsTypeTime},
    {L"Date", IsTypeTime}, {L"Digit", IsTypeDigit}, {L"Xdigit", IsTypeXdigit}, {L"Alnum", IsTypeAlnum},
    {L"Alpha", IsTypeAlpha}, {L"Upper", IsTypeUpper}, {L"Lower", IsTypeLower}, {L"Space", IsTypeSpace},
};
// -2 is what a MsgBox that timed out leaves.
constexpr WordCode MsgBoxWords[] = {
    {L"OK", 1}, {L"CANCEL", 2}, {L"ABORT", 3}, {L"RETRY", 4}, {L"IGNORE", 5}, {L"YES", 6},
    {L"NO", 7}, {L"TRYAGAIN", 10}, {L"CONTINUE", 11}, {L"Timeout", -2},
};
constexpr WordCode RegTypeWords[] = {
    {L"REG_SZ", REG_SZ}, {L"REG_EXPAND_SZ", REG_EXPAND_SZ}, {L"REG_BINARY", REG_BINARY},
    {L"REG_DWORD", REG_DWORD}, {L"REG_MULTI_SZ", REG_MULTI_SZ},
};

struct RootName {
    const wchar_t* Short;
    const wchar_t* Long;
    HKEY Key;
};
// Not constexpr like the other tables, because the HKEY_ constants are integers cast to pointers,
// which a constant expression does not allow.
const RootName RegistryRoots[] = {
    {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
    {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKU", L"HKEY_USERS", HKEY_USERS},
};


// Success is returned apart from the code because 0 is a real code in some tables (Off, Event). On
// a miss `code` is left unwritten.
template <size_t N>
bool Lookup(const WordCode (&table)[N], std::wstring_view word, int& code) {
    for (const WordCode& row : table) {
        if (WordEquals(word, row.Word)) {
            code = row.Code;
            return true;
        }
    }
    return false;
}

template <size_t N>
int LookupOr(const WordCode (&table)[N], std::wstring_view word, int otherValue) {
    int code;
    // `code` has no initial value, so it may be read only after Lookup returned true.
    return Lookup(table, word, code) ? code : otherValue;
}

std::wstring_view SkipBlanks(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    return text;
}

bool FindNoCase(std::wstring_view text, std::wstring_view needle) {
    if (needle.size() > text.size()) return false;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (WordEquals(text.substr(i, needle.size()), needle)) return true;
    return false;
}

}  // namespace

bool WordEquals(std::wstring_view word, std::wstring_view expected) {
    // Besides rejecting words that are merely prefixes, the equal lengths keep expected[i] in
    // range below.
    if (word.size() != expected.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (AsciiLower(word[i]) != AsciiLower(expected[i])) return false;
    return true;
}

bool WordStartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && WordEquals(text.substr(0, prefix.size()), prefix);
}

int ParseOnOff(std::wstring_view word, int otherValue) {
    if (word.empty()) return WordNeither;
    if (WordEquals(word, L"ON")) return WordOn;
    if (WordEquals(word, L"OFF")) return WordOff;
    return otherValue;
}

int ParseOnOffToggle(std::wstring_view word) {
    return word.empty() ? WordNeither : LookupOr(OnOffToggleWords, word, WordInvalid);
}

int ParseSuspendWord(std::wstring_view word) {
    return word.empty() ? WordNeither : LookupOr(SuspendWords, word, WordInvalid);
}

int ParseStringCaseSense(std::wstring_view word) { return LookupOr(CaseSenseWords, word, CaseSenseInvalid); }

int ParseThreadSubCommand(std::wstring_view word, int emptyValue) {
    return word.empty() ? emptyValue : LookupOr(ThreadWords, word, ThreadInvalid);
}

int ParseBlockInputWord(std::wstring_view word) {
    return word.empty() ? WordNeither : LookupOr(BlockInputWords, word, WordInvalid);
}

int ParseSendMode(std::wstring_view word, int current) { return LookupOr(SendModeWords, word, current); }

int ParseCoordModeTarget(std::wstring_view word) { return LookupOr(CoordTargetWords, word, 0); }

int ParseTitleMatchMode(std::wstring_view word) { return LookupOr(TitleMatchWords, word, 0); }

int ParseLoopIncludeFolders(std::wstring_view word) {
    if (!IsPureInteger(word, false)) return 0;
    int64_t value = TextToInteger(word);
    // The shift by one keeps 0 free for "not valid": "2" gives 3, while "3" gives 0. The range is
    // tested on the 64-bit value, before the narrowing to int.
    return value >= 0 && value <= 2 ? int(value) + 1 : 0;
}

int ParseIsType(std::wstring_view word) { return LookupOr(IsTypeWords, word, IsTypeInvalid); }

int ParseMsgBoxWord(std::wstring_view word) { return LookupOr(MsgBoxWords, word, 0); }

int32_t ParseFileEncoding(std::wstring_view word) {
    if (word.empty()) return 0;
    if (WordEquals(word, L"UTF-8")) return CP_UTF8;
    // With the top bit set the result is negative as an int32_t, so callers must compare with
    // EncodingInvalid rather than test for a value below zero.
    if (WordEquals(word, L"UTF-8-RAW")) return int32_t(CP_UTF8 | EncodingNoMark);
    if (WordEquals(word, L"UTF-16")) return 1200;
    if (WordEquals(word, L"UTF-16-RAW")) return int32_t(1200 | EncodingNoMark);
    if (WordStartsWith(word, L"CP")) {
        std::wstring_view number = word.substr(2);
        if (number.empty()) return EncodingInvalid;
        int64_t value = 0;
        for (wchar_t ch : number) {
            if (ch < L'0' || ch > L'9') return EncodingInvalid;
            value = value * 10 + (ch - L'0');
            // Testing after every digit keeps the 64-bit value from overflowing, however long the
            // number is. The limit also keeps the top bit clear, so "CP" numbers cannot collide
            // with EncodingNoMark or EncodingInvalid.
            if (value > 0x7FFFFFFF) return EncodingInvalid;
        }
        return int32_t(value);
    }
    return EncodingInvalid;
}

HKEY RegistryRootOf(std::wstring_view text) {
    // The last colon separates computer from root: "\\box: HKLM" leaves " HKLM", which is trimmed
    // to "HKLM". Without a colon the whole text is the root name.
    size_t colon = text.rfind(L':');
    if (colon != std::wstring_view::npos) text = text.substr(colon + 1);
    text = SkipBlanks(text);
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) text.remove_suffix(1);
    for (const RootName& root : RegistryRoots)
        if (WordEquals(text, root.Short) || WordEquals(text, root.Long)) return root.Key;
    return nullptr;
}

HKEY OpenRegistryRoot(std::wstring_view text, bool& isRemote) {
    isRemote = false;
    // The root is resolved first, so an unknown name returns before any connection is attempted.
    HKEY root = RegistryRootOf(text);
    if (!root) return nullptr;
    size_t colon = text.rfind(L':');
    // An empty computer name, as in ":HKCU", counts as local; `isRemote` stays false and the
    // caller has no connection to close.
    if (colon == std::wstring_view::npos || colon == 0) return root;
    // The view is not null-terminated at the colon, so the name is copied for the API call.
    std::wstring computer(text.substr(0, colon));
    HKEY remote = nullptr;
    if (RegConnectRegistryW(computer.c_str(), root, &remote) != ERROR_SUCCESS) return nullptr;
    // Set only once the connection exists, so a failed one leaves nothing marked for closing.
    isRemote = true;
    return remote;
}

int ParseRegValueType(std::wstring_view word) { return LookupOr(RegTypeWords, word, 0); }

int ParseRunWindowState(std::wstring_view options) {
    // The words are found anywhere in the options, even inside longer ones, and the order of the
    // tests decides: "Max Min" gives SW_MINIMIZE.
    if (FindNoCase(options, L"MIN")) return SW_MINIMIZE;
    if (FindNoCase(options, L"MAX")) return SW_MAXIMIZE;
    if (FindNoCase(options, L"HIDE")) return SW_HIDE;
    return SW_SHOWNORMAL;
}

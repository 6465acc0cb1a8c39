/*
 * Plays the reader's targets for tests: calls that add or define something append a text record,
 * while queries such as FindHotkey and KeyNameToCode are answered from small tables and the state
 * kept here without leaving one. Calls that fail return before recording. Earlier calls shape
 * later answers: #If and #IfWin directives set the criteria under which hotkey variants are filed,
 * a function header opens a definition that counted braces close, and each added line decides what
 * PreviousLineIsIfWinActive says.
 */
#include "support/recording_targets.h"

#include <cwchar>
#include <cwctype>

#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/reader.h"

namespace {

std::wstring Lower(const wchar_t* s, size_t n) {
    std::wstring out(s, n);
    for (wchar_t& c : out) c = wchar_t(std::towlower(c));
    return out;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The length is checked first, so `s` needs no terminator and is not read beyond its `n`
// characters.
bool StartsWithNoCase(const wchar_t* s, size_t n, const wchar_t* word) {
    size_t w = std::wcslen(word);
    if (n < w) return false;
    for (size_t i = 0; i < w; ++i)
        if (std::towlower(s[i]) != std::towlower(word[i])) return false;
    return true;
}

struct NamedCode {
    const wchar_t* Name;
    uint8_t Code;
};

// A few rows of the real key-name table, enough for the reader's decisions.
constexpr NamedCode KeyTable[] = {
    {L"lbutton", 1},    {L"rbutton", 2},     {L"mbutton", 4},    {L"xbutton1", 5},   {L"xbutton2", 6},
    {L"wheeldown", 0x9E}, {L"wheelup", 0x9F}, {L"control", 17},  {L"ctrl", 17},      {L"lcontrol", 162},
    {L"lctrl", 162},    {L"rcontrol", 163},  {L"rctrl", 163},    {L"alt", 18},       {L"lalt", 164},
    {L"ralt", 165},     {L"shift", 16},      {L"lshift", 160},   {L"rshift", 161},   {L"lwin", 91},
    {L"rwin", 92},      {L"return", 13},     {L"enter", 13},     {L"pause", 19},     {L"sleep", 95},
    {L"tab", 9},        {L"space", 32},      {L"escape", 27},    {L"esc", 27},       {L"backspace", 8},
    {L"bs", 8},         {L"capslock", 20},   {L"appskey", 93},   {L"f1", 0x70},      {L"f2", 0x71},
    {L"f3", 0x72},      {L"f12", 0x7B},      {L"up", 0x26},      {L"down", 0x28},    {L"left", 0x25},
    {L"right", 0x27},   {L"home", 0x24},     {L"end", 0x23},     {L"delete", 0x2E},  {L"del", 0x2E},
    {L"insert", 0x2D},  {L"ins", 0x2D},      {L"numpadenter", 13},
};

// The action codes do not fit the uint8_t of NamedCode, so they stand in AltTabCodes at the same
// index and the Code here is just 0. Both arrays must keep the same order and length: "alttab" is
// at index 4 and gives 16382.
constexpr NamedCode AltTabWords[] = {
    {L"alttabmenudismiss", 0}, {L"alttabandmenu", 0}, {L"alttabmenu", 0}, {L"shiftalttab", 0}, {L"alttab", 0},
};
constexpr uint16_t AltTabCodes[] = {16378, 16379, 16380, 16381, 16382};

// Written in lower case because ProcessDirective lowers the word before it looks it up; an entry
// with a capital would not be found.
const wchar_t* const DirectiveWords[] = {
    L"#include", L"#includeagain", L"#noenv", L"#notrayicon", L"#persistent", L"#singleinstance",
    L"#installkeybdhook", L"#installmousehook", L"#usehook", L"#if", L"#iftimeout", L"#ifwinactive",
    L"#ifwinnotactive", L"#ifwinexist", L"#ifwinnotexist", L"#hotstring", L"#hotkeymodifiertimeout",
    L"#hotkeyinterval", L"#maxhotkeysperinterval", L"#maxthreadsperhotkey", L"#maxthreadsbuffer",
    L"#maxthreads", L"#clipboardtimeout", L"#ltrim", L"#winactivateforce", L"#errorstdout",
    L"#allowsamelinecomments", L"#maxmem", L"#keyhistory", L"#commentflag", L"#escapechar",
    L"#derefchar", L"#delimiter", L"#menumaskkey",
};

// Counts the leading modifier symbols but leaves at least one character as the key, so that a
// symbol can itself be the key: "^+" gives 1 and the key is "+".
size_t ModifierLength(const wchar_t* s, size_t n) {
    size_t i = 0;
    while (n - i >= 2) {
        // With exactly four characters left, a symbol followed by " up" is the key and not a
        // modifier. In "^+ up" the "^" is counted, then "+ up" stops the loop at 1.
        if (n - i == 4 && s[i + 1] == L' ' && StartsWithNoCase(s + i + 2, 2, L"up")) break;
        if (!std::wcschr(L"<>!^+#$*~", s[i])) break;
        ++i;
    }
    return i;
}

}  // namespace

std::wstring QuoteForRecord(const wchar_t* text, size_t length) {
    std::wstring out = L"\"";
    for (size_t i = 0; i < length; ++i) {
        wchar_t c = text[i];
        switch (c) {
            case L'\n': out += L"\\n"; break;
            case L'\t': out += L"\\t"; break;
            case L'\r': out += L"\\r"; break;
            case L'\a': out += L"\\a"; break;
            case L'\b': out += L"\\b"; break;
            case L'\f': out += L"\\f"; break;
            case L'\v': out += L"\\v"; break;
            default:
                if (c < 0x20) {
                    wchar_t hex[8];
                    std::swprintf(hex, 8, L"\\x%02X", unsigned(c));
                    out += hex;
                } else {
                    out += c;
                }
        }
    }
    out += L"\"";
    return out;
}

RecordingTargets::RecordingTargets() {
    for (const wchar_t* word : DirectiveWords) knownDirectives_.insert(word);
}

std::wstring RecordingTargets::Dump() const {
    std::wstring out;
    for (const std::wstring& record : Records) {
        out += record;
        out += L"\n";
    }
    return out;
}

void RecordingTargets::Record(const std::wstring& text) {
    if (RecordLineNumbers) Records.push_back(std::to_wstring(Script().ReadingLineNumber) + L": " + text);
    else Records.push_back(text);
}

void RecordingTargets::LineAdded(bool isIfWinActive) {
    // Set before the early return, because the reader's question about the previous line must be
    // answered whether or not lines are marked.
    previousIsIfWinActive_ = isIfWinActive;
    if (!MarkAddedLines) return;
    // Script() keeps plain pointers to the token, so tokens must not move when more are added; a
    // deque's emplace_back leaves the existing elements in place. The pointers are good only as
    // long as this object lives.
    lineTokens_.emplace_back();
    ScriptLine* token = &lineTokens_.back();
    token->PhysicalLine = Script().ReadingLineNumber;
    Script().LastLine = token;
    Script().PendingErrorLine = token;
}

DirectiveResult RecordingTargets::ProcessDirective(const wchar_t* line, size_t length) {
    // Copied before anything is changed, so a #Delimiter line is itself split by the old delimiter
    // and the new one counts from the next use of Lexical().
    const wchar_t delimiter = Lexical().Delimiter;
    size_t end = 0;
    while (end < length && !IsBlank(line[end]) && line[end] != delimiter) ++end;
    std::wstring word = Lower(line, end);
    // Tested before the known words, so a test can make a word fail that is not in DirectiveWords.
    if (FailingDirectives.count(word)) {
        (void)ReportLoadError(L"Parameter #1 invalid", line);
        return DirectiveResult::Fail;
    }
    if (!knownDirectives_.count(word)) return DirectiveResult::NotADirective;
    size_t p = end;
    while (p < length && IsBlank(line[p])) ++p;
    // Only one delimiter is taken as the separator; a second one belongs to the parameter.
    // "#IfWinActive, x" gives "x", and "#IfWinActive,, x" gives ", x".
    if (p < length && line[p] == delimiter) {
        ++p;
        while (p < length && IsBlank(line[p])) ++p;
    }
    std::wstring parameter(line + p, length - p);
    Record(L"directive " + QuoteForRecord(line, length));

    LexicalSettings& lex = Lexical();
    if (word == L"#commentflag" && !parameter.empty()) {
        SetCommentFlag(parameter.c_str(), parameter.size());
    } else if (word == L"#escapechar" && !parameter.empty()) {
        lex.EscapeChar = parameter[0];
    } else if (word == L"#derefchar" && !parameter.empty()) {
        lex.DerefChar = parameter[0];
    } else if (word == L"#delimiter" && !parameter.empty()) {
        lex.Delimiter = parameter[0];
    } else if (word == L"#allowsamelinecomments") {
        lex.AllowSameLineComments = true;
    } else if (word == L"#ltrim") {
        // Only "off", in either case, turns trimming off; an empty or other parameter turns it on.
        lex.ContinuationLTrim = Lower(parameter.c_str(), parameter.size()) != L"off";
    } else if (word == L"#if" || StartsWithNoCase(word.c_str(), word.size(), L"#ifwin")) {
        // Without a parameter the criteria go back to the empty string, the state before the first
        // such directive. Otherwise the directive word is part of the key, so #IfWinActive and
        // #IfWinExist with the same parameter are different criteria. The parameter keeps its
        // case.
        criteria_ = parameter.empty() ? std::wstring() : word + L":" + parameter;
    }
    return DirectiveResult::DirectiveHandled;
}

// Names are compared in lower case. A label made without the check is still remembered, so a later
// checked label of that name fails; a failing one leaves no record.
ExecResult RecordingTargets::CreateLabel(const wchar_t* name, size_t length, bool checkDuplicate) {
    std::wstring key = Lower(name, length);
    if (checkDuplicate && labels_.count(key)) return ReportLoadError(L"Duplicate label.", name);
    labels_.insert(key);
    lastLabel_.assign(name, length);
    Record(L"label " + QuoteForRecord(name, length) + (checkDuplicate ? L"" : L" dup-ok"));
    return ExecResult::Ok;
}

bool RecordingTargets::InFunctionDefinition() { return inFunction_; }

ExecResult RecordingTargets::StartFunctionDefinition(wchar_t* header, size_t length) {
    Record(L"func " + QuoteForRecord(header, length));
    inFunction_ = true;
    // The header brings no brace of its own into the count; the opening brace is counted when it
    // arrives through ParseLogicalLine or AppendLine.
    functionDepth_ = 0;
    return ExecResult::Ok;
}

ExecResult RecordingTargets::ParseLogicalLine(wchar_t* text, size_t length, bool presetIsExpressionLine) {
    Record((presetIsExpressionLine ? L"expr-line " : L"line ") + QuoteForRecord(text, length));
    if (inFunction_ && length && text[0] == L'{') ++functionDepth_;
    // The depth drops only inside a function and only on a closing brace, since the decrement
    // comes last in the test. Braces "{", "{", "}", "}" give 1, 2, 1, 0, and the 0 ends the
    // definition. AppendLine shares this count.
    if (inFunction_ && length && text[0] == L'}' && --functionDepth_ <= 0) inFunction_ = false;
    const size_t word = 11;  // "IfWinActive"
    // The length is compared before text[word] is read. What follows the word must be a blank or
    // the delimiter, so "IfWinActive, x" counts and "IfWinActiveX" does not.
    bool ifWinActive = StartsWithNoCase(text, length, L"IfWinActive") &&
                       (length == word || IsBlank(text[word]) || text[word] == Lexical().Delimiter);
    LineAdded(ifWinActive);
    return ExecResult::Ok;
}

ExecResult RecordingTargets::AppendLine(ReaderLine kind, const wchar_t* argument, size_t length) {
    std::wstring text = L"append ";
    switch (kind) {
        case ReaderLine::OpenBrace: text += L"{"; break;
        case ReaderLine::CloseBrace: text += L"}"; break;
        case ReaderLine::Else: text += L"Else"; break;
        case ReaderLine::Return: text += L"Return"; break;
        case ReaderLine::ReturnNoLabel: text += L"Return (no label)"; break;
        case ReaderLine::SetKeyDelay: text += L"SetKeyDelay"; break;
        case ReaderLine::SetMouseDelay: text += L"SetMouseDelay"; break;
        case ReaderLine::Send: text += L"Send"; break;
        case ReaderLine::IfExpression: text += L"if"; break;
    }
    // A null argument adds nothing to the record, while an empty one shows as a pair of quotes, so
    // a test can tell them apart.
    if (argument) text += L" " + QuoteForRecord(argument, length);
    Record(text);
    if (inFunction_ && kind == ReaderLine::OpenBrace) ++functionDepth_;
    if (inFunction_ && kind == ReaderLine::CloseBrace && --functionDepth_ <= 0) inFunction_ = false;
    LineAdded(false);
    return ExecResult::Ok;
}

bool RecordingTargets::PreviousLineIsIfWinActive() { return previousIsIfWinActive_; }

// Looks in ExtraKeyCodes first, then tries a single character, the "vk" form and the table. 0
// means that the name is no key, so an extra entry with code 0 hides a built-in name.
uint8_t RecordingTargets::KeyNameToCode(const wchar_t* name, size_t length) {
    if (length == 0) return 0;
    std::wstring key = Lower(name, length);
    auto extra = ExtraKeyCodes.find(key);
    if (extra != ExtraKeyCodes.end()) return extra->second;
    if (length == 1) {
        wchar_t c = name[0];
        // Small letters share the code of their capitals: "a" is 97 and gives 65, the code of "A".
        if (c >= L'a' && c <= L'z') return uint8_t(c - 32);
        if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L' ') return uint8_t(c);
        if (c > L' ' && c < 0x7F) return 0xBA;  // some punctuation key of the layout
        return 0;                                // the layout cannot type it
    }
    if (length > 2 && key[0] == L'v' && key[1] == L'k') {
        unsigned value = 0;
        // Reads hexadecimal digits up to the first other character: "vk41" gives 4 * 16 + 1 = 65.
        // With no digit after "vk" the value stays 0, which means no key.
        for (size_t i = 2; i < length && std::iswxdigit(key[i]); ++i)
            value = value * 16 + unsigned(std::iswdigit(key[i]) ? key[i] - L'0' : key[i] - L'a' + 10);
        return uint8_t(value);
    }
    for (const NamedCode& row : KeyTable)
        if (key == row.Name) return row.Code;
    return 0;
}

// Splits off an optional prefix key, then the modifiers, then an " up" ending, and asks
// KeyNameToCode about what remains. "^a Up" becomes "a Up", then "a", which has a code.
bool RecordingTargets::IsValidHotkeyName(const wchar_t* name, size_t length) {
    std::wstring text(name, length);
    size_t amp = text.find(L" & ");
    std::wstring key = text;
    if (amp != std::wstring::npos) {
        std::wstring prefix = text.substr(0, amp);
        // Only "~" and blanks may stand before a prefix key: "~LButton & a" leaves "LButton",
        // while other modifier symbols stay in the name and are looked up with it.
        size_t start = prefix.find_first_not_of(L"~ \t");
        size_t end = prefix.find_last_not_of(L" \t");
        if (start == std::wstring::npos || !KeyNameToCode(prefix.c_str() + start, end - start + 1)) return false;
        key = text.substr(amp + 3);
        size_t lead = key.find_first_not_of(L" \t");
        if (lead == std::wstring::npos) return false;
        key.erase(0, lead);
    }
    key.erase(0, ModifierLength(key.c_str(), key.size()));
    if (key.size() > 3 && StartsWithNoCase(key.c_str() + key.size() - 3, 3, L" up")) {
        key.resize(key.size() - 3);
        while (!key.empty() && IsBlank(key.back())) key.pop_back();
    }
    return !key.empty() && KeyNameToCode(key.c_str(), key.size()) != 0;
}

// Makes the form by which hotkeys are compared. "$" and "~" are dropped only among the leading
// modifiers, and the rest keeps its order: "~$^A" becomes "^a" with passThrough true, while "^!a"
// and "!^a" stay different.
std::wstring RecordingTargets::HotkeyKeys(const std::wstring& name, bool* passThrough) const {
    size_t modifiers = ModifierLength(name.c_str(), name.size());
    std::wstring keys;
    bool tilde = false;
    for (size_t i = 0; i < name.size(); ++i) {
        wchar_t c = name[i];
        if (i < modifiers && (c == L'$' || c == L'~')) {
            tilde = tilde || c == L'~';
            continue;
        }
        keys += wchar_t(std::towlower(c));
    }
    if (passThrough) *passThrough = tilde;
    return keys;
}

// Returns an index into hotkeys_, or -1. Entries are only appended, so an index stays good for
// later calls. passThrough is set from the name even when no hotkey is found.
int RecordingTargets::FindHotkey(const wchar_t* name, size_t length, bool* passThrough) {
    std::wstring keys = HotkeyKeys(std::wstring(name, length), passThrough);
    for (size_t i = 0; i < hotkeys_.size(); ++i)
        if (hotkeys_[i].Keys == keys) return int(i);
    return -1;
}

// The index must come from a successful FindHotkey; -1 would turn into a huge subscript. The same
// holds for the two methods below.
bool RecordingTargets::HotkeyHasVariantForCurrentCriteria(int hotkey) {
    return hotkeys_[size_t(hotkey)].Criteria.count(criteria_) != 0;
}

void RecordingTargets::SetHotkeyAltTabAction(int hotkey, uint16_t action) {
    const Hotkey& h = hotkeys_[size_t(hotkey)];
    Record(L"hotkey-alttab " + QuoteForRecord(h.Name.c_str(), h.Name.size()) + L" " + std::to_wstring(action));
}

bool RecordingTargets::AddHotkeyVariant(int hotkey, bool passThrough) {
    if (FailVariantAdd) return false;
    Hotkey& h = hotkeys_[size_t(hotkey)];
    // The criteria are a set, so adding a variant twice under the same criteria changes nothing
    // here, though each call leaves a record.
    h.Criteria.insert(criteria_);
    Record(L"variant " + QuoteForRecord(h.Name.c_str(), h.Name.size()) + (passThrough ? L" pass-through" : L""));
    return true;
}

// Does not look for an existing hotkey with the same keys. After a second one, FindHotkey would
// still return the first, so the caller has to search before creating. The new hotkey starts with
// a variant for the current criteria.
ExecResult RecordingTargets::CreateHotkey(const wchar_t* name, size_t length, uint16_t altTabAction) {
    Hotkey h;
    h.Name.assign(name, length);
    h.Keys = HotkeyKeys(h.Name, nullptr);
    h.Criteria.insert(criteria_);
    hotkeys_.push_back(h);
    Record(L"hotkey " + QuoteForRecord(name, length) +
           (altTabAction ? L" alttab " + std::to_wstring(altTabAction) : std::wstring()));
    return ExecResult::Ok;
}

// 0 means that the word is no alt-tab action, which is also how CreateHotkey takes a zero action.
uint16_t RecordingTargets::AltTabActionOf(const wchar_t* word, size_t length) {
    std::wstring key = Lower(word, length);
    for (size_t i = 0; i < sizeof(AltTabWords) / sizeof(AltTabWords[0]); ++i)
        if (key == AltTabWords[i].Name) return AltTabCodes[i];
    return 0;
}

// Hotstrings are recorded but not stored, so repeated ones are all accepted and no later answer
// depends on them.
ExecResult RecordingTargets::CreateHotstring(const wchar_t* options, size_t optionsLength,
                                             const wchar_t* abbreviation, size_t abbreviationLength,
                                             const wchar_t* replacement, size_t replacementLength,
                                             bool forceRaw) {
    Record(L"hotstring opts " + QuoteForRecord(options, optionsLength) + L" abbr " +
           QuoteForRecord(abbreviation, abbreviationLength) + L" text " +
           QuoteForRecord(replacement, replacementLength) + (forceRaw ? L" raw" : L""));
    return ExecResult::Ok;
}

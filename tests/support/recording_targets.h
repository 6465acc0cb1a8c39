#pragma once
// A stand-in for every module the source reader routes to: each call becomes one text
// line, so a test (or the load-dump tool) can compare what the reader made of a script.
//
// Record formats (texts in double quotes; control characters written \n, \t, \r, \a, \b,
// \f, \v, others as \xNN):
//   directive "#NoEnv"                   a recognised directive
//   label "Foo"   /  label "^a" dup-ok   CreateLabel with / without the duplicate check
//   func "Add(a, b)"                     StartFunctionDefinition
//   line "MsgBox, hi"  / expr-line "F()" ParseLogicalLine (plain / preset expression)
//   append {  append }  append Else  append Return  append Return (no label)
//   append SetKeyDelay "-1"  append SetMouseDelay "-1"  append Send "..."  append if "..."
//   hotkey "^a"  /  hotkey "!Tab" alttab 16382        CreateHotkey
//   variant "^a" [pass-through]  /  hotkey-alttab "^a" 16382
//   hotstring opts "*" abbr "btw" text "by the way" [raw]
// With RecordLineNumbers each record starts with the reading line number and ": ".
//
// Simulated answers: a small key table (KeyNameToCode), hotkey names made of modifier
// symbols, an optional " & " prefix key and an optional " Up"; a list of known
// directives, of which the lexical ones really change Lexical() and the #IfWin / #If
// ones set the criteria used for hotkey variants. With MarkAddedLines, every line added
// becomes the script's LastLine and PendingErrorLine as a token: an empty ScriptLine whose
// PhysicalLine is the line number it was added at, which is what a report shows.
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "loader/script_line.h"

#include "loader/reader_targets.h"

class RecordingTargets : public ReaderTargets {
public:
    RecordingTargets();

    std::vector<std::wstring> Records;
    bool RecordLineNumbers = false;
    // Directive words (lower case) that fail with "Parameter #1 invalid".
    std::set<std::wstring> FailingDirectives;
    // Key names (lower case) and codes added to or overriding the built-in table.
    std::map<std::wstring, uint8_t> ExtraKeyCodes;
    bool FailVariantAdd = false;
    // Only together with the test build of error reporting: real reporting would take the
    // tokens for ScriptLines.
    bool MarkAddedLines = false;

    // The records, one per line, each ending in "\n".
    std::wstring Dump() const;

    DirectiveResult ProcessDirective(const wchar_t* line, size_t length) override;
    ExecResult CreateLabel(const wchar_t* name, size_t length, bool checkDuplicate) override;
    bool InFunctionDefinition() override;
    ExecResult StartFunctionDefinition(wchar_t* header, size_t length) override;
    ExecResult ParseLogicalLine(wchar_t* text, size_t length, bool presetIsExpressionLine) override;
    ExecResult AppendLine(ReaderLine kind, const wchar_t* argument, size_t length) override;
    bool PreviousLineIsIfWinActive() override;
    bool IsValidHotkeyName(const wchar_t* name, size_t length) override;
    int FindHotkey(const wchar_t* name, size_t length, bool* passThrough) override;
    bool HotkeyHasVariantForCurrentCriteria(int hotkey) override;
    void SetHotkeyAltTabAction(int hotkey, uint16_t action) override;
    bool AddHotkeyVariant(int hotkey, bool passThrough) override;
    ExecResult CreateHotkey(const wchar_t* name, size_t length, uint16_t altTabAction) override;
    uint16_t AltTabActionOf(const wchar_t* word, size_t length) override;
    ExecResult CreateHotstring(const wchar_t* options, size_t optionsLength, const wchar_t* abbreviation,
                               size_t abbreviationLength, const wchar_t* replacement,
                               size_t replacementLength, bool forceRaw) override;
    uint8_t KeyNameToCode(const wchar_t* name, size_t length) override;

private:
    struct Hotkey {
        std::wstring Name;  // as written
        std::wstring Keys;  // lower case, without "$" and "~"
        std::set<std::wstring> Criteria;
    };

    void Record(const std::wstring& text);
    void LineAdded(bool isIfWinActive);
    std::wstring HotkeyKeys(const std::wstring& name, bool* passThrough) const;

    std::set<std::wstring> knownDirectives_;
    std::set<std::wstring> labels_;
    std::vector<Hotkey> hotkeys_;
    std::wstring criteria_;
    std::wstring lastLabel_;
    bool inFunction_ = false;
    int functionDepth_ = 0;
    bool previousIsIfWinActive_ = false;
    std::deque<ScriptLine> lineTokens_;  // stable addresses
};

// A text in double quotes with control characters made visible, as the records show it.
std::wstring QuoteForRecord(const wchar_t* text, size_t length);

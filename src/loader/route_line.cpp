// Routing of one logical line: hotstring, hotkey, label, directive, "}" and "{" lines,
// Else, and everything else to line construction.
#include <cwchar>
#include <string>

#include "base/messages.h"
#include "core/error_report.h"
#include "core/script_context.h"
#include "loader/reader.h"
#include "loader/reader_internal.h"

namespace reader {
namespace {


// Translates escape sequences of s[0..n) into `out`, marking every character that came
// from an escape so that an escaped "::" cannot end the abbreviation.
size_t TranslateHotstringText(const wchar_t* s, size_t n, wchar_t* out, uint8_t* marks) {
    // An escape takes two characters of input and gives one, or three and gives two, so `out`
    // needs room for at most n characters plus the terminator. With ` as the escape character,
    // "a`::b" becomes "a::b" with both colons marked 1. A lone escape character at the end is
    // kept.
    const wchar_t escape = Lexical().EscapeChar;
    size_t o = 0;
    for (size_t i = 0; i < n; ++i) {
        wchar_t c = s[i];
        if (c != escape || i + 1 == n) {
            out[o] = c;
            marks[o++] = 0;
            continue;
        }
        c = s[++i];
        if (c == L':' && i + 1 < n && s[i + 1] == L':') {
            // An escaped colon followed by another colon is a literal "::".
            out[o] = L':';
            marks[o++] = 1;
            ++i;
        }
        out[o] = EscapeSequenceChar(c);  // hotstrings have no "s" escape: a space is typed as one
        marks[o++] = 1;
    }
    out[o] = L'\0';
    return o;
}

// Scans backwards, so the last pair with both colons unmarked wins: "a:::b" yields 2, which leaves
// "a:" in front of it. A result of n means there is no pair, and that includes an empty text.
size_t LastUnescapedDoubleColon(const wchar_t* s, const uint8_t* marks, size_t n) {
    for (size_t k = n; k-- > 1;) {
        if (s[k] == L':' && s[k - 1] == L':' && !marks[k] && !marks[k - 1]) return k - 1;
    }
    return n;
}

// Acts once: the first call clears AutoExecOpen and adds the Return, later calls do nothing. It
// has to run before CreateLabel so that the Return stands above the label; otherwise the startup
// code would run on into the hotkey's body.
ExecResult EndAutoExecSection(ReaderTargets& targets) {
    ScriptContext& script = Script();
    if (!script.AutoExecOpen) return ExecResult::Ok;
    script.AutoExecOpen = false;
    return targets.AppendLine(ReaderLine::ReturnNoLabel, nullptr, 0);
}

// Has to run before the caller adds a label or line of its own, since it judges by the last line
// added. A refused hotkey or hotstring therefore leaves nothing behind.
ExecResult CheckHotkeyPlacement(ReaderTargets& targets, const wchar_t* line) {
    if (targets.InFunctionDefinition())
        return ReportLoadError(Msg::HotkeyInsideFunction, line);
    // Only IfWinActive: it is the one whose misuse above a hotkey is common.
    if (targets.PreviousLineIsIfWinActive()) {
        // The mistake is in the IfWinActive line above, so the report is pointed at the last line
        // added rather than at the hotkey.
        Script().PendingErrorLine = Script().LastLine;
        return ReportLoadError(Msg::IfWinWithoutHash);
    }
    return ExecResult::Ok;
}

// A same-line action that looks like "Name(...)" is a function call.
bool IsCallForm(const wchar_t* s, size_t n) {
    size_t length = 0;
    bool brace = false;
    // With a brace after it, it is left to line construction to make sense of.
    return HasFunctionHeaderForm(s, n, &length, &brace) && !brace;
}

// Adds what follows "Else" or "{" on the same line.
ExecResult AddRestOfLine(ReaderTargets& targets, wchar_t* line, size_t n, size_t from) {
    // Passes over blanks, one optional delimiter and more blanks, so "Else, MsgBox hi" and "Else
    // MsgBox hi" both hand over "MsgBox hi". Having nothing left is a success: the word or brace
    // stood alone.
    size_t i = SkipBlanks(line, n, from);
    if (i < n && line[i] == Lexical().Delimiter) i = SkipBlanks(line, n, i + 1);
    if (i == n) return ExecResult::Ok;
    return targets.ParseLogicalLine(line + i, n - i, IsCallForm(line + i, n - i));
}

// The first word ends at a blank, a comma or a brace, so "Else{" is recognized while "ElseIf" goes
// to line construction. Needs n > 0 because line[0] is read; RouteLogicalLine ensures that for
// both of its calls.
ExecResult RouteBlockLine(ReaderTargets& targets, wchar_t* line, size_t n) {
    size_t word = 0;
    while (word < n && !IsBlank(line[word]) && line[word] != L',' && line[word] != L'{') ++word;
    if (EqualsNoCase(line, word, L"Else")) {
        if (targets.AppendLine(ReaderLine::Else, nullptr, 0) != ExecResult::Ok) return ExecResult::Fail;
        return AddRestOfLine(targets, line, n, word);
    }
    if (line[0] == L'{') {
        if (targets.AppendLine(ReaderLine::OpenBrace, nullptr, 0) != ExecResult::Ok) return ExecResult::Fail;
        return AddRestOfLine(targets, line, n, 1);
    }
    return targets.ParseLogicalLine(line, n, false);
}

enum class Routed { No, Done };

// For ":*:btw::by the way", `second` is 2, the text from index 3 on is translated into Scratch and
// `split` is 3. That gives the options "*", the label ":*:btw" and the replacement "by the way".
// The line is still unchanged whenever No is returned, so the next router sees it whole.
Routed RouteHotstring(ReaderSession& session, wchar_t* line, size_t n, bool sectionGathered, ExecResult& result) {
    if (n < 2 || line[0] != L':' || (n == 2 && line[1] == L':')) return Routed::No;
    size_t second = 1;
    while (second < n && line[second] != L':') ++second;
    if (second >= n) return Routed::No;
    const size_t abbreviationStart = second + 1;
    wchar_t* text = session.Scratch;
    const size_t textLength = TranslateHotstringText(line + abbreviationStart, n - abbreviationStart,
                                                     text, session.LiteralMarks);
    const size_t split = LastUnescapedDoubleColon(text, session.LiteralMarks, textLength);
    if (split == textLength) return Routed::No;

    ReaderTargets& targets = session.Targets;
    // From here on the line counts as a hotstring: `result` stays Fail on each early return until
    // CreateHotstring sets it.
    result = ExecResult::Fail;
    if (CheckHotkeyPlacement(targets, line) != ExecResult::Ok) return Routed::Done;
    if (split == 0) {
        (void)ReportLoadError(Msg::HotstringWithoutAbbreviation, line);
        return Routed::Done;
    }
    if (EndAutoExecSection(targets) != ExecResult::Ok) return Routed::Done;
    // The label's name is the text before "::" with the options as written.
    wchar_t* label = session.LabelName;
    std::wmemcpy(label, line, abbreviationStart);
    std::wmemcpy(label + abbreviationStart, text, split);
    const size_t labelLength = abbreviationStart + split;
    label[labelLength] = L'\0';
    if (targets.CreateLabel(label, labelLength, false) != ExecResult::Ok) return Routed::Done;

    // Scratch now holds two terminated strings, the abbreviation and, two characters further on,
    // the replacement.
    text[split] = L'\0';
    const wchar_t* replacement = text + split + 2;
    const size_t replacementLength = textLength - split - 2;
    // With a replacement the label has nothing to run but this Return. Without one, the script
    // lines that follow are its body, so no Return may be added here.
    if (replacementLength && targets.AppendLine(ReaderLine::Return, nullptr, 0) != ExecResult::Ok) return Routed::Done;
    // Cut only now, because the label copy and the error reports above still needed the colon at
    // `second`.
    line[second] = L'\0';  // ends the options
    result = targets.CreateHotstring(line + 1, second - 1, text, split, replacement, replacementLength,
                                     sectionGathered);
    return Routed::Done;
}

// The line is not altered until its name has proved to be a valid hotkey, so text that merely
// contains "::" reaches the next router intact. After that point each path returns Done.
Routed RouteHotkey(ReaderSession& session, wchar_t* line, size_t n, ExecResult& result) {
    // In ":::" the first colon is the colon key, also after modifier symbols ("*:::" is
    // what remapping the colon key generates).
    size_t separator = FindDoubleColon(line, n);
    if (separator + 2 < n && line[separator + 2] == L':') ++separator;
    if (separator == 0 || separator >= n) return Routed::No;
    const size_t nameStart = SkipBlanks(line, separator, 0);
    const size_t nameEnd = TrimTrailingBlanks(line, separator);
    if (nameEnd <= nameStart) return Routed::No;
    wchar_t* name = session.Scratch;
    const size_t nameLength = nameEnd - nameStart;
    std::wmemcpy(name, line + nameStart, nameLength);
    name[nameLength] = L'\0';
    ReaderTargets& targets = session.Targets;
    if (!targets.IsValidHotkeyName(name, nameLength)) return Routed::No;

    const size_t actionStart = SkipBlanks(line, n, separator + 2);
    wchar_t* action = line + actionStart;
    const size_t actionLength = TrimTrailingBlanks(action, n - actionStart);
    action[actionLength] = L'\0';

    result = ExecResult::Fail;
    if (CheckHotkeyPlacement(targets, line) != ExecResult::Ok) return Routed::Done;
    // Tried before a label or Return is added, because a remapping is handled whole by
    // TryKeyRemap, which then supplies the result.
    if (actionLength && TryKeyRemap(session, name, nameLength, action, actionLength, result))
        return Routed::Done;
    result = ExecResult::Fail;
    if (EndAutoExecSection(targets) != ExecResult::Ok) return Routed::Done;
    // The hotkey calls below use the label created last, so it must exist before them. Repeated
    // names are let through because the same key may come again under other #IfWin criteria; the
    // variant check below refuses a repeat under the same ones.
    if (targets.CreateLabel(name, nameLength, false) != ExecResult::Ok) return Routed::Done;
    const uint16_t altTab = actionLength ? targets.AltTabActionOf(action, actionLength) : 0;
    if (actionLength) {
        // An AltTab word is performed by the hotkey itself and is not parsed as a line, though its
        // label still gets the Return. "F1::Send x" adds the label F1, the Send line and a Return,
        // while a bare "F1::" leaves its body to the lines that follow.
        if (!altTab && targets.ParseLogicalLine(action, actionLength, IsCallForm(action, actionLength)) != ExecResult::Ok)
            return Routed::Done;
        if (targets.AppendLine(ReaderLine::Return, nullptr, 0) != ExecResult::Ok) return Routed::Done;
    }
    bool passThrough = false;
    const int hotkey = targets.FindHotkey(name, nameLength, &passThrough);
    if (hotkey < 0) {
        result = targets.CreateHotkey(name, nameLength, altTab);
        return Routed::Done;
    }
    if (altTab) {
        targets.SetHotkeyAltTabAction(hotkey, altTab);
    } else if (targets.HotkeyHasVariantForCurrentCriteria(hotkey)) {
        Script().PendingErrorLine = nullptr;  // about the hotkey, not the lines just added
        (void)ReportLoadError(Msg::DuplicateHotkey, name);
        return Routed::Done;
    } else if (!targets.AddHotkeyVariant(hotkey, passThrough)) {
        (void)ReportLoadError(Msg::OutOfMemory, name);
        return Routed::Done;
    }
    result = ExecResult::Ok;
    return Routed::Done;
}

// Needs n > 0. One blank, delimiter or escape character anywhere rules a label out, so "Send, a:"
// stays a command.
Routed RouteLabel(ReaderSession& session, wchar_t* line, size_t n, ExecResult& result) {
    if (line[n - 1] != L':') return Routed::No;
    const LexicalSettings& lex = Lexical();
    for (size_t i = 0; i < n; ++i) {
        const wchar_t c = line[i];
        if (IsBlank(c) || c == lex.Delimiter || c == lex.EscapeChar) return Routed::No;
    }
    result = ExecResult::Fail;
    if (n == 1) {
        (void)ReportLoadError(Msg::UnrecognizedAction, line);
        return Routed::Done;
    }
    ReaderTargets& targets = session.Targets;
    size_t nameLength;
    if (n >= 3 && line[n - 2] == L':') {
        // A hotkey whose key this keyboard layout lacks: still a label, so that Gosubs to
        // it keep working, but the user is told.
        if (EndAutoExecSection(targets) != ExecResult::Ok) return Routed::Done;
        std::wstring note = L"Note: The hotkey ";
        note.append(line, n);
        note += L" will not be active because it does not exist in the current keyboard layout.";
        ShowErrorBox(note.c_str());
        nameLength = n - 1;
    } else {
        // Unlike the hotkey form above, an ordinary label leaves the auto-execute section open, so
        // startup code can run on through it.
        nameLength = TrimTrailingBlanks(line, n - 1);
    }
    line[nameLength] = L'\0';
    result = targets.CreateLabel(line, nameLength, true);
    return Routed::Done;
}

}  // namespace

// The order settles lines that fit several forms. Hotstrings come first because their "::" could
// pass for a hotkey's. Hotkeys come before labels because "F1::" also ends in a colon, and before
// directives and braces because "#n::" and "}::" begin with the same characters.
ExecResult RouteLogicalLine(ReaderSession& session, wchar_t* line, size_t n, bool sectionGathered) {
    if (n == 0) return ExecResult::Ok;
    ExecResult result = ExecResult::Ok;
    if (RouteHotstring(session, line, n, sectionGathered, result) == Routed::Done) return result;
    if (RouteHotkey(session, line, n, result) == Routed::Done) return result;
    if (RouteLabel(session, line, n, result) == Routed::Done) return result;

    ReaderTargets& targets = session.Targets;
    if (line[0] == L'#') {
        ScriptContext& script = Script();
        // An include or a directive may move the reading position, so it is saved here and put
        // back whatever the outcome; later lines and errors then refer to this file again.
        const uint16_t fileIndex = script.ReadingFileIndex;
        const uint32_t lineNumber = script.ReadingLineNumber;
        if (TryIncludeLine(session, line, n, result)) {
            script.ReadingFileIndex = fileIndex;
            script.ReadingLineNumber = lineNumber;
            return result;
        }
        const DirectiveResult done = targets.ProcessDirective(line, n);
        script.ReadingFileIndex = fileIndex;
        script.ReadingLineNumber = lineNumber;
        if (done == DirectiveResult::DirectiveHandled) return ExecResult::Ok;
        if (done == DirectiveResult::Fail) return ExecResult::Fail;
    }
    if (line[0] == L'}') {
        if (targets.AppendLine(ReaderLine::CloseBrace, nullptr, 0) != ExecResult::Ok) return ExecResult::Fail;
        // In "} Else {" the closing brace is added first and "Else {" goes to RouteBlockLine. The
        // hotstring, hotkey, label and directive checks are not repeated for this rest.
        const size_t rest = SkipBlanks(line, n, 1);
        if (rest == n) return ExecResult::Ok;
        return RouteBlockLine(targets, line + rest, n - rest);
    }
    return RouteBlockLine(targets, line, n);
}

}  // namespace reader

#pragma once
// Everything the source reader hands its lines to. The reader decides what a line is;
// these modules do the work: directives, labels, function definitions, line
// construction, hotkeys, hotstrings and key names. One object of this interface stands
// for all of them, so the reader can be run against a recording stand-in in tests.
//
// Texts are terminated strings; the length is given as well. A routine that returns
// ExecResult has reported its own failure before returning Fail. Texts passed as
// `wchar_t*` live in the reader's buffers and may be changed in place within their
// length (line construction cuts same-line actions that way); they are reused after the
// call returns.
#include <cstddef>
#include <cstdint>

#include "base/exec_result.h"

enum class DirectiveResult : int { DirectiveHandled = 0, NotADirective = 1, Fail = 2 };

// The fixed lines the reader adds by itself.
enum class ReaderLine : uint8_t {
    OpenBrace,      // "{"
    CloseBrace,     // "}"
    Else,
    Return,
    ReturnNoLabel,  // Return with argument count 255: waiting labels must not point at it
    SetKeyDelay,    // argument "-1" (key remapping)
    SetMouseDelay,  // argument "-1" (key remapping onto a mouse button)
    Send,           // argument: the keys to send (key remapping)
    IfExpression,   // argument: the condition, e.g. not GetKeyState("LButton")
};

class ReaderTargets {
public:
    virtual ~ReaderTargets() = default;

    // A line starting with "#": handled, not a directive (routing goes on), or failed.
    virtual DirectiveResult ProcessDirective(const wchar_t* line, size_t length) = 0;

    // Adds a label; with `checkDuplicate` an existing name (any case) is "Duplicate label."
    // with the name as detail. Also makes "OnClipboardChange" the clipboard-watch label.
    virtual ExecResult CreateLabel(const wchar_t* name, size_t length, bool checkDuplicate) = 0;

    // Whether a function body is being defined (from its header to its closing brace).
    virtual bool InFunctionDefinition() = 0;
    // Makes `header` ("Name(params)", brace removed) the function being defined.
    virtual ExecResult StartFunctionDefinition(wchar_t* header, size_t length) = 0;

    // Builds the line(s) of one logical line; `presetIsExpressionLine` when the reader has
    // decided it is a bare expression (a function call).
    virtual ExecResult ParseLogicalLine(wchar_t* text, size_t length, bool presetIsExpressionLine) = 0;
    // Adds one fixed line; `argument` is null for the kinds without one.
    virtual ExecResult AppendLine(ReaderLine kind, const wchar_t* argument, size_t length) = 0;
    // Whether the last line added is an IfWinActive command.
    virtual bool PreviousLineIsIfWinActive() = 0;

    // Whether `name` parses as a hotkey name (validation only, nothing is created).
    virtual bool IsValidHotkeyName(const wchar_t* name, size_t length) = 0;
    // The hotkey with the same keys as `name`, or -1; `passThrough` tells whether `name`
    // carried "~".
    virtual int FindHotkey(const wchar_t* name, size_t length, bool* passThrough) = 0;
    // Whether the hotkey already has a variant for the current #IfWin / #If criteria.
    virtual bool HotkeyHasVariantForCurrentCriteria(int hotkey) = 0;
    // Makes the existing hotkey perform an AltTab action instead of running its label.
    virtual void SetHotkeyAltTabAction(int hotkey, uint16_t action) = 0;
    // Adds a variant for the current criteria running the label created last; false when
    // out of memory (the reader reports it).
    virtual bool AddHotkeyVariant(int hotkey, bool passThrough) = 0;
    // Creates a hotkey named `name` running the label created last (or performing
    // `altTabAction` when it is not 0).
    virtual ExecResult CreateHotkey(const wchar_t* name, size_t length, uint16_t altTabAction) = 0;
    // The AltTab action code of `word` (any case), or 0 when it is not an AltTab word.
    virtual uint16_t AltTabActionOf(const wchar_t* word, size_t length) = 0;

    // Creates a hotstring running the label created last. `forceRaw` tells that its
    // replacement came (partly) from a continuation section.
    virtual ExecResult CreateHotstring(const wchar_t* options, size_t optionsLength,
                                       const wchar_t* abbreviation, size_t abbreviationLength,
                                       const wchar_t* replacement, size_t replacementLength,
                                       bool forceRaw) = 0;

    // The virtual key of a key name, or 0: "vk" plus hexadecimal digits, the key-name
    // table, a scan-code name converted to its key, or a single character through the
    // current keyboard layout.
    virtual uint8_t KeyNameToCode(const wchar_t* name, size_t length) = 0;
};

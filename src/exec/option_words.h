#pragma once
// The option words that commands take as arguments, each parser a word table and a
// function over it. Every comparison ignores letter case (A-Z); an empty word gives the
// parser's "neither" value.
#include <windows.h>

#include <cstdint>
#include <string_view>

// Codes shared by the On/Off, On/Off/Toggle, Suspend and BlockInput words.
enum ToggleWord : int {
    WordInvalid = 0,
    WordOn = 1,
    WordOff = 2,
    WordToggle = 5,
    WordPermit = 6,
    WordNeither = 7,  // the word was empty
    WordSend = 8,
    WordMouse = 9,
    WordSendAndMouse = 10,
    WordDefault = 11,
    WordMouseMove = 12,
    WordMouseMoveOff = 13,
};

// "ON" 1, "OFF" 2; empty 7; any other word: `otherValue`.
int ParseOnOff(std::wstring_view word, int otherValue = WordInvalid);
// "On" 1, "Off" 2, "Toggle" 5; empty 7; other 0.
int ParseOnOffToggle(std::wstring_view word);
// As On/Off/Toggle plus "Permit" 6.
int ParseSuspendWord(std::wstring_view word);
// "On" 1, "Off" 0, "Locale" 2; other (empty included) 4.
constexpr int CaseSenseInvalid = 4;
int ParseStringCaseSense(std::wstring_view word);
// "Priority" 1, "Interrupt" 2, "NoTimers" 3; empty: `emptyValue`; other 0.
enum ThreadSubCommand : int { ThreadInvalid = 0, ThreadPriority = 1, ThreadInterrupt = 2, ThreadNoTimers = 3 };
int ParseThreadSubCommand(std::wstring_view word, int emptyValue);
// On/Off plus "Send" 8, "Mouse" 9, "SendAndMouse" 10, "Default" 11, "MouseMove" 12,
// "MouseMoveOff" 13; empty 7; other 0.
int ParseBlockInputWord(std::wstring_view word);

// "Event" 0, "Input" (alone or followed by "ThenEvent") 1, "Play" 2, "InputThenPlay" 3;
// any other word: `current` (the mode stays).
enum SendModeCode : int { SendModeEvent = 0, SendModeInput = 1, SendModePlay = 2, SendModeInputThenPlay = 3 };
int ParseSendMode(std::wstring_view word, int current);

// Bits of a thread's CoordModeBits: "Pixel" 1, "Mouse" 2, "ToolTip" 4, "Caret" 8, "Menu" 16;
// other or empty 0.
int ParseCoordModeTarget(std::wstring_view word);

// "1" 1, "2" 2, "3" 3, "RegEx" 4, "FAST" 5, "SLOW" 6; other 0.
constexpr int TitleMatchRegEx = 4, TitleMatchFast = 5, TitleMatchSlow = 6;
int ParseTitleMatchMode(std::wstring_view word);

// The include-folders argument of file-pattern and registry loops: the number 0, 1 or 2
// (decimal, or hexadecimal with "0x") gives 1 (files only), 2 (files and folders),
// 3 (folders only); other 0.
int ParseLoopIncludeFolders(std::wstring_view word);

// Type names of "if var is type" ("Date" is the same test as "Time"); other 0.
enum IsTypeCode : int {
    IsTypeInvalid = 0, IsTypeNumber = 1, IsTypeInteger = 2, IsTypeFloat = 3, IsTypeTime = 4, IsTypeDigit = 5,
    IsTypeXdigit = 6, IsTypeAlnum = 7, IsTypeAlpha = 8, IsTypeUpper = 9, IsTypeLower = 10, IsTypeSpace = 11,
};
int ParseIsType(std::wstring_view word);

// The MsgBox result code an IfMsgBox word stands for ("OK" 1 ... "Timeout" -2); other 0.
int ParseMsgBoxWord(std::wstring_view word);

// A code page for text files: empty 0 (the system's), "UTF-8" 65001, "UTF-16" 1200, the
// "-RAW" forms with the top bit set (no byte-order mark), "CP" followed by a number; other
// -1 (invalid).
constexpr uint32_t EncodingNoMark = 0x80000000u;
constexpr int32_t EncodingInvalid = -1;
int32_t ParseFileEncoding(std::wstring_view word);

// Registry roots "HKLM"/"HKEY_LOCAL_MACHINE", "HKCR"/"HKEY_CLASSES_ROOT",
// "HKCC"/"HKEY_CURRENT_CONFIG", "HKCU"/"HKEY_CURRENT_USER", "HKU"/"HKEY_USERS". Text before
// the last ":" names a remote computer.
// The predefined root the text names (the part after its last ":", blanks skipped), or
// none; no connection is made.
HKEY RegistryRootOf(std::wstring_view text);
// The handle to open keys under: the predefined root, or a connection to the remote
// computer's registry (`isRemote`; the caller closes it with RegCloseKey). None when the
// root is not named or the connection fails.
HKEY OpenRegistryRoot(std::wstring_view text, bool& isRemote);

// "REG_SZ" 1, "REG_EXPAND_SZ" 2, "REG_BINARY" 3, "REG_DWORD" 4, "REG_MULTI_SZ" 7; other 0.
int ParseRegValueType(std::wstring_view word);

// Run's options searched for "MIN", then "MAX", then "HIDE": the window-show state;
// SW_SHOWNORMAL when none is found.
int ParseRunWindowState(std::wstring_view options);

// (Transform's sub-commands are parsed by the Transform command itself: commands/transform.h.)


// Case-insensitive (A-Z) whole-word comparison, shared by the parsers and their callers.
bool WordEquals(std::wstring_view word, std::wstring_view expected);
// Whether `text` starts with `prefix`, ignoring the case of A-Z.
bool WordStartsWith(std::wstring_view text, std::wstring_view prefix);

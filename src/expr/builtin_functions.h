#pragma once
// The built-in function table: the names scripts can call without defining them, with
// the routine behind each name and the parameter counts the expression compiler checks.
// The function list (loader/functions) consults it only for names the script has not
// defined, and makes a function record from the row on first use.
//
// Also the core built-in routines themselves (text, numbers, memory, keys, files,
// windows, math, message monitoring), the registrations OnMessage keeps for the event
// loop, and the pieces of them that commands share (key state, joystick controls).
#include <cstddef>
#include <cstdint>

#include "expr/expr_token.h"

struct ScriptFunc;
struct HWND__;  // a window handle (HWND)

// Every routine follows the calling contract of BuiltInFunction (expr/expr_token.h).
using BuiltInRoutine = BuiltInFunction;

struct BuiltInFunctionInfo {
    const wchar_t* Name;     // as the function record will spell it
    BuiltInRoutine Routine;
    uint32_t MinParams;
    uint32_t MaxParams;
};

// The row for `name` (any case; the first `length` characters), or nullptr.
const BuiltInFunctionInfo* FindBuiltInFunction(const wchar_t* name, size_t length);

// All rows, for tests and diagnostics.
const BuiltInFunctionInfo* BuiltInFunctionRows(size_t* count);

// ---- Routines ----
// Several names share a routine; it tells them apart by the name in `result.Text`.

// Text (builtins_string.cpp).
void BuiltInStrLen(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInSubStr(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInTrim(ExprToken& result, ExprToken* params[], int paramCount);  // Trim, LTrim, RTrim
void BuiltInInStr(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInAsc(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInChr(ExprToken& result, ExprToken* params[], int paramCount);

// Memory (builtins_memory.cpp).
void BuiltInNumGet(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInNumPut(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInVarSetCapacity(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInStrGetPut(ExprToken& result, ExprToken* params[], int paramCount);  // StrGet, StrPut
// Whether `bytes` bytes from a plain address are committed memory that may be read (or
// written): an address a script passes is checked with this before it is touched.
bool MemoryAccessible(uint64_t address, uint64_t bytes, bool write);
// Length in units (1 or 2 bytes) of the NUL-terminated text at `address`, or -1 when
// readable memory ends before its terminator.
int64_t TerminatedLength(uint64_t address, size_t unitBytes);
// An unsigned 64-bit number from text (decimal or 0x-hexadecimal); a negative one wraps.
uint64_t TextToUnsigned64(const wchar_t* text);

// Keys (builtins_keys.cpp).
void BuiltInGetKeyState(ExprToken& result, ExprToken* params[], int paramCount);

// Windows (builtins_window.cpp).
void BuiltInWinExistActive(ExprToken& result, ExprToken* params[], int paramCount);  // WinExist, WinActive

// Labels, functions, files, messages (builtins_misc.cpp).
void BuiltInIsLabel(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInIsFunc(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInFileExist(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInOnMessage(ExprToken& result, ExprToken* params[], int paramCount);

// Math (builtins_math.cpp).
void BuiltInRound(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInFloorCeil(ExprToken& result, ExprToken* params[], int paramCount);  // Floor, Ceil
void BuiltInAbs(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInMod(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInSin(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInCos(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInTan(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInASinACos(ExprToken& result, ExprToken* params[], int paramCount);  // ASin, ACos
void BuiltInATan(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInExp(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInSqrtLogLn(ExprToken& result, ExprToken* params[], int paramCount);  // Sqrt, Log, Ln

// ---- Message monitors (OnMessage) ----

// One monitored message (12 bytes on the target).
#pragma pack(push, 4)
struct MessageMonitor {
    uint32_t Message;
    ScriptFunc* Func;
    uint16_t InstanceCount;  // calls of Func for this message now running
    uint16_t MaxThreads;
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(MessageMonitor) == 12, "MessageMonitor is 12 bytes on the target");

constexpr uint32_t MaxMessageMonitors = 500;

// The monitors in the order OnMessage added them; the event loop calls their functions.
// The array exists once the first monitor is added (none before).
MessageMonitor* MessageMonitors();
uint32_t MessageMonitorCount();
// The monitor of `message`, or none.
MessageMonitor* FindMessageMonitor(uint32_t message);
// Forgets every monitor (tests; a reload starts a new process anyway).
void ClearMessageMonitors();

// ---- Key state (shared with KeyWait and the GetKeyState command) ----

enum class KeyStateMode : int { Logical = 0, Physical = 1, Toggle = 2 };

// Whether the key is down (Toggle: toggled on) now. Key names go through
// KeyNameToVirtualKey (keys/key_codes.h).
bool KeyIsDown(uint8_t vk, KeyStateMode mode);
// Where the physical state of a key comes from while a hook watches it: answers true and
// sets `down` when it knows the key. Registered by the hooks at start-up.
using PhysicalKeyStateSource = bool (*)(uint8_t vk, bool* down);
void SetPhysicalKeyStateSource(PhysicalKeyStateSource source);

// A joystick control name: [joystick number 1-16] "Joy" then a button number 1-32 or
// one of X Y Z R U V POV Name Buttons Axes Info (any case).
enum class JoyControl : int {
    None = 0, Button, X, Y, Z, R, U, V, Pov, Name, Buttons, Axes, Info,
};
struct JoystickControl {
    JoyControl Control = JoyControl::None;
    int Joystick = 0;  // 0-based system joystick id
    int Button = 0;    // 1-based, for Button
};
// False (and Control None) when the name is no joystick control.
bool ParseJoystickControl(const wchar_t* name, size_t length, JoystickControl& out);
// The control's value as GetKeyState returns it, left in `result` (texts go to `buffer`,
// at least ScratchBufferChars characters). An unreadable joystick gives the empty text.
void ReadJoystickControl(const JoystickControl& control, ExprToken& result, wchar_t* buffer);

// ---- What the window search registers ----
// WinExist and WinActive ask the window search through these; until it registers them
// they find no window ("0x0").
struct WindowSearchHooks {
    HWND__* (*FindMatch)(const wchar_t* title, const wchar_t* text, const wchar_t* excludedTitle,
                         const wchar_t* excludedText) = nullptr;
    HWND__* (*ActiveMatch)(const wchar_t* title, const wchar_t* text, const wchar_t* excludedTitle,
                           const wchar_t* excludedText) = nullptr;
};
void SetWindowSearch(const WindowSearchHooks& hooks);

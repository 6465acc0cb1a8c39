#pragma once
// The type words of DllCall ("Int", "UInt*", "Str", "Int64P", "Cdecl Double"...): what each
// means for passing an argument and converting a return value. Pure text work, no system
// calls, so the table of words can be tested on its own.
#include <cstdint>

enum DllType : uint8_t {
    DllTypeInvalid = 0,
    DllTypeAStr = 1,
    DllTypeInt = 2,
    DllTypeShort = 3,
    DllTypeChar = 4,
    DllTypeInt64 = 5,
    DllTypeFloat = 6,
    DllTypeDouble = 7,
    DllTypeStr = 8,
};

struct DllArgType {
    DllType Type = DllTypeInvalid;
    bool ByAddress = false;   // "*", "p" or "P" at the end: the address of the value is passed
    bool IsUnsigned = false;  // "U" in front
};

// The meaning of a type word. The parameter's text is tried first and then, when the
// parameter was a variable, its name: an unquoted type word is an empty variable whose name
// is the word. Neither matching gives DllTypeInvalid with both flags clear.
DllArgType ParseDllType(const wchar_t* text, const wchar_t* variableName = nullptr);

// Bytes an argument of this type occupies on the stack when passed by value (4 or 8).
inline int DllStackBytes(const DllArgType& type) {
    return !type.ByAddress && (type.Type == DllTypeInt64 || type.Type == DllTypeDouble) ? 8 : 4;
}

// Whether the text starts with the word "CDecl" (any case); `rest` receives what follows
// it, after spaces and tabs.
bool StartsWithCdecl(const wchar_t* text, const wchar_t** rest);

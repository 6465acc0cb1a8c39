#include "expr/builtin_functions.h"
#include "base/chars.h"

#include "objects/object_functions.h"
#include "objects/regex.h"

namespace {

constexpr uint32_t Unlimited = 10000;  // "any number": more than an expression can hold

// One row per name. Rows pointing at BuiltInNotAvailable belong to modules not built yet
// (regular expressions, native calls, objects, file objects, GUI list and tree views);
// they are here so that the compiler checks their parameter counts from the start.
// The terminating row has no name.
constexpr BuiltInFunctionInfo BuiltInFunctions[] = {
    {L"StrLen", BuiltInStrLen, 1, 1},
    {L"SubStr", BuiltInSubStr, 2, 3},
    {L"Trim", BuiltInTrim, 1, 2},  // the first letter tells the three apart
    {L"LTrim", BuiltInTrim, 1, 2},
    {L"RTrim", BuiltInTrim, 1, 2},
    {L"InStr", BuiltInInStr, 2, 4},
    {L"RegExMatch", BuiltInRegEx, 2, 4},
    {L"RegExReplace", BuiltInRegEx, 2, 6},
    {L"GetKeyState", BuiltInGetKeyState, 1, 2},
    {L"Asc", BuiltInAsc, 1, 1},
    {L"Chr", BuiltInChr, 1, 1},
    {L"StrGet", BuiltInStrGetPut, 1, 3},  // the fourth letter tells StrGet from StrPut
    {L"StrPut", BuiltInStrGetPut, 1, 4},
    {L"NumGet", BuiltInNumGet, 1, 3},
    {L"NumPut", BuiltInNumPut, 2, 4},
    {L"IsLabel", BuiltInIsLabel, 1, 1},
    {L"IsFunc", BuiltInIsFunc, 1, 1},
    {L"DllCall", BuiltInNotAvailable, 1, Unlimited},
    {L"VarSetCapacity", BuiltInVarSetCapacity, 1, 3},
    {L"FileExist", BuiltInFileExist, 1, 1},
    {L"WinExist", BuiltInWinExistActive, 0, 4},  // the fourth letter tells the two apart
    {L"WinActive", BuiltInWinExistActive, 0, 4},
    {L"Round", BuiltInRound, 1, 2},
    {L"Floor", BuiltInFloorCeil, 1, 1},
    {L"Ceil", BuiltInFloorCeil, 1, 1},
    {L"Abs", BuiltInAbs, 1, 1},
    {L"Mod", BuiltInMod, 2, 2},
    {L"Sin", BuiltInSin, 1, 1},
    {L"Cos", BuiltInCos, 1, 1},
    {L"Tan", BuiltInTan, 1, 1},
    {L"ASin", BuiltInASinACos, 1, 1},  // the second letter tells the two apart
    {L"ACos", BuiltInASinACos, 1, 1},
    {L"ATan", BuiltInATan, 1, 1},
    {L"Exp", BuiltInExp, 1, 1},
    {L"Sqrt", BuiltInSqrtLogLn, 1, 1},  // the second letter tells the three apart
    {L"Log", BuiltInSqrtLogLn, 1, 1},
    {L"Ln", BuiltInSqrtLogLn, 1, 1},
    {L"OnMessage", BuiltInOnMessage, 1, 3},
    {L"RegisterCallback", BuiltInNotAvailable, 1, 4},
    {L"IsObject", BuiltInIsObject, 1, Unlimited},
    {L"Object", BuiltInObject, 0, Unlimited},
    {L"ObjInsert", BuiltInObjMethod, 2, Unlimited + 1},
    {L"ObjRemove", BuiltInObjMethod, 2, 3},
    {L"ObjMinIndex", BuiltInObjMethod, 1, 1},
    {L"ObjMaxIndex", BuiltInObjMethod, 1, 1},
    {L"ObjNewEnum", BuiltInObjMethod, 1, 1},
    {L"ObjGetCapacity", BuiltInObjMethod, 1, 2},
    {L"ObjSetCapacity", BuiltInObjMethod, 2, 3},
    {L"ObjGetAddress", BuiltInObjMethod, 2, 2},
    {L"FileOpen", BuiltInNotAvailable, 2, 3},
    {L"LV_GetNext", BuiltInNotAvailable, 0, 2},
    {L"LV_GetCount", BuiltInNotAvailable, 0, 1},
    {L"LV_Delete", BuiltInNotAvailable, 0, 1},
    {L"LV_GetText", BuiltInNotAvailable, 2, 3},
    {L"LV_Add", BuiltInNotAvailable, 0, Unlimited},
    {L"LV_Insert", BuiltInNotAvailable, 1, Unlimited},
    {L"LV_Modify", BuiltInNotAvailable, 2, Unlimited},
    {L"LV_InsertCol", BuiltInNotAvailable, 1, 3},
    {L"LV_ModifyCol", BuiltInNotAvailable, 0, 3},
    {L"LV_DeleteCol", BuiltInNotAvailable, 1, 1},
    {L"LV_SetImageList", BuiltInNotAvailable, 1, 2},
    {L"TV_Add", BuiltInNotAvailable, 1, 3},
    {L"TV_Modify", BuiltInNotAvailable, 1, 3},
    {L"TV_Delete", BuiltInNotAvailable, 0, 1},
    {L"TV_GetParent", BuiltInNotAvailable, 1, 1},
    {L"TV_GetChild", BuiltInNotAvailable, 1, 1},
    {L"TV_GetPrev", BuiltInNotAvailable, 1, 1},
    {L"TV_GetCount", BuiltInNotAvailable, 0, 0},
    {L"TV_GetSelection", BuiltInNotAvailable, 0, 0},
    {L"TV_GetNext", BuiltInNotAvailable, 0, 2},
    {L"TV_Get", BuiltInNotAvailable, 2, 2},
    {L"TV_GetText", BuiltInNotAvailable, 2, 2},
    {L"IL_Create", BuiltInNotAvailable, 0, 3},
    {L"IL_Destroy", BuiltInNotAvailable, 1, 1},
    {L"IL_Add", BuiltInNotAvailable, 2, 4},
    {L"SB_SetText", BuiltInNotAvailable, 1, 3},
    {L"SB_SetIcon", BuiltInNotAvailable, 1, 3},
    {L"SB_SetParts", BuiltInNotAvailable, 0, 255},
    {nullptr, nullptr, 0, 0},
};
constexpr size_t BuiltInFunctionCount = sizeof(BuiltInFunctions) / sizeof(BuiltInFunctions[0]) - 1;


bool SameName(const wchar_t* rowName, const wchar_t* name, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (rowName[i] == L'\0' || AsciiUpper(rowName[i]) != AsciiUpper(name[i])) return false;
    return rowName[length] == L'\0';
}

}  // namespace

// Consulted only for names the script's function list lacks, so a plain scan suffices.
const BuiltInFunctionInfo* FindBuiltInFunction(const wchar_t* name, size_t length) {
    if (!name || length == 0) return nullptr;
    for (size_t i = 0; i < BuiltInFunctionCount; ++i)
        if (SameName(BuiltInFunctions[i].Name, name, length)) return &BuiltInFunctions[i];
    return nullptr;
}

const BuiltInFunctionInfo* BuiltInFunctionRows(size_t* count) {
    if (count) *count = BuiltInFunctionCount;
    return BuiltInFunctions;
}

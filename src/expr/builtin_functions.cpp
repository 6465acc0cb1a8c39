#include "expr/builtin_functions.h"
#include "base/chars.h"

#include "gui/list_functions.h"
#include "native/dll_call.h"
#include "objects/file_object.h"
#include "objects/object_functions.h"
#include "objects/regex.h"

namespace {

constexpr uint32_t Unlimited = 10000;  // "any number": more than an expression can hold

// One row per name; the terminating row has no name.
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
    {L"DllCall", BuiltInDllCall, 1, Unlimited},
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
    {L"RegisterCallback", BuiltInRegisterCallback, 1, 4},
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
    {L"FileOpen", BuiltInFileOpen, 2, 3},
    {L"LV_GetNext", BuiltInLvGet, 0, 2},  // the seventh letter tells the two apart
    {L"LV_GetCount", BuiltInLvGet, 0, 1},
    {L"LV_Delete", BuiltInLvDelete, 0, 1},
    {L"LV_GetText", BuiltInLvGetText, 2, 3},
    {L"LV_Add", BuiltInLvAddInsertModify, 0, Unlimited},  // the fourth letter tells the three apart
    {L"LV_Insert", BuiltInLvAddInsertModify, 1, Unlimited},
    {L"LV_Modify", BuiltInLvAddInsertModify, 2, Unlimited},
    {L"LV_InsertCol", BuiltInLvColumn, 1, 3},  // the fourth letter tells the three apart
    {L"LV_ModifyCol", BuiltInLvColumn, 0, 3},
    {L"LV_DeleteCol", BuiltInLvColumn, 1, 1},
    {L"LV_SetImageList", BuiltInLvSetImageList, 1, 2},
    {L"TV_Add", BuiltInTvAddModifyDelete, 1, 3},  // the fourth letter tells the three apart
    {L"TV_Modify", BuiltInTvAddModifyDelete, 1, 3},
    {L"TV_Delete", BuiltInTvAddModifyDelete, 0, 1},
    {L"TV_GetParent", BuiltInTvNavigate, 1, 1},  // the name after "TV_Get" tells the six apart
    {L"TV_GetChild", BuiltInTvNavigate, 1, 1},
    {L"TV_GetPrev", BuiltInTvNavigate, 1, 1},
    {L"TV_GetCount", BuiltInTvNavigate, 0, 0},
    {L"TV_GetSelection", BuiltInTvNavigate, 0, 0},
    {L"TV_GetNext", BuiltInTvNavigate, 0, 2},
    {L"TV_Get", BuiltInTvGet, 2, 2},  // the seventh letter tells TV_GetText apart
    {L"TV_GetText", BuiltInTvGet, 2, 2},
    {L"IL_Create", BuiltInIlCreate, 0, 3},
    {L"IL_Destroy", BuiltInIlDestroy, 1, 1},
    {L"IL_Add", BuiltInIlAdd, 2, 4},
    {L"SB_SetText", BuiltInSbSet, 1, 3},  // the seventh letter tells the three apart
    {L"SB_SetIcon", BuiltInSbSet, 1, 3},
    {L"SB_SetParts", BuiltInSbSet, 0, 255},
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

#pragma once
// The built-in functions that fill and read list views (LV_), tree views (TV_), image lists
// (IL_) and status bars (SB_) of the thread's default GUI window. Each follows the
// built-in calling contract (expr/expr_token.h); failures give 0, never an error.
#include "expr/expr_token.h"

// LV_GetCount and LV_GetNext (the seventh letter tells them apart).
void BuiltInLvGet(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInLvGetText(ExprToken& result, ExprToken* params[], int paramCount);
// LV_Add, LV_Insert, LV_Modify (the fourth letter).
void BuiltInLvAddInsertModify(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInLvDelete(ExprToken& result, ExprToken* params[], int paramCount);
// LV_InsertCol, LV_ModifyCol, LV_DeleteCol (the fourth letter).
void BuiltInLvColumn(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInLvSetImageList(ExprToken& result, ExprToken* params[], int paramCount);

// TV_Add, TV_Modify, TV_Delete (the fourth letter).
void BuiltInTvAddModifyDelete(ExprToken& result, ExprToken* params[], int paramCount);
// TV_GetParent, TV_GetChild, TV_GetPrev, TV_GetNext, TV_GetCount, TV_GetSelection.
void BuiltInTvNavigate(ExprToken& result, ExprToken* params[], int paramCount);
// TV_GetText and TV_Get (the seventh letter).
void BuiltInTvGet(ExprToken& result, ExprToken* params[], int paramCount);

void BuiltInIlCreate(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInIlDestroy(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInIlAdd(ExprToken& result, ExprToken* params[], int paramCount);

// SB_SetText, SB_SetParts, SB_SetIcon (the seventh letter).
void BuiltInSbSet(ExprToken& result, ExprToken* params[], int paramCount);

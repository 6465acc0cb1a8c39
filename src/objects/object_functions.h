#pragma once
// The built-in functions of the object model: Object(), IsObject() and the Obj...
// functions, which apply the built-in methods to an Object directly, past its bases and
// meta-functions.
#include "expr/expr_token.h"

void BuiltInObject(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInIsObject(ExprToken& result, ExprToken* params[], int paramCount);
// ObjInsert, ObjRemove, ObjMinIndex, ObjMaxIndex, ObjGetCapacity, ObjSetCapacity,
// ObjGetAddress, ObjNewEnum: told apart by the name after "Obj".
void BuiltInObjMethod(ExprToken& result, ExprToken* params[], int paramCount);

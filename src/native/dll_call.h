#pragma once
// The built-in functions that reach native code: DllCall, which calls an exported function
// of a DLL with arguments described by type words, and RegisterCallback, which turns a
// script function into an address native code can call. Both follow the built-in calling
// contract (expr/expr_token.h); DllCall reports its outcome in ErrorLevel and A_LastError,
// RegisterCallback by an empty result.
#include "expr/expr_token.h"

void BuiltInDllCall(ExprToken& result, ExprToken* params[], int paramCount);
void BuiltInRegisterCallback(ExprToken& result, ExprToken* params[], int paramCount);

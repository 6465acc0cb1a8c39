#pragma once
// The built-in function table: the names scripts can call without defining them, with
// the routine behind each name and the parameter counts the expression compiler checks.
// The function list (loader/functions) consults it only for names the script has not
// defined, and makes a function record from the row on first use.
#include <cstddef>
#include <cstdint>

// The routine of a built-in function. Its real calling contract belongs to the expression
// evaluator; rows keep the routine under this one type so that the table stays plain data.
using BuiltInRoutine = void (*)();

struct BuiltInFunctionInfo {
    const wchar_t* Name;     // as the function record will spell it
    BuiltInRoutine Routine;
    uint32_t MinParams;
    uint32_t MaxParams;
};

// The row for `name` (any case; the first `length` characters), or nullptr.
const BuiltInFunctionInfo* FindBuiltInFunction(const wchar_t* name, size_t length);

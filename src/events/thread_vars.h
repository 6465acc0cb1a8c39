#pragma once
// The built-in variables the thread records answer (A_Index, A_BatchLines, A_ThisLabel...).
struct ScriptVar;

void RegisterThreadVariables();

// The loop index variable (A_Index), whose value a command may take as the thread's number
// instead of parsing the text it formats.
bool IsLoopIndexVar(const ScriptVar& var);

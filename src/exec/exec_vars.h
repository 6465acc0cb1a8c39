#pragma once
// The built-in variables of the executor: A_LineNumber, A_LineFile and the A_Loop... items.
void RegisterExecVariables();

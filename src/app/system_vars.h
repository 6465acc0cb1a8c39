#pragma once
// The built-in variables of the machine, the user and the screen.
void RegisterSystemVariables();

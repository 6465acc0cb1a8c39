#pragma once
// The built-in variables of the date and time variables.
void RegisterTimeVariables();

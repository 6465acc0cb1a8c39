/*
 * Passes the instance handle to ProgramMain and returns its result.
 */
#include <windows.h>

#include "core/startup.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) { return ProgramMain(instance); }

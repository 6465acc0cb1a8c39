#pragma once
// Connects the scheduler to the modules that call back into it: the main window (message
// monitors, interruptibility, pause and suspend from the menus, the diagnostic views), the
// exit sequence (the OnExit thread) and the tray icon (the suspended look).
void InstallEventLoop();

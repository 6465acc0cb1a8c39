#pragma once
// Connects the scheduler to the modules that call back into it: the main window (message
// monitors, interruptibility, pause and suspend from the menus, the diagnostic views), the
// exit sequence (the OnExit thread), the tray icon (the suspended look) and the line
// executor (the pump between lines).
void InstallEventLoop();

#pragma once
// What the window subsystem installs at start-up.

// Installs what lower layers ask of the window search (WinExist, WinActive).
void InstallWindowSearch();

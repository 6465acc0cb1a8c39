#pragma once
// The passive message windows of class "Zorbin2": the one SplashText window, ten numbered
// Progress windows and ten numbered SplashImage windows. They are never activated and belong
// to this module until a command destroys them or the process ends. (SplashTextOn,
// SplashTextOff, Progress and SplashImage are command routines: commands/command_routines.h.)

// Loads the common-control classes (progress bars, tooltips) once; InitCommonControlsEx is
// looked up by name so the program starts without it.
void EnsureCommonControls();

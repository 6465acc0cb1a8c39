#pragma once
// The exit code, written down for the program that started us. Under Wine the server ends a
// process's Unix side with SIGKILL when its exit takes longer than the server waits (a loaded
// machine), and the caller then sees a signal instead of the exit code. A caller that wants
// the code names a file in ZORBIN_EXIT_CODE_FILE; the code is written there just before the
// process ends.

// Reads and clears the variable, so that programs we start do not write to the same file.
void TakeExitCodeNoteRequest();
// Writes `exitCode` as decimal text into the file named at start-up, if any.
void WriteExitCodeNote(int exitCode);

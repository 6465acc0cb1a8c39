#pragma once
// Writing text to the process's standard output and standard error: UTF-8 to files
// and pipes, UTF-16 to a console.

bool WriteStdErr(const wchar_t* text);
bool WriteStdOut(const wchar_t* text, int length = -1);

#pragma once
// The command line: start-up switches, then the script's parameters.
#include <string>
#include <vector>

struct CommandLine {
    bool Restart = false;      // "/R" or "/restart"
    bool Force = false;        // "/F" or "/force"
    bool ErrorStdOut = false;  // "/ErrorStdOut"
    std::vector<std::wstring> Parameters;  // "1", "2", ... in order
};

// `args` excludes the program name (index 1 onward of the system's argument vector).
CommandLine ParseCommandLine(const std::vector<std::wstring>& args);

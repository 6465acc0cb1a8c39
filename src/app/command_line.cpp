/*
 * Sorts the arguments into start-up switches, which count only before the first parameter, and the
 * script's own parameters, kept in order.
 */
#include "app/command_line.h"

#include <cwchar>

namespace {

bool SameWord(const std::wstring& arg, const wchar_t* word) { return _wcsicmp(arg.c_str(), word) == 0; }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::wstring>& args) {
    CommandLine result;
    for (const std::wstring& arg : args) {
        // Once a parameter has been seen, everything after it is a parameter too.
        if (result.Parameters.empty()) {
            if (SameWord(arg, L"/R") || SameWord(arg, L"/restart")) { result.Restart = true; continue; }
            if (SameWord(arg, L"/F") || SameWord(arg, L"/force")) { result.Force = true; continue; }
            if (SameWord(arg, L"/ErrorStdOut")) { result.ErrorStdOut = true; continue; }
        }
        // An unknown switch lands here too and ends switch parsing: "/x /R" gives two parameters
        // and Restart stays false.
        result.Parameters.push_back(arg);
    }
    return result;
}

#pragma once
// Getting the script text out of the running executable's appended archive.
#include <cstdint>
#include <string_view>
#include <vector>

// Reads the executable at `exePath` into `fileBytes` and points `script` at the script
// entry inside it. On failure shows "EXE corrupted" or "Could not extract script from
// EXE." (titled with the path) and returns false.
bool ExtractScriptText(const wchar_t* exePath, std::vector<uint8_t>& fileBytes, std::string_view& script);

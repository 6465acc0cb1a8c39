#pragma once
// The letters that stand for a file's attributes, in their fixed order: R read-only,
// A archive, S system, H hidden, N normal, D directory, O offline, C compressed,
// T temporary. FileExist, FileGetAttrib and A_LoopFileAttrib all show them this way.
#include <cstddef>
#include <cstdint>

constexpr size_t FileAttributeLettersMax = 9;

// Writes the letters of the attributes set in `attributes` and a terminator into `out`
// (room for FileAttributeLettersMax + 1); returns how many letters were written.
size_t FileAttributeLetters(uint32_t attributes, wchar_t* out);

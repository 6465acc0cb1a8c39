#pragma once
// The current item of each special loop kind, published through the thread's loop fields
// (LoopFile, LoopRegEntry, LoopReadLine; LoopField is the field's text itself). Each record
// lives in its runner's frame for the duration of the loop.
#include <windows.h>

#include <cstdint>

#include "commands/text_stream.h"

// The find record of the current entry; when the pattern had a backslash, cFileName holds
// the pattern's directory followed by the found name.
struct FileLoopItem : WIN32_FIND_DATAW {};

struct RegLoopItem {
    HKEY RootKey = nullptr;     // the predefined root, for naming it
    HKEY RootHandle = nullptr;  // where keys are opened: the root or a remote connection
    wchar_t Subkey[1024] = {};
    wchar_t Name[1024] = {};
    int32_t Type = 0;           // the value's registry type; -2 for a subkey
    uint64_t LastWriteTime = 0; // of the current subkey; 0 while values are visited
};

struct ReadLoopState {
    TextFile InputFile;
    TextFile OutputFile;        // opened by the first FileAppend that uses it
    wchar_t OutputFileName[260] = {};
    wchar_t CurrentLine[65536] = {};
};

#pragma once
// What the Input command's arguments say: its options, its end keys and its match list.
// No state; the collector (input_collector.h) takes the results.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr size_t InputMaxLength = 16383;

struct InputOptions {
    bool BackspaceEdits = true;      // "B" turns it off
    bool CaseSensitive = false;      // "C"
    bool IgnoreOwnEvents = false;    // "I"
    bool ModifiedKeystrokes = false; // "M"
    bool Visible = false;            // "V"
    bool MatchAnywhere = false;      // "*"
    size_t MaxLength = InputMaxLength;  // "L" number
    int64_t TimeoutMs = 0;           // "T" seconds; 0: none
};

InputOptions ParseInputOptions(const wchar_t* text, size_t length);

// Phrases separated by commas; two commas stand for a literal one; empty phrases dropped.
std::vector<std::wstring> ParseMatchList(const wchar_t* text, size_t length);

// Bits of an end key's virtual-key entry.
constexpr uint8_t EndKeyAny = 0x01;
constexpr uint8_t EndKeyWithShift = 0x02;
constexpr uint8_t EndKeyWithoutShift = 0x04;

struct EndKeys {
    uint8_t ByVk[256] = {};
    uint8_t BySc[512] = {};
};

// Each character is a key; "{name}" a key name ("{}}" is the closing brace itself). A
// character that is no letter and needs Shift on `layout` ends the input only with Shift
// (and without it when it needs none), since the same key types another character then.
void ParseEndKeys(const wchar_t* text, size_t length, HKL layout, EndKeys& keys);

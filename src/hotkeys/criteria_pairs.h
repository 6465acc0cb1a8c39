#pragma once
// Window-criteria title/text pairs: each distinct pair (compared case-sensitively) is
// stored once, so variants and hotstrings can compare criteria by pointer.

struct CriteriaPair {
    const wchar_t* Title;
    const wchar_t* Text;
};

// The shared copy of the pair, created on first use; nullptr when out of memory.
const CriteriaPair* InternCriteriaPair(const wchar_t* title, const wchar_t* text);

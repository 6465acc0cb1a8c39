/*
 * Builds the string of attribute letters by testing each bit of a fixed table, whose row order is
 * the order of the letters.
 */
#include "base/file_attributes.h"

#include <windows.h>

size_t FileAttributeLetters(uint32_t attributes, wchar_t* out) {
    static constexpr struct {
        DWORD Bit;
        wchar_t Letter;
    } Letters[] = {
        {FILE_ATTRIBUTE_READONLY, L'R'}, {FILE_ATTRIBUTE_ARCHIVE, L'A'},   {FILE_ATTRIBUTE_SYSTEM, L'S'},
        {FILE_ATTRIBUTE_HIDDEN, L'H'},   {FILE_ATTRIBUTE_NORMAL, L'N'},    {FILE_ATTRIBUTE_DIRECTORY, L'D'},
        {FILE_ATTRIBUTE_OFFLINE, L'O'},  {FILE_ATTRIBUTE_COMPRESSED, L'C'}, {FILE_ATTRIBUTE_TEMPORARY, L'T'},
    };
    // The caller's buffer is sized from this maximum, so a tenth row alone must stop the build.
    static_assert(sizeof(Letters) / sizeof(Letters[0]) == FileAttributeLettersMax, "one letter per row");
    size_t n = 0;
    for (const auto& row : Letters)
        if (attributes & row.Bit) out[n++] = row.Letter;
    out[n] = L'\0';
    return n;
}

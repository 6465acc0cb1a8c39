#pragma once
// Finding a text in a text, exactly or with A-Z folded to either case: the one search the
// text functions and the text commands share. Pure, so that tests can feed it tables.
#include <cstddef>
#include <string_view>

// Position of the first occurrence of `needle` at or after `from`; npos when none. An empty
// needle is found at `from` (npos when `from` lies beyond the text).
size_t FindInText(std::wstring_view text, std::wstring_view needle, bool foldAscii, size_t from = 0);
// Position of the last occurrence anywhere in the text; npos when none (an empty needle is
// found at the end).
size_t FindLastInText(std::wstring_view text, std::wstring_view needle, bool foldAscii);

#pragma once
// The legacy text commands that work on whole variables: StringReplace, StringSplit,
// SplitPath and Sort, as functions over the expanded argument texts. The dispatcher owns
// the variables: it passes the texts in, assigns what these return and sets ErrorLevel to
// the value they give. Failures that end the thread are reported here, attributed to the
// line passed in.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/exec_result.h"

struct ScriptLine;
class RandomGenerator;

// The thread's StringCaseSense setting.
enum CaseSense : int {
    CaseSenseOff = 0,     // letters A-Z match either case; code-unit order otherwise
    CaseSenseOn = 1,      // code units exactly
    CaseSenseLocale = 2,  // the system's locale-aware case-insensitive comparison
};

// Three-way comparison of two NUL-terminated texts under a case mode (negative, 0,
// positive). Off folds A-Z to lower case before comparing, as the C runtime's
// case-insensitive comparison does.
int CompareTextCase(const wchar_t* a, const wchar_t* b, CaseSense mode);

// Position of the first occurrence of needle in text at or after `from` under a case mode
// (Locale folds each character through the system's case conversion); npos when none.
// An empty needle is found at `from`.
size_t FindTextCase(std::wstring_view text, std::wstring_view needle, CaseSense mode, size_t from = 0);

// ---- StringReplace ----

// Replaces occurrences of search, left to right and never overlapping, until `limit` have
// been replaced (-1: no limit). Returns the count. result is the input text itself when
// nothing was replaced, otherwise a malloc'd, terminated text the caller owns (ready for
// ScriptVar::AdoptBuffer); on allocation failure result is null and the count 0.
size_t ReplaceText(const wchar_t* text, size_t length, const wchar_t* search, size_t searchLength,
                   const wchar_t* replacement, size_t replacementLength, CaseSense mode, ptrdiff_t limit,
                   const wchar_t*& result, size_t& resultLength);

enum class ReplaceAllMode : int { FirstOnly, All, AllCountInErrorLevel };
// "UseErrorLevel" anywhere (any case): all, counted; else any "1", "a" or "A": all.
ReplaceAllMode ParseReplaceAll(std::wstring_view arg);

struct StringReplaceResult {
    // The new contents of ResultVar: the source text itself when nothing was replaced
    // (the caller assigns it unless the variable already holds it), else HeapText.
    const wchar_t* Text = nullptr;
    size_t Length = 0;
    wchar_t* HeapText = nullptr;  // malloc'd; the caller adopts or frees it
    size_t Count = 0;
    int64_t ErrorLevel = 1;       // the count with UseErrorLevel, else 0 replaced / 1 none
};

// StringReplace, ResultVar, SourceVar, SearchText [, ReplaceText, ReplaceAll?]. Before
// calling, the dispatcher empties an ordinary ResultVar whose contents are not the source
// text itself, so that its memory is free while the result is built. Fail: "Out of
// memory." was reported.
ExecResult StringReplace(ScriptLine* line, std::wstring_view source, std::wstring_view search,
                         std::wstring_view replacement, std::wstring_view replaceAll, CaseSense mode,
                         StringReplaceResult& out);

// ---- StringSplit ----

// The elements of StringSplit, OutputArray, SourceVar [, Delimiters, OmitChars] as views
// into source: element n of the array is pieces[n - 1], element 0 the count. Empty
// source: no pieces. Fail: "Out of memory." was reported.
ExecResult StringSplit(ScriptLine* line, std::wstring_view source, std::wstring_view delimiters,
                       std::wstring_view omitChars, std::vector<std::wstring_view>& pieces);

// ---- SplitPath ----

// The parts of a path or URL, as views into the text passed in.
struct PathParts {
    std::wstring_view FileName;
    std::wstring_view Dir;
    std::wstring_view Extension;
    std::wstring_view NameNoExt;
    std::wstring_view Drive;
};
PathParts SplitPath(std::wstring_view path);

// ---- Sort ----

// A script comparison function (option "F"): a and b are the two items, each terminated,
// and offset is b - a, their distance in characters in the text being sorted. Returns
// the function's result reduced to its sign (empty or zero result: 0). The text being
// sorted is private, so the function may change any variable. The sort cannot be stopped
// once started: a callback whose thread must end keeps that in its context and answers 0.
using SortCompareFunc = int (*)(const wchar_t* a, const wchar_t* b, int offset, void* context);

struct SortOptions {
    CaseSense Case = CaseSenseOff;  // "C" on, "CL" locale
    wchar_t Delimiter = L'\n';      // "D" and the character after it
    bool Numeric = false;           // "N"
    bool Reverse = false;           // "R"
    bool RandomOrder = false;       // the word "Random"
    bool Unique = false;            // "U"
    bool TrailingEmptyItem = false; // "Z"
    bool AfterBackslash = false;    // "\"
    size_t Position = 0;            // "P": 0-based start of the compared part
    bool UsesFunction = false;      // "F", with the name that follows its blanks
    std::wstring_view FunctionName;
};
// Reads the options character by character, any case; unknown characters are ignored.
SortOptions ParseSortOptions(std::wstring_view options);

struct SortResult {
    bool Changed = false;        // Text is the variable's new contents
    std::wstring Text;
    bool SetsErrorLevel = false; // "U": ErrorLevel = the number of dropped items
    int64_t ErrorLevel = 0;
};

// Sort, VarName [, Options] over the variable's text. With options.UsesFunction the
// dispatcher looks the function up and checks it (a script function of two or three
// parameters, the first two neither ByRef nor optional) and passes compare; a null
// compare then means the command does nothing. An empty text or a single item is left
// unchanged. The random order draws one 31-bit key per item from `random`. Fail: "Out of
// memory." was reported.
ExecResult SortText(ScriptLine* line, std::wstring_view text, const SortOptions& options, SortCompareFunc compare,
                    void* context, RandomGenerator& random, SortResult& out);

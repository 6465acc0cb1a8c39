#pragma once
// Shared by the reader's source files (reader, continuation, route_line, key_remap);
// not part of the loader's interface.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "base/chars.h"
#include "loader/reader.h"
#include "loader/reader_targets.h"

namespace reader {

// Whether s[0..n) begins with `word` (ASCII letters compared without case).
bool StartsWithNoCase(const wchar_t* s, size_t n, const wchar_t* word);
// Whether s[0..n) is `word` (ASCII letters compared without case).
bool EqualsNoCase(const wchar_t* s, size_t n, const wchar_t* word);
// Index of the first "::" at or after `from`, or n when there is none.
size_t FindDoubleColon(const wchar_t* s, size_t n, size_t from = 0);
size_t SkipBlanks(const wchar_t* s, size_t n, size_t from);
size_t TrimTrailingBlanks(const wchar_t* s, size_t n);

// The function-header test: "Name(...)" optionally followed by "{". On success
// `headerLength` is the length without the brace and the blanks before it, and
// `endsInBrace` tells whether a brace was there.
bool HasFunctionHeaderForm(const wchar_t* s, size_t n, size_t* headerLength, bool* endsInBrace);

// Length of the hotkey modifier symbols at the start of a hotkey or key text (the rule
// of hotkey-name parsing: a symbol needs one more character after it, and " Up" after
// a character makes that character the key).
size_t ModifierSymbolsLength(const wchar_t* s, size_t n);

// What #Include lines share across all the texts of one script.
struct IncludeState {
    IncludeSource* Source = nullptr;
    std::string Folder;          // relative paths start here; "#Include FOLDER" moves it
    std::set<std::string> Taken; // keys of the files read (#Include takes each one once)
    int Depth = 0;               // texts being read inside one another, the script not counted
};

// State of reading one text: the script, or one file it includes. The buffers are
// allocated once per text.
class ReaderSession {
public:
    ReaderSession(ReaderTargets& targets, const wchar_t* text, size_t length, IncludeState* includes,
                  uint16_t fileIndex);
    ExecResult Run();

    ReaderTargets& Targets;
    ScriptTextStream Stream;
    IncludeState* Includes;  // none: no file can be included
    uint16_t FileIndex;      // this text's index in Script().FileNames

    // Two line buffers used alternately: the logical line being gathered and the
    // look-ahead line. Swapped after each logical line.
    wchar_t* Current = nullptr;
    wchar_t* Next = nullptr;
    // A header line held back until the next line shows whether it defines a function.
    wchar_t* Header = nullptr;
    size_t HeaderLength = 0;
    uint32_t HeaderLineNumber = 0;
    bool HeaderPending = false;
    bool HeaderEndsInBrace = false;
    // Work space for routing: hotkey names, translated hotstrings, hotstring labels.
    wchar_t* Scratch = nullptr;
    wchar_t* LabelName = nullptr;
    uint8_t* LiteralMarks = nullptr;

    int32_t PhysicalLine = -1;  // the first line is read before the counter is used
    bool InBlockComment = false;
    bool SectionGathered = false;  // a continuation section went into the current logical line

private:
    ExecResult GatherLogicalLine(size_t& currentLength, ptrdiff_t& nextLength);
    ExecResult ResolvePendingHeader(bool lineStartsWithBrace);
    bool ContinuesLogicalLine(const wchar_t* s, size_t n) const;

    std::unique_ptr<wchar_t[]> storage_;
    std::unique_ptr<uint8_t[]> marks_;
};

// With `session.Next` holding a "(" line that opens a continuation section: reads the
// section and appends it to `session.Current`.
ExecResult ReadContinuationSection(ReaderSession& session, size_t optionsLength, size_t& currentLength);

// Reads `bytes` as one more text of the script, with file index `fileIndex`.
ExecResult ReadText(const uint8_t* bytes, size_t size, ReaderTargets& targets, IncludeState* includes,
                    uint16_t fileIndex);

// When `line` (starting with "#") is an #Include or #IncludeAgain line: takes in the file
// it names, stores the outcome in `result` and returns true.
bool TryIncludeLine(ReaderSession& session, const wchar_t* line, size_t length, ExecResult& result);

// Routes one logical line (hotstring, hotkey, label, directive, braces, Else, or line
// construction).
ExecResult RouteLogicalLine(ReaderSession& session, wchar_t* line, size_t length, bool sectionGathered);

// When `action` remaps the hotkey's key onto another key, routes the generated lines in
// place of the hotkey line, stores their outcome in `result` and returns true.
bool TryKeyRemap(ReaderSession& session, const wchar_t* name, size_t nameLength,
                 const wchar_t* action, size_t actionLength, ExecResult& result);

}  // namespace reader

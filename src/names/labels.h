#pragma once
// Labels: named places in the line list, created while the script is read.
#include <cstddef>

#include "base/exec_result.h"

struct ScriptLine;

struct ScriptLabel {
    const wchar_t* Name = nullptr;  // empty for the end label
    ScriptLine* Line = nullptr;     // none until the next line is added
    ScriptLabel* Predecessor = nullptr;
    ScriptLabel* Successor = nullptr;
};

// Appends a label; unless duplicates are allowed an existing name (any case) is
// "Duplicate label." with the name as detail. "OnClipboardChange" also becomes the
// clipboard-watch label.
ExecResult CreateLabel(const wchar_t* name, size_t length, bool allowDuplicate);
// Case-insensitive; an empty name finds nothing.
ScriptLabel* LookupLabel(const wchar_t* name);
// A nameless label outside the list (the target of hotkeys that have no label of their own).
ScriptLabel* CreateEndLabel();

ScriptLabel* FirstLabel();
ScriptLabel* LastLabel();
ScriptLabel* ClipboardWatchLabel();

// Points every label at the end of the list that has no line yet at `line`, with the
// checks on what a label may point to. Fails (reported) for a function body's brace,
// an ELSE or a block end.
ExecResult PointWaitingLabels(ScriptLine* line);

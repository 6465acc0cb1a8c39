#pragma once
// How a line is shown in error dialogs and the recently-executed-lines view:
// "%03u: " and the line number, then the command and its arguments, ending in "\n".
#include <cstddef>

struct ScriptLine;
class TextBuilder;

void RenderLine(const ScriptLine& line, TextBuilder& out, size_t maxChars);

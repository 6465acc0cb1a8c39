#pragma once
// Directives: the "#" lines that configure the interpreter while the script is read.
#include <cstddef>

#include "loader/reader_targets.h"

// `line` starts with "#" and is terminated at `length`. Failures are reported with the
// whole line as detail.
DirectiveResult ProcessDirective(const wchar_t* line, size_t length);

// The name of directive `index` in the directive table, or nullptr past the last one; for the
// manual's list of directives.
const wchar_t* DirectiveNameAt(size_t index);

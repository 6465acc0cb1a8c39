#pragma once
// Loading the script into its line list.

// The number of lines, or -1 when loading failed (already reported).
int LoadScript();

class ReaderTargets;
// A test-only build routes the reader's output to its own targets.
void OverrideReaderTargets(ReaderTargets* targets);

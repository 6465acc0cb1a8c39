#pragma once
// The files a script includes, gathered at pack time into archive entries.
#include <string>
#include <vector>

#include "loader/archive.h"

struct IncludeGathering {
    std::vector<ArchiveEntry> Entries;  // included files and the folders #Include lines name
    bool HasIncludeLines = false;       // the script (or a file it includes) has #Include lines
};

// Follows the #Include and #IncludeAgain lines of the script at `scriptPath` (absolute,
// UTF-8, in this system's path form) in reading order, as the runtime will: relative
// paths start from the script's folder or the folder an "#Include FOLDER" line set last,
// and every file reached is read and scanned in turn. A file that is missing or cannot be
// read is simply not stored: the runtime reports it when it meets the line (or ignores it
// after "*i"), because only the runtime's reader knows whether the line is a directive.
IncludeGathering GatherIncludes(const std::string& scriptPath, const std::vector<uint8_t>& scriptBytes,
                                bool legacyDialect);

// `path` made absolute against the current directory and tidied (UTF-8).
std::string AbsolutePath(const std::string& path);

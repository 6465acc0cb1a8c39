#pragma once
// The packer's look for #Include lines in a script text, before any file is packed.
//
// The runtime's reader decides what really is a directive when it reads the text; the
// packer only has to find every file that reader may ask for. So this follows the
// reader's lexical layer where it matters (comment lines, same-line comments and their
// escape, block comments, continuation sections, #CommentFlag, #EscapeChar, #Delimiter,
// #AllowSameLineComments) and nothing more: a line it takes for an #Include that the
// reader will not (say, one continued by the next line) at worst packs a file unused.
#include <string>
#include <string_view>
#include <vector>

struct IncludeLine {
    bool Again = false;  // #IncludeAgain
    std::string Param;   // as the directive receives it (UTF-8); see ParseIncludeParam
};

// `utf8` is the decoded text (see IncludeTextAsUtf8). `legacyDialect` selects the
// ancestor dialect's defaults (backslash escape, no same-line comments).
std::vector<IncludeLine> FindIncludeLines(std::string_view utf8, bool legacyDialect);

// The Source arguments of the FileInstall lines, as written (UTF-8), for the packer to
// take the files in. A source containing a variable reference is left out.
std::vector<std::string> FindFileInstallSources(std::string_view utf8, bool legacyDialect);

// Script bytes as UTF-8: a UTF-16LE text (FF FE) is converted, a UTF-8 mark dropped,
// anything else taken as it is.
std::string IncludeTextAsUtf8(std::string_view bytes);

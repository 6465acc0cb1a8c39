/*
 * Finds a title/text pair by linear search or copies both strings into the script arena and
 * appends them. Pairs are not removed here, and appending to a deque moves no element, so returned
 * pointers stay valid.
 */
#include "hotkeys/criteria_pairs.h"

#include <cwchar>
#include <deque>

#include "core/arena.h"

namespace {

std::deque<CriteriaPair>& Pairs() {
    static std::deque<CriteriaPair> pairs;  // stable addresses
    return pairs;
}

}  // namespace

const CriteriaPair* InternCriteriaPair(const wchar_t* title, const wchar_t* text) {
    for (const CriteriaPair& pair : Pairs())
        if (wcscmp(pair.Title, title) == 0 && wcscmp(pair.Text, text) == 0) return &pair;
    const wchar_t* titleCopy = ScriptArena().CopyText(title);
    const wchar_t* textCopy = titleCopy ? ScriptArena().CopyText(text) : nullptr;
    if (!textCopy) return nullptr;
    Pairs().push_back({titleCopy, textCopy});
    return &Pairs().back();
}

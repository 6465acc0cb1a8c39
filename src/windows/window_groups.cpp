#include "windows/window_groups.h"
#include "base/messages.h"

#include <cwchar>
#include <new>

#include "core/arena.h"
#include "loader/arg_refs.h"
#include "names/scopes.h"

namespace {

WindowGroup* g_firstGroup = nullptr;
WindowGroup* g_lastGroup = nullptr;

}  // namespace

// Group names follow the rules of variable names, case folding included. Scripts use a
// handful of groups: a linear search is enough.
WindowGroup* FindWindowGroup(const wchar_t* name, size_t length) {
    if (!name || length == 0) return nullptr;
    for (WindowGroup* group = g_firstGroup; group; group = group->Next)
        if (CompareNames(name, length, group->Name) == 0) return group;
    return nullptr;
}

WindowGroup* FindOrCreateWindowGroup(const wchar_t* name, size_t length, const wchar_t** failure) {
    const wchar_t* ignored = nullptr;
    const wchar_t*& why = failure ? *failure : ignored;
    why = nullptr;
    if (WindowGroup* found = FindWindowGroup(name, length)) return found;
    if (length > MaxGroupNameLength) {
        why = MessageText(Msg::GroupNameTooLong);
        return nullptr;
    }
    if (!name || !IsValidName(name, length, false, NameKind::Silent)) {
        why = MessageText(Msg::IllegalGroupName);
        return nullptr;
    }
    // The caller reports a failure, so the name is not copied with CopyText (which
    // reports by itself).
    PermArena& arena = ScriptArena();
    void* block = arena.Allocate(sizeof(WindowGroup));
    auto* copy = block ? static_cast<wchar_t*>(arena.Allocate((length + 1) * sizeof(wchar_t))) : nullptr;
    if (!copy) {
        why = MessageText(Msg::OutOfMemory);
        return nullptr;
    }
    std::wmemcpy(copy, name, length);
    copy[length] = L'\0';
    auto* group = new (block) WindowGroup();
    group->Name = copy;
    if (g_lastGroup) g_lastGroup->Next = group; else g_firstGroup = group;
    g_lastGroup = group;
    return group;
}

WindowGroup* FirstWindowGroup() { return g_firstGroup; }

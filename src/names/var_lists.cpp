// The sorted variable lists: binary search, insertion, growth and the merge of the
// recent-additions list, for the globals and every function's locals.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/messages.h"
#include "names/functions.h"
#include "names/scopes.h"
#include "names/scopes_internal.h"
#include "values/script_var.h"

namespace scopes {
namespace {

struct GlobalVarStore {
    ScriptVar** Vars = nullptr;
    ScriptVar** RecentVars = nullptr;
    uint32_t VarTotal = 0;
    uint32_t VarCapacity = 0;
    uint32_t RecentVarCount = 0;
};
GlobalVarStore g_globals;

constexpr uint32_t FunctionFirstCapacity = 100;
constexpr uint32_t GlobalFirstCapacity = 1000;
// Past this capacity inserting into the middle of Vars gets expensive enough that new
// names collect in RecentVars first.
constexpr uint32_t DirectInsertLimit = 9999;

// Upper-case mapping of every UTF-16 code unit, built once: names beyond ASCII compare
// without case too, and the same mapping always gives the same order.
const wchar_t* FoldTable() {
    static wchar_t* table = [] {
        static wchar_t map[65536];
        for (uint32_t c = 0; c < 65536; ++c) map[c] = wchar_t(c);
        CharUpperBuffW(map + 128, 65536 - 128);
        for (wchar_t c = L'a'; c <= L'z'; ++c) map[c] = wchar_t(c - 32);
        return map;
    }();
    return table;
}

inline wchar_t Fold(wchar_t c, const wchar_t* table) {
    if (c < 128) return (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
    return table[c];
}

int CompareTerminated(const wchar_t* a, const wchar_t* b) {
    const wchar_t* table = FoldTable();
    for (;; ++a, ++b) {
        const wchar_t fa = Fold(*a, table);
        const wchar_t fb = Fold(*b, table);
        if (fa != fb) return fa < fb ? -1 : 1;
        if (fa == L'\0') return 0;
    }
}

// Capacities step 100 (functions) or 1,000 (globals), 1,000, 9,999, 100,000, 1,000,000,
// then by 1,000,000.
uint32_t NextCapacity(uint32_t capacity, uint32_t first) {
    if (capacity == 0) return first;
    if (capacity < 1000) return 1000;
    if (capacity < 9999) return 9999;
    if (capacity < 100000) return 100000;
    if (capacity < 1000000) return 1000000;
    if (capacity > UINT32_MAX - 1000000) return 0;
    return capacity + 1000000;
}

bool GrowVars(const VarList& list, uint32_t needed) {
    uint32_t capacity = list.VarCapacity;
    while (capacity < needed) {
        capacity = NextCapacity(capacity, list.FirstCapacity);
        if (capacity == 0) return false;
    }
    if (capacity == list.VarCapacity) return true;
    if (size_t(capacity) > SIZE_MAX / sizeof(ScriptVar*)) return false;
    auto* grown = static_cast<ScriptVar**>(std::realloc(list.Vars, size_t(capacity) * sizeof(ScriptVar*)));
    if (!grown) return false;
    list.Vars = grown;
    list.VarCapacity = capacity;
    if (capacity > DirectInsertLimit && !list.RecentVars) {
        list.RecentVars = static_cast<ScriptVar**>(std::malloc(RecentVarsCapacity * sizeof(ScriptVar*)));
        // Without the secondary list new names simply keep going into Vars.
    }
    return true;
}

// Moves every recent entry into Vars in one pass from the back, so each entry of Vars
// moves at most once.
bool MergeRecent(const VarList& list) {
    const uint32_t recent = list.RecentVarCount;
    if (recent == 0) return true;
    if (!GrowVars(list, list.VarTotal + recent)) return false;
    ScriptVar** vars = list.Vars;
    ScriptVar** adds = list.RecentVars;
    int64_t i = int64_t(list.VarTotal) - 1;
    int64_t j = int64_t(recent) - 1;
    int64_t k = int64_t(list.VarTotal) + recent - 1;
    while (j >= 0) {
        if (i >= 0 && CompareTerminated(vars[i]->Name, adds[j]->Name) > 0)
            vars[k--] = vars[i--];
        else
            vars[k--] = adds[j--];
    }
    list.VarTotal += recent;
    list.RecentVarCount = 0;
    return true;
}

// Lower bound of `name` in list[0..count); `found` when it is there.
uint32_t LowerBound(ScriptVar* const* list, uint32_t count, const wchar_t* name, size_t length, bool& found) {
    uint32_t low = 0;
    uint32_t high = count;
    found = false;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        const int order = CompareNames(name, length, list[middle]->Name);
        if (order == 0) {
            found = true;
            return middle;
        }
        if (order < 0) high = middle; else low = middle + 1;
    }
    return low;
}

ExecResult OutOfMemory() {
    const bool runTime = AtRunTime();
    return ReportScopeError(runTime ? ThreadExitText(Msg::OutOfMemory) : MessageText(Msg::OutOfMemory), nullptr,
                            runTime);
}

}  // namespace

VarList GlobalList() {
    return {g_globals.Vars, g_globals.RecentVars, g_globals.VarTotal, g_globals.VarCapacity, g_globals.RecentVarCount,
            GlobalFirstCapacity};
}

VarList LocalList(ScriptFunc& func) {
    return {func.Vars, func.RecentVars, func.VarTotal, func.VarCapacity, func.RecentVarCount, FunctionFirstCapacity};
}

ListSearch SearchList(const VarList& list, const wchar_t* name, size_t length) {
    ListSearch search;
    bool found = false;
    uint32_t at = LowerBound(list.Vars, list.VarTotal, name, length, found);
    if (found) {
        search.Var = list.Vars[at];
        return search;
    }
    if (list.RecentVars) {
        at = LowerBound(list.RecentVars, list.RecentVarCount, name, length, found);
        if (found) {
            search.Var = list.RecentVars[at];
            return search;
        }
    }
    search.Position = int(at);
    return search;
}

bool IsInsertPosition(const VarList& list, const wchar_t* name, size_t length, int position) {
    ScriptVar* const* entries = list.RecentVars ? list.RecentVars : list.Vars;
    const uint32_t count = list.RecentVars ? list.RecentVarCount : list.VarTotal;
    if (position < 0 || uint32_t(position) > count) return false;
    if (position > 0 && CompareNames(name, length, entries[position - 1]->Name) <= 0) return false;
    if (uint32_t(position) < count && CompareNames(name, length, entries[position]->Name) >= 0) return false;
    // With a recent list, the name must not be in Vars either.
    if (list.RecentVars) {
        bool found = false;
        LowerBound(list.Vars, list.VarTotal, name, length, found);
        if (found) return false;
    }
    return true;
}

ExecResult InsertIntoList(const VarList& list, ScriptVar* var, int position) {
    if (!list.RecentVars) {
        if (list.VarTotal == list.VarCapacity && !GrowVars(list, list.VarTotal + 1))
            return OutOfMemory();
        ScriptVar** at = list.Vars + position;
        std::memmove(at + 1, at, (list.VarTotal - uint32_t(position)) * sizeof(ScriptVar*));
        *at = var;
        ++list.VarTotal;
        return ExecResult::Ok;
    }
    if (list.RecentVarCount >= RecentVarsCapacity) {
        // A merge that failed for want of memory earlier: the list must have room now.
        if (!MergeRecent(list)) return OutOfMemory();
        position = 0;
    }
    ScriptVar** at = list.RecentVars + position;
    std::memmove(at + 1, at, (list.RecentVarCount - uint32_t(position)) * sizeof(ScriptVar*));
    *at = var;
    ++list.RecentVarCount;
    // A merge that cannot get memory now is tried again by the next insertion.
    if (list.RecentVarCount == RecentVarsCapacity) MergeRecent(list);
    return ExecResult::Ok;
}

void ReleaseList(const VarList& list) {
    std::free(list.Vars);
    std::free(list.RecentVars);
    list.Vars = nullptr;
    list.RecentVars = nullptr;
    list.VarTotal = 0;
    list.VarCapacity = 0;
    list.RecentVarCount = 0;
}

}  // namespace scopes

int CompareNames(const wchar_t* name, size_t length, const wchar_t* other) {
    const wchar_t* table = scopes::FoldTable();
    for (size_t i = 0; i < length; ++i) {
        const wchar_t b = other[i];
        if (b == L'\0') return 1;
        const wchar_t fa = scopes::Fold(name[i], table);
        const wchar_t fb = scopes::Fold(b, table);
        if (fa != fb) return fa < fb ? -1 : 1;
    }
    return other[length] == L'\0' ? 0 : -1;
}

LocalVarLists GlobalVarLists() {
    const scopes::GlobalVarStore& g = scopes::g_globals;
    return {g.Vars, g.VarTotal, g.RecentVars, g.RecentVarCount};
}

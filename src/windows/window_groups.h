#pragma once
// Window groups: named collections of window criteria that the Group commands act on.
// This module owns the group list; the records live in the permanent arena and are
// never freed. Line construction resolves a literal group name at load time, so groups
// named in the script exist before it runs.
#include <cstddef>
#include <cstdint>

struct ScriptLabel;

// One set of criteria of a group: the four window texts (permanent copies) and the label
// GroupActivate runs when no window matches it.
struct GroupEntry {
    const wchar_t* Title = L"";
    const wchar_t* Text = L"";
    const wchar_t* ExcludedTitle = L"";
    const wchar_t* ExcludedText = L"";
    ScriptLabel* Label = nullptr;
    GroupEntry* Next = nullptr;  // circular: the last entry links to the first
};

struct WindowGroup {
    uint8_t LastMode = 1;             // 1 after GroupActivate (and initially), 0 after GroupDeactivate
    const wchar_t* Name = nullptr;    // permanent text
    GroupEntry* FirstEntry = nullptr;  // entries form a circular list in GroupAdd order
    GroupEntry* LastEntry = nullptr;
    WindowGroup* Next = nullptr;       // the list is in creation order
};

constexpr size_t MaxGroupNameLength = 253;

// The group of that name (any case), or nullptr; an empty name finds nothing.
WindowGroup* FindWindowGroup(const wchar_t* name, size_t length);

// The group of that name, created when there is none yet. On refusal returns nullptr
// and, when `failure` is given, the message for the caller to report: "Group name too
// long." (more than 253 characters), "Illegal group name." (not a valid variable name,
// which includes the empty name) or "Out of memory.".
WindowGroup* FindOrCreateWindowGroup(const wchar_t* name, size_t length, const wchar_t** failure = nullptr);

WindowGroup* FirstWindowGroup();

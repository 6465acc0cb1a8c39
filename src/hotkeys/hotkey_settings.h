#pragma once
// Process-wide hotkey and hotstring settings, set by directives while the script is read
// and by commands at run time.
#include <cstdint>
#include <string>
#include <vector>

struct ScriptLine;

enum class CriteriaType : uint8_t { None = 0, IfActive = 1, IfNotActive = 2, IfExist = 3, IfNotExist = 4, IfExpression = 5 };

// The criteria given to every hotkey variant and hotstring defined from here on.
struct HotkeyCriteria {
    CriteriaType Type = CriteriaType::None;
    const wchar_t* Title = L"";
    const wchar_t* Text = L"";
    int ExpressionIndex = -1;
};

struct HotkeySettings {
    bool UseHook = false;
    uint32_t IfTimeoutMs = 1000;
    int32_t ModifierTimeoutMs = 50;
    int32_t HotkeyIntervalMs = 2000;
    int32_t MaxHotkeysPerInterval = 70;
    uint8_t MaxThreadsPerHotkey = 1;
    bool MaxThreadsBuffer = false;
    HotkeyCriteria Current;
    std::vector<ScriptLine*> IfExpressions;  // the #If lines, by expression index
    std::vector<const wchar_t*> IfExpressionTexts;  // their texts as written (the Hotkey command's "If" form)
    // Hotstring defaults.
    std::wstring HotstringEndChars = L"-()[]{}:;'\"/\\,.?!\n \t";
    bool HotstringMouseReset = true;
    std::wstring HotstringDefaultOptions;  // applied before each hotstring's own options
};

inline HotkeySettings& HotkeyConfig() {
    static HotkeySettings settings;
    return settings;
}

#pragma once
// A_ThisHotkey, A_PriorHotkey, A_TimeSinceThisHotkey, A_TimeSincePriorHotkey, A_EndChar.
void RegisterHotkeyVariables();

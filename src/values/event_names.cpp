/*
 * Keeps one shared record of the latest two launches; current values must move to the prior fields
 * before being overwritten.
 */
#include "values/event_names.h"

HotkeyEventNames& HotkeyNames() {
    static HotkeyEventNames names;
    return names;
}

void RecordHotkeyLaunch(const wchar_t* name) {
    HotkeyEventNames& names = HotkeyNames();
    names.PriorHotkey = names.ThisHotkey;
    names.PriorTick = names.ThisTick;
    names.HavePrior = names.HaveThis;
    names.ThisHotkey = name ? name : L"";
    names.ThisTick = GetTickCount();
    names.HaveThis = true;
}

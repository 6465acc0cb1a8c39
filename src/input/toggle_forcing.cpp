/*
 * Keeps one forcing setting per lock key and a mouse-movement flag in file-level variables that
 * hooks can read directly, with Slot mapping a virtual key to its variable.
 */
#include "input/toggle_forcing.h"

#include <windows.h>

namespace {

// Neutral is not 0, so without this start value AnyToggleForced would report a forced key.
volatile uint8_t g_caps = uint8_t(ToggleForcing::Neutral);
volatile uint8_t g_num = uint8_t(ToggleForcing::Neutral);
volatile uint8_t g_scroll = uint8_t(ToggleForcing::Neutral);
volatile bool g_blockMouseMove = false;

volatile uint8_t* Slot(uint8_t vk) {
    switch (vk) {
        case VK_CAPITAL: return &g_caps;
        case VK_NUMLOCK: return &g_num;
        case VK_SCROLL: return &g_scroll;
        default: return nullptr;
    }
}

}  // namespace

void SetToggleForcing(uint8_t vk, ToggleForcing forcing) {
    // Other keys have no slot and are ignored.
    if (volatile uint8_t* slot = Slot(vk)) *slot = uint8_t(forcing);
}

ToggleForcing ToggleForcingOf(uint8_t vk) {
    volatile uint8_t* slot = Slot(vk);
    return slot ? ToggleForcing(*slot) : ToggleForcing::Neutral;
}

const volatile uint8_t* ToggleForcingSetting(uint8_t vk) { return Slot(vk); }

bool AnyToggleForced() {
    return g_caps != uint8_t(ToggleForcing::Neutral) || g_num != uint8_t(ToggleForcing::Neutral) ||
           g_scroll != uint8_t(ToggleForcing::Neutral);
}

void SetBlockMouseMove(bool on) { g_blockMouseMove = on; }
bool BlockMouseMove() { return g_blockMouseMove; }

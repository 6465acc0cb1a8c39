#pragma once
// The two encodings of a set of modifier keys used by the hotkeys, the hooks and the Send
// engine: the left/right-specific set (one bit per physical modifier key) and the neutral
// set of RegisterHotKey.
#include <cstdint>

using SidedMods = uint8_t;

constexpr SidedMods ModLCtrl = 0x01;
constexpr SidedMods ModRCtrl = 0x02;
constexpr SidedMods ModLAlt = 0x04;
constexpr SidedMods ModRAlt = 0x08;
constexpr SidedMods ModLShift = 0x10;
constexpr SidedMods ModRShift = 0x20;
constexpr SidedMods ModLWin = 0x40;
constexpr SidedMods ModRWin = 0x80;

constexpr SidedMods ModCtrlEither = ModLCtrl | ModRCtrl;
constexpr SidedMods ModAltEither = ModLAlt | ModRAlt;
constexpr SidedMods ModShiftEither = ModLShift | ModRShift;
constexpr SidedMods ModWinEither = ModLWin | ModRWin;

// Neutral modifiers: the values RegisterHotKey takes (MOD_ALT, MOD_CONTROL, MOD_SHIFT, MOD_WIN).
using NeutralMods = uint8_t;
constexpr NeutralMods NeutralAlt = 0x01;
constexpr NeutralMods NeutralCtrl = 0x02;
constexpr NeutralMods NeutralShift = 0x04;
constexpr NeutralMods NeutralWin = 0x08;

constexpr NeutralMods SidedModsToNeutral(SidedMods mods) {
    NeutralMods neutral = 0;
    if (mods & ModWinEither) neutral |= NeutralWin;
    if (mods & ModAltEither) neutral |= NeutralAlt;
    if (mods & ModShiftEither) neutral |= NeutralShift;
    if (mods & ModCtrlEither) neutral |= NeutralCtrl;
    return neutral;
}

// Both sides of every neutral modifier.
constexpr SidedMods NeutralToBothSides(NeutralMods neutral) {
    SidedMods mods = 0;
    if (neutral & NeutralWin) mods |= ModWinEither;
    if (neutral & NeutralAlt) mods |= ModAltEither;
    if (neutral & NeutralCtrl) mods |= ModCtrlEither;
    if (neutral & NeutralShift) mods |= ModShiftEither;
    return mods;
}

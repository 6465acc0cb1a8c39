#pragma once
// The words and arithmetic of the system, drive and sound commands, kept apart from the
// system calls so that they can be checked against tables of cases: sub-command words,
// drive roots, drive-type names, the mixer's component and control types, and the values
// SoundSet and SoundSetWaveVolume compute.
#include <cstdint>
#include <string>
#include <string_view>

// ---- SysGet ----

enum class SysGetKind : uint8_t { Invalid, Metric, MonitorCount, MonitorPrimary, Monitor, MonitorWorkArea, MonitorName };
// A non-negative integer (decimal or 0x hexadecimal, nothing after it) is a metric number.
SysGetKind ParseSysGetKind(std::wstring_view word);

// ---- Drives ----

enum class DriveSubCommand : uint8_t { Invalid, Eject, Lock, Unlock, Label };
DriveSubCommand ParseDriveSubCommand(std::wstring_view word);

enum class DriveGetCmd : uint8_t { Invalid, List, FileSystem, Label, SetLabel, Serial, Type, Status, StatusCD, Capacity };
DriveGetCmd ParseDriveGetCmd(std::wstring_view word);
// The new label of a "SetLabel:" command: the text after the colon, leading blanks skipped.
std::wstring_view SetLabelText(std::wstring_view cmd);

// The drive type DriveGet's List filter asks for (the system's DRIVE_ values), AnyDriveType
// for an empty filter, or UnknownFilter for a word that is not a type.
constexpr int AnyDriveType = -1;
constexpr int UnknownFilter = -2;
int ParseDriveTypeFilter(std::wstring_view word);
// The name DriveGet's Type gives a system drive type, or nullptr for the no-root-directory type.
const wchar_t* DriveTypeName(unsigned type);

// A drive's root: the text cut to 259 characters, with a backslash added when it has none
// (C: becomes C:\); an empty text stays empty.
std::wstring DriveRoot(std::wstring_view drive);
// The path DriveSpaceFree and DriveGet's Capacity measure: cut to 260 characters, with a
// trailing backslash. False when the path is empty or the backslash would not fit.
bool MeasuredPath(std::wstring_view path, std::wstring& root);
// The word DriveGet's Status gives for the system error code of a failed free-space query.
const wchar_t* DriveStatusWord(unsigned long errorCode);

// ---- Sound ----

// The mixer-line component type and which line of that type (1 the first). Type 0 is no
// valid component.
struct MixerComponent {
    uint32_t Type = 0;
    int Instance = 1;
};
MixerComponent ParseComponentType(std::wstring_view text);

// The mixer-control type, or InvalidControl; switches are the on/off kinds, every other
// control a fader.
constexpr int64_t InvalidControl = -1;
struct MixerControlType {
    int64_t Type = InvalidControl;
    bool IsSwitch = false;
};
MixerControlType ParseControlType(std::wstring_view text);

// A SoundSet or SoundSetWaveVolume setting, clamped to -100..100. Relative when the
// expanded text begins with "-" or "+", or when the argument as written begins with "+"
// (an expression such as +x keeps its relative meaning after evaluation).
struct SoundSetting {
    double Value = 0;
    bool Relative = false;
};
SoundSetting ParseSoundSetting(std::wstring_view expanded, std::wstring_view asWritten);

// The value SoundSet writes to a control with the range minimum..maximum whose value is
// `current` (read only for a relative setting).
uint32_t NewMixerValue(const SoundSetting& setting, bool isSwitch, uint32_t current, uint32_t minimum, uint32_t maximum);
// A fader's value as a percentage of its range.
double MixerPercent(uint32_t value, uint32_t minimum, uint32_t maximum);
// The wave volume (left channel in the low 16 bits, right in the high 16) after the setting.
uint32_t NewWaveVolume(const SoundSetting& setting, uint32_t current);

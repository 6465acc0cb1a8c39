/*
 * Turns words from the system, drive and sound commands into enum values and numeric codes, and
 * works out the levels that sound settings produce. Most parsers search a constant word table
 * through one template that leaves its output alone on a miss, so the failure value is set around
 * that search. Sound settings take two steps: the text becomes a clamped value with a relative
 * flag, and the level functions then combine it with the current level and range. The functions
 * share only constant tables, so they need no order of calls beyond that.
 */
#include "commands/system_words.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "exec/option_words.h"
#include "values/number_text.h"

namespace {

template <typename Value>
struct WordRow {
    const wchar_t* Word;
    Value Meaning;
};

// Rows are tried in order and the first match wins. On a miss, meaning is left unwritten, so a
// caller can preset its failure value and ignore the result.
template <typename Value, size_t N>
bool FindWord(const WordRow<Value> (&rows)[N], std::wstring_view word, Value& meaning) {
    for (const WordRow<Value>& row : rows)
        if (WordEquals(word, row.Word)) {
            meaning = row.Meaning;
            return true;
        }
    return false;
}

constexpr WordRow<SysGetKind> SysGetWords[] = {
    {L"MonitorCount", SysGetKind::MonitorCount},
    {L"MonitorPrimary", SysGetKind::MonitorPrimary},
    {L"Monitor", SysGetKind::Monitor},
    {L"MonitorWorkArea", SysGetKind::MonitorWorkArea},
    {L"MonitorName", SysGetKind::MonitorName},
};

constexpr WordRow<DriveSubCommand> DriveWords[] = {
    {L"Eject", DriveSubCommand::Eject},
    {L"Lock", DriveSubCommand::Lock},
    {L"Unlock", DriveSubCommand::Unlock},
    {L"Label", DriveSubCommand::Label},
};

// FS and Cap are short forms that share a meaning with FileSystem and Capacity. SetLabel has no
// row because its label follows in the same word; ParseDriveGetCmd tests for it by prefix.
constexpr WordRow<DriveGetCmd> DriveGetWords[] = {
    {L"List", DriveGetCmd::List},         {L"FileSystem", DriveGetCmd::FileSystem},
    {L"FS", DriveGetCmd::FileSystem},     {L"Label", DriveGetCmd::Label},
    {L"Serial", DriveGetCmd::Serial},     {L"Type", DriveGetCmd::Type},
    {L"Status", DriveGetCmd::Status},     {L"StatusCD", DriveGetCmd::StatusCD},
    {L"Capacity", DriveGetCmd::Capacity}, {L"Cap", DriveGetCmd::Capacity},
};

// The system's drive types: 0 unknown, 1 no root directory, 2 removable, 3 fixed, 4 remote,
// 5 CD-ROM, 6 RAM disk.
constexpr WordRow<int> DriveTypeFilters[] = {
    {L"CDRom", 5}, {L"Removable", 2}, {L"Fixed", 3}, {L"Network", 4}, {L"Ramdisk", 6}, {L"Unknown", 0},
};

// Indexed by the drive type number, so the order is fixed. Slot 1 is null, and DriveTypeName
// passes that null on to its caller.
constexpr const wchar_t* DriveTypeNames[] = {L"Unknown", nullptr, L"Removable", L"Fixed", L"Network", L"CDROM", L"RAMDisk"};

constexpr WordRow<uint32_t> ComponentWords[] = {
    {L"Master", 4},      {L"Speakers", 4},      {L"Headphones", 5}, {L"N/A", 0x1000},  {L"Digital", 0x1001},
    {L"Line", 0x1002},   {L"Microphone", 0x1003}, {L"Synth", 0x1004}, {L"CD", 0x1005},   {L"Telephone", 0x1006},
    {L"PCSpeaker", 0x1007}, {L"Wave", 0x1008},  {L"Aux", 0x1009},   {L"Analog", 0x100A},
};

constexpr uint32_t VolumeControl = 0x50030001;

constexpr WordRow<uint32_t> ControlWords[] = {
    {L"Vol", VolumeControl}, {L"Volume", VolumeControl}, {L"OnOff", 0x20010001}, {L"Mute", 0x20010002},
    {L"Mono", 0x20010003},   {L"Loudness", 0x20010004},  {L"StereoEnh", 0x20010005}, {L"BassBoost", 0x20012277},
    {L"Pan", 0x40020001},    {L"QSoundPan", 0x40020002}, {L"Bass", 0x50030002}, {L"Treble", 0x50030003},
    {L"Equalizer", 0x50030004},
};

// An on/off control added to ControlWords must be listed here too, or NewMixerValue will be told
// to treat it as a fader.
constexpr uint32_t SwitchControls[] = {0x20010001, 0x20010002, 0x20010003, 0x20010004, 0x20010005, 0x20012277};

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

int64_t Clamp(int64_t value, int64_t low, int64_t high) { return value < low ? low : value > high ? high : value; }

}  // namespace

SysGetKind ParseSysGetKind(std::wstring_view word) {
    if (ClassifyNumber(word, false, false, false, false) == NumberInteger) return SysGetKind::Metric;
    SysGetKind kind = SysGetKind::Invalid;
    FindWord(SysGetWords, word, kind);
    return kind;
}

DriveSubCommand ParseDriveSubCommand(std::wstring_view word) {
    DriveSubCommand sub = DriveSubCommand::Invalid;
    FindWord(DriveWords, word, sub);
    return sub;
}

DriveGetCmd ParseDriveGetCmd(std::wstring_view word) {
    // Tested before the table because text follows the colon: SetLabel:Data gives SetLabel here,
    // and SetLabelText takes Data from the same word.
    if (WordStartsWith(word, L"SetLabel:")) return DriveGetCmd::SetLabel;
    DriveGetCmd cmd = DriveGetCmd::Invalid;
    FindWord(DriveGetWords, word, cmd);
    return cmd;
}

std::wstring_view SetLabelText(std::wstring_view cmd) {
    // The min keeps substr from throwing when cmd is shorter than the nine-character prefix; the
    // label is then empty.
    std::wstring_view label = cmd.substr(std::min(cmd.size(), std::wstring_view(L"SetLabel:").size()));
    while (!label.empty() && IsBlank(label.front())) label.remove_prefix(1);
    return label;
}

int ParseDriveTypeFilter(std::wstring_view word) {
    if (word.empty()) return AnyDriveType;
    int type = UnknownFilter;
    // Failure needs its own negative value, since 0 is a real result here: the word Unknown.
    FindWord(DriveTypeFilters, word, type);
    return type;
}

const wchar_t* DriveTypeName(unsigned type) {
    return type < std::size(DriveTypeNames) ? DriveTypeNames[type] : DriveTypeNames[0];
}

std::wstring DriveRoot(std::wstring_view drive) {
    // Cutting at 259 leaves room for the backslash, so a root is at most 260 characters long.
    std::wstring root(drive.substr(0, 259));
    if (!root.empty() && root.back() != L'\\') root += L'\\';
    return root;
}

bool MeasuredPath(std::wstring_view path, std::wstring& root) {
    if (path.empty()) return false;
    root.assign(path.substr(0, 260));
    if (root.back() != L'\\') {
        // A path that fills all 260 characters passes only if it already ends in a backslash. On
        // this failure root has been overwritten with the cut path, while an empty path leaves it
        // untouched.
        if (root.size() >= 260) return false;
        root += L'\\';
    }
    return true;
}

const wchar_t* DriveStatusWord(unsigned long errorCode) {
    switch (errorCode) {
    case 3: return L"Invalid";    // the path was not found
    case 19: return L"ReadOnly";  // write-protected
    case 21: return L"NotReady";
    default: return L"Unknown";
    }
}

MixerComponent ParseComponentType(std::wstring_view text) {
    MixerComponent component;
    if (text.empty()) {
        component.Type = 4;  // the speakers
        return component;
    }
    const size_t colon = text.find(L':');
    // Without a colon, find gives npos and substr takes the whole text. Microphone:2 gives type
    // 0x1003 and instance 2.
    if (!FindWord(ComponentWords, text.substr(0, colon), component.Type)) component.Type = 0;
    if (colon != std::wstring_view::npos) {
        const int64_t instance = TextToInteger(text.substr(colon + 1));
        // An instance of zero, a negative one or one too large for an int falls back to the first
        // line.
        component.Instance = instance > 0 && instance <= INT32_MAX ? int(instance) : 1;
    }
    return component;
}

MixerControlType ParseControlType(std::wstring_view text) {
    MixerControlType control;
    if (text.empty()) {
        control.Type = VolumeControl;
        return control;
    }
    uint32_t type = 0;
    if (ClassifyNumber(text, false, false, true, false) != NotNumeric) {
        // The unsigned 32-bit cast means that a number can never come out equal to the negative
        // InvalidControl.
        type = uint32_t(TextToInteger(text));
    } else if (!FindWord(ControlWords, text, type)) {
        return control;
    }
    control.Type = type;
    // The code is tested and not the word, so a switch given by number is recognised as well.
    for (uint32_t switchType : SwitchControls)
        if (type == switchType) control.IsSwitch = true;
    return control;
}

SoundSetting ParseSoundSetting(std::wstring_view expanded, std::wstring_view asWritten) {
    SoundSetting setting;
    const double value = IsHexNumber(expanded) ? double(TextToInteger(expanded)) : TextToFloat(expanded);
    setting.Value = value < -100 ? -100 : value > 100 ? 100 : value;
    // The sign stays in the value, so -10 is a relative step downwards and not an absolute level.
    // With +x and x holding 5, the expanded text is a bare 5 and only the written form shows the
    // plus.
    setting.Relative = (!expanded.empty() && (expanded[0] == L'-' || expanded[0] == L'+')) ||
                       (!asWritten.empty() && asWritten[0] == L'+');
    return setting;
}

uint32_t NewMixerValue(const SoundSetting& setting, bool isSwitch, uint32_t current, uint32_t minimum, uint32_t maximum) {
    if (isSwitch) {
        // The size and sign of the value play no part in a toggle: with a range of 0 to 1, current
        // 0 gives 1 and current 1 gives 0.
        if (setting.Relative) return minimum >= current ? maximum : minimum;  // a toggle
        return setting.Value > 0 ? maximum : minimum;
    }
    const int64_t range = int64_t(maximum) - int64_t(minimum);
    // Rounds toward zero: 50 on a range of 0 to 65535 is 32767.5 and becomes 32767. The signed
    // 64-bit sum can go below zero or past 32 bits without wrapping before Clamp pulls it back.
    const int64_t step = int64_t(std::trunc(setting.Value / 100 * double(range)));
    // Measured from the minimum, as SoundGet reports it, so that a value set is read back.
    const int64_t base = setting.Relative ? int64_t(current) : int64_t(minimum);
    return uint32_t(Clamp(base + step, minimum, maximum));
}

double MixerPercent(uint32_t value, uint32_t minimum, uint32_t maximum) {
    // An empty range would divide by zero below.
    if (maximum == minimum) return 0;
    return (double(value) - double(minimum)) * 100 / (double(maximum) - double(minimum));
}

// Each channel is stepped and clamped separately, so a relative change keeps their difference
// until one reaches a limit. For +25 the step is 16383: 0x80004000 becomes 0xBFFF7FFF. An absolute
// setting gives both channels the same level.
uint32_t NewWaveVolume(const SoundSetting& setting, uint32_t current) {
    const int64_t step = int64_t(std::trunc(setting.Value / 100 * 65535));
    const int64_t left = Clamp((setting.Relative ? int64_t(current & 0xFFFF) : 0) + step, 0, 65535);
    const int64_t right = Clamp((setting.Relative ? int64_t(current >> 16) : 0) + step, 0, 65535);
    return uint32_t(left) | (uint32_t(right) << 16);
}

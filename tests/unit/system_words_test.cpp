// The words and arithmetic of SysGet, Drive, DriveGet and the sound commands: which
// sub-command a word names, drive roots and measured paths, the mixer's component and
// control types, and the values SoundSet and SoundSetWaveVolume write.
#include "commands/system_words.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the parsers and the arithmetic behind system commands by feeding in literal words and
// numbers and comparing what comes back. Nothing is shared between the tests and no drive, monitor
// or mixer is touched, so they can run in any order. Word tables mix upper and lower case and end
// in near misses, which fixes where a parser must refuse. The later sound tests build settings by
// hand and pass them to the value functions, so parsing and arithmetic fail separately.
struct KindCase {
    const wchar_t* Word;
    SysGetKind Kind;
};

TEST(SysGetWords, MetricNumbersAndMonitorWords) {
    // A metric number may be hexadecimal and may have blanks around it, but a sign, a fraction or
    // trailing letters make it Invalid. Words must match whole: "Monitors" does not pass as
    // "Monitor".
    const KindCase cases[] = {
        {L"0", SysGetKind::Metric},          {L"80", SysGetKind::Metric},
        {L"0x10", SysGetKind::Metric},       {L" 5 ", SysGetKind::Metric},
        {L"-1", SysGetKind::Invalid},        {L"1.5", SysGetKind::Invalid},
        {L"5x", SysGetKind::Invalid},        {L"", SysGetKind::Invalid},
        {L"monitorcount", SysGetKind::MonitorCount}, {L"MonitorPrimary", SysGetKind::MonitorPrimary},
        {L"MONITOR", SysGetKind::Monitor},   {L"MonitorWorkArea", SysGetKind::MonitorWorkArea},
        {L"MonitorName", SysGetKind::MonitorName}, {L"Monitors", SysGetKind::Invalid},
    };
    for (const KindCase& c : cases) EXPECT_EQ(ParseSysGetKind(c.Word), c.Kind) << "word: " << std::wstring(c.Word).c_str();
}

TEST(DriveWords, SubCommandsAndDriveGetCommands) {
    EXPECT_EQ(ParseDriveSubCommand(L"eject"), DriveSubCommand::Eject);
    EXPECT_EQ(ParseDriveSubCommand(L"LOCK"), DriveSubCommand::Lock);
    EXPECT_EQ(ParseDriveSubCommand(L"Unlock"), DriveSubCommand::Unlock);
    EXPECT_EQ(ParseDriveSubCommand(L"Label"), DriveSubCommand::Label);
    EXPECT_EQ(ParseDriveSubCommand(L""), DriveSubCommand::Invalid);
    EXPECT_EQ(ParseDriveSubCommand(L"Retract"), DriveSubCommand::Invalid);

    EXPECT_EQ(ParseDriveGetCmd(L"list"), DriveGetCmd::List);
    EXPECT_EQ(ParseDriveGetCmd(L"FS"), DriveGetCmd::FileSystem);
    EXPECT_EQ(ParseDriveGetCmd(L"FileSystem"), DriveGetCmd::FileSystem);
    EXPECT_EQ(ParseDriveGetCmd(L"Cap"), DriveGetCmd::Capacity);
    EXPECT_EQ(ParseDriveGetCmd(L"capacity"), DriveGetCmd::Capacity);
    EXPECT_EQ(ParseDriveGetCmd(L"StatusCD"), DriveGetCmd::StatusCD);
    // SetLabel is recognised by its colon, with the new label following in the same string; the
    // bare word on the next line is Invalid.
    EXPECT_EQ(ParseDriveGetCmd(L"setlabel:x"), DriveGetCmd::SetLabel);
    EXPECT_EQ(ParseDriveGetCmd(L"SetLabel"), DriveGetCmd::Invalid);
    EXPECT_EQ(ParseDriveGetCmd(L""), DriveGetCmd::Invalid);
    // Blanks and tabs right after the colon are skipped, while the blank inside the label stays.
    EXPECT_EQ(SetLabelText(L"SetLabel: \t New name"), L"New name");
    EXPECT_EQ(SetLabelText(L"SetLabel:"), L"");
}

TEST(DriveWords, TypeFiltersAndNames) {
    // No filter, a filter of "Unknown" (0) and a word that names no type (UnknownFilter) are three
    // different answers, so 0 must not be used to mean "no filter".
    EXPECT_EQ(ParseDriveTypeFilter(L""), AnyDriveType);
    EXPECT_EQ(ParseDriveTypeFilter(L"cdrom"), 5);
    EXPECT_EQ(ParseDriveTypeFilter(L"Removable"), 2);
    EXPECT_EQ(ParseDriveTypeFilter(L"FIXED"), 3);
    EXPECT_EQ(ParseDriveTypeFilter(L"Network"), 4);
    EXPECT_EQ(ParseDriveTypeFilter(L"RamDisk"), 6);
    EXPECT_EQ(ParseDriveTypeFilter(L"Unknown"), 0);
    EXPECT_EQ(ParseDriveTypeFilter(L"Floppy"), UnknownFilter);
    EXPECT_STREQ(DriveTypeName(0), L"Unknown");
    // Type 1 has no name and gives a null pointer, unlike 99, which falls back to "Unknown"; a
    // caller has to test for null before using the text.
    EXPECT_EQ(DriveTypeName(1), nullptr);
    EXPECT_STREQ(DriveTypeName(3), L"Fixed");
    EXPECT_STREQ(DriveTypeName(5), L"CDROM");
    EXPECT_STREQ(DriveTypeName(6), L"RAMDisk");
    EXPECT_STREQ(DriveTypeName(99), L"Unknown");
    EXPECT_STREQ(DriveStatusWord(3), L"Invalid");
    EXPECT_STREQ(DriveStatusWord(19), L"ReadOnly");
    EXPECT_STREQ(DriveStatusWord(21), L"NotReady");
    EXPECT_STREQ(DriveStatusWord(5), L"Unknown");
}

TEST(DriveWords, RootsAndMeasuredPaths) {
    EXPECT_EQ(DriveRoot(L"C:"), L"C:\\");
    EXPECT_EQ(DriveRoot(L"C:\\"), L"C:\\");
    EXPECT_EQ(DriveRoot(L""), L"");
    // The root is held to 260 characters however long the input is.
    EXPECT_EQ(DriveRoot(std::wstring(300, L'a')).size(), 260u);

    std::wstring root;
    EXPECT_TRUE(MeasuredPath(L"C:", root));
    EXPECT_EQ(root, L"C:\\");
    EXPECT_FALSE(MeasuredPath(L"", root));
    // 259 characters plus the added backslash make exactly 260, the longest root accepted.
    EXPECT_TRUE(MeasuredPath(std::wstring(259, L'a'), root));
    EXPECT_EQ(root.size(), 260u);
    EXPECT_FALSE(MeasuredPath(std::wstring(260, L'a'), root));  // no room for the backslash
    // Also 260 characters, but the backslash is already there and nothing has to be added, so it
    // fits.
    EXPECT_TRUE(MeasuredPath(std::wstring(259, L'a') + L"\\", root));
    EXPECT_FALSE(MeasuredPath(std::wstring(270, L'a'), root));  // cut to 260, still no room
}

// The text before the colon picks the type and the number after it the instance, which is 1 when
// left out and is raised to 1 when lower, as "Wave:0" and "Wave:-2" show. The name is not trimmed
// before the colon: "Wave :2" gives type 0 but still instance 2. An unknown name is type 0,
// distinct from "N/A" at 0x1000.
TEST(SoundWords, ComponentTypesWithInstances) {
    struct Case {
        const wchar_t* Text;
        uint32_t Type;
        int Instance;
    } cases[] = {
        {L"", 4, 1},           {L"Master", 4, 1},        {L"speakers", 4, 1},   {L"Headphones", 5, 1},
        {L"N/A", 0x1000, 1},   {L"Digital", 0x1001, 1},  {L"LINE", 0x1002, 1},  {L"Microphone", 0x1003, 1},
        {L"Synth", 0x1004, 1}, {L"CD", 0x1005, 1},       {L"Telephone", 0x1006, 1}, {L"PCSpeaker", 0x1007, 1},
        {L"Wave", 0x1008, 1},  {L"Aux", 0x1009, 1},      {L"Analog", 0x100A, 1}, {L"Wave:2", 0x1008, 2},
        {L"Wave:0x3", 0x1008, 3}, {L"Wave:0", 0x1008, 1}, {L"Wave:-2", 0x1008, 1}, {L"Bogus", 0, 1},
        {L"Wave :2", 0, 2},
    };
    for (const Case& c : cases) {
        const MixerComponent component = ParseComponentType(c.Text);
        EXPECT_EQ(component.Type, c.Type) << std::wstring(c.Text).c_str();
        EXPECT_EQ(component.Instance, c.Instance) << std::wstring(c.Text).c_str();
    }
}

TEST(SoundWords, ControlTypesWordsAndNumbers) {
    struct Case {
        const wchar_t* Text;
        int64_t Type;
        bool IsSwitch;
    } cases[] = {
        {L"", 0x50030001, false},          {L"Vol", 0x50030001, false},      {L"volume", 0x50030001, false},
        {L"OnOff", 0x20010001, true},      {L"Mute", 0x20010002, true},      {L"Mono", 0x20010003, true},
        {L"Loudness", 0x20010004, true},   {L"StereoEnh", 0x20010005, true}, {L"BassBoost", 0x20012277, true},
        {L"Pan", 0x40020001, false},       {L"QSoundPan", 0x40020002, false}, {L"Bass", 0x50030002, false},
        {L"Treble", 0x50030003, false},    {L"Equalizer", 0x50030004, false}, {L"Bogus", InvalidControl, false},
        {L"0x20010002", 0x20010002, true}, {L"536936450", 0x20010002, true},  {L"0x50030001", 0x50030001, false},
        {L"12.7", 12, false},              {L"-5", InvalidControl, false},    {L"5x", InvalidControl, false},
    };
    for (const Case& c : cases) {
        const MixerControlType control = ParseControlType(c.Text);
        EXPECT_EQ(control.Type, c.Type) << std::wstring(c.Text).c_str();
        EXPECT_EQ(control.IsSwitch, c.IsSwitch) << std::wstring(c.Text).c_str();
    }
}

// The value comes from the expanded text, clamped to -100..100, but a sign in either text makes it
// relative. "10" written as "+x" is relative through the written plus, and "-10" written as "%x%"
// through the expanded minus.
TEST(SoundWords, SettingsAreClampedAndRelativeBySign) {
    struct Case {
        const wchar_t* Expanded;
        const wchar_t* Written;
        double Value;
        bool Relative;
    } cases[] = {
        {L"50", L"50", 50, false},     {L"150", L"150", 100, false}, {L"-150", L"-150", -100, true},
        {L"+10", L"+10", 10, true},    {L"10", L"+x", 10, true},     {L"-10", L"%x%", -10, true},
        {L"0x20", L"0x20", 32, false}, {L"12.5", L"12.5", 12.5, false}, {L"", L"", 0, false},
    };
    for (const Case& c : cases) {
        const SoundSetting setting = ParseSoundSetting(c.Expanded, c.Written);
        EXPECT_DOUBLE_EQ(setting.Value, c.Value) << std::wstring(c.Expanded).c_str();
        EXPECT_EQ(setting.Relative, c.Relative) << std::wstring(c.Expanded).c_str();
    }
}

// Fills a setting directly, without the clamping and sign rules of ParseSoundSetting.
SoundSetting Setting(double value, bool relative) {
    SoundSetting setting;
    setting.Value = value;
    setting.Relative = relative;
    return setting;
}

TEST(SoundWords, NewMixerValuesForFadersAndSwitches) {
    // A fader of 0..65535: absolute, relative, clamped at both ends.
    EXPECT_EQ(NewMixerValue(Setting(100, false), false, 0, 0, 65535), 65535u);
    // Half of 65535 is 32767.5, and the fraction is dropped.
    EXPECT_EQ(NewMixerValue(Setting(50, false), false, 0, 0, 65535), 32767u);
    // Ten percent of the range is 6553.5, so 30000 becomes 36553.
    EXPECT_EQ(NewMixerValue(Setting(10, true), false, 30000, 0, 65535), 36553u);
    EXPECT_EQ(NewMixerValue(Setting(10, true), false, 65000, 0, 65535), 65535u);
    // 1000 less 6553 would be negative; it must stop at 0 and not wrap round in the unsigned
    // result.
    EXPECT_EQ(NewMixerValue(Setting(-10, true), false, 1000, 0, 65535), 0u);
    // A range that does not start at 0: the setting is measured from its minimum, as
    // SoundGet's percentage is, so that 50 reads back as 50.
    EXPECT_EQ(NewMixerValue(Setting(50, false), false, 0, 100, 300), 200u);
    EXPECT_DOUBLE_EQ(MixerPercent(200, 100, 300), 50);
    // A range of no width gives 0 and must not divide by zero.
    EXPECT_DOUBLE_EQ(MixerPercent(7, 7, 7), 0);
    // Switches: on above 0, off otherwise; any relative setting toggles.
    EXPECT_EQ(NewMixerValue(Setting(1, false), true, 0, 0, 1), 1u);
    EXPECT_EQ(NewMixerValue(Setting(0, false), true, 1, 0, 1), 0u);
    EXPECT_EQ(NewMixerValue(Setting(1, true), true, 0, 0, 1), 1u);
    EXPECT_EQ(NewMixerValue(Setting(-1, true), true, 1, 0, 1), 0u);
    // A positive step turns a switch off when it is on, so neither the sign nor the size of the
    // step matters.
    EXPECT_EQ(NewMixerValue(Setting(1, true), true, 1, 0, 1), 0u);
}

// The two 16-bit halves of the word are the two channels. An absolute setting writes the same
// level to both and ignores the old word.
TEST(SoundWords, NewWaveVolumesMoveBothChannels) {
    EXPECT_EQ(NewWaveVolume(Setting(100, false), 0), 0xFFFFFFFFu);
    EXPECT_EQ(NewWaveVolume(Setting(50, false), 0x12345678), 0x7FFF7FFFu);
    EXPECT_EQ(NewWaveVolume(Setting(0, false), 0x12345678), 0u);
    // Relative: each channel moves by the step from its own value, clamped to 0..65535.
    EXPECT_EQ(NewWaveVolume(Setting(10, true), 0x0000FFF0), 0x1999FFFFu);
    EXPECT_EQ(NewWaveVolume(Setting(-10, true), 0x10000100), 0u);
    // The step is cut to 6553 before it is subtracted: 65535 - 6553 is 58982 (0xE666) and 32768 -
    // 6553 is 26215 (0x6667). Cutting 58981.5 afterwards would give 0xE665 instead.
    EXPECT_EQ(NewWaveVolume(Setting(-10, true), 0xFFFF8000), 0xE6666667u);
}

}  // namespace

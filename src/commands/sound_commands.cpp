// SoundGet and SoundSet over the audio mixer, the wave-output volume, SoundBeep and
// SoundPlay. Failures show no message: the mixer commands put a sentence saying what was
// missing into ErrorLevel, the others "1".
#include "commands/command_routines.h"

#include <windows.h>
#include <mmsystem.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

#include "base/messages.h"
#include "commands/system_words.h"
#include "core/exit.h"
#include "events/wait_condition.h"
#include "exec/option_words.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/number_text.h"
#include "values/script_var.h"

namespace {

// The view pairs ArgText with ArgLength and owns nothing, so it is good only while the argument's
// text stays in place.
std::wstring_view Arg(const ScriptLine* line, int index) { return {ArgText(index), ArgLength(line, index)}; }

// Device numbers count from 1 in scripts and from 0 in the system; empty is the first.
UINT DeviceIndex(const ScriptLine* line, int index) {
    if (ArgLength(line, index) == 0) return 0;
    // A script's 3 becomes index 2. Zero and negative numbers fall back to index 0, and a number
    // past INT32_MAX is capped before the cast so that it cannot wrap round to a low device.
    const int64_t number = ArgToInteger(line, index) - 1;
    return number < 0 ? 0 : UINT(number > INT32_MAX ? INT32_MAX : number);
}

// Reads the text stored in the line itself rather than what ArgText gives; ParseSoundSetting takes
// both. An index past ArgCount or a null Text yields an empty view.
std::wstring_view WrittenArg(const ScriptLine* line, int index) {
    if (index >= line->ArgCount || !line->Args[index].Text) return {};
    return {line->Args[index].Text, line->Args[index].Length};
}

// Owns the mixer handle, so each early return in UseMixerControl closes it through the destructor.
// A null handle means nothing was opened and nothing is closed.
struct OpenMixer {
    HMIXER Handle = nullptr;
    ~OpenMixer() {
        if (Handle) mixerClose(Handle);
    }
    // The mixer functions take a handle in an HMIXEROBJ parameter; the calls that use this must
    // also pass MIXER_OBJECTF_HMIXER, or the value would be read as another kind of identifier.
    HMIXEROBJ Object() const { return reinterpret_cast<HMIXEROBJ>(Handle); }
};

// The n-th source line of the component type over all destinations, in order; destination
// lines themselves are not counted.
bool FindSourceLine(const OpenMixer& mixer, DWORD destinations, const MixerComponent& component, MIXERLINEW& found) {
    // The count runs on across destinations. With Instance 3, two matches under destination 0 and
    // one under destination 1 make the latter the result.
    int seen = 0;
    for (DWORD d = 0; d < destinations; ++d) {
        MIXERLINEW destination{};
        destination.cbStruct = sizeof(destination);
        destination.dwDestination = d;
        if (mixerGetLineInfoW(mixer.Object(), &destination, MIXER_GETLINEINFOF_DESTINATION | MIXER_OBJECTF_HMIXER) !=
            MMSYSERR_NOERROR)
            continue;
        // A destination or source that cannot be queried is skipped without counting, so one bad
        // line does not end the search.
        for (DWORD s = 0; s < destination.cConnections; ++s) {
            MIXERLINEW source{};
            source.cbStruct = sizeof(source);
            source.dwDestination = d;
            source.dwSource = s;
            if (mixerGetLineInfoW(mixer.Object(), &source, MIXER_GETLINEINFOF_SOURCE | MIXER_OBJECTF_HMIXER) !=
                MMSYSERR_NOERROR)
                continue;
            // The type test comes first, so seen grows on matching lines alone.
            if (source.dwComponentType == component.Type && ++seen == component.Instance) {
                found = source;
                return true;
            }
        }
    }
    return false;
}

// Tells UseMixerControl whether to report the current value or to write a new one; the lookup
// before that point is the same for both.
enum class MixerAccess : bool { Get, Set };

// Finds the control the arguments name and reads or changes it. Returns the ErrorLevel
// sentence of the step that failed, or nullptr.
const wchar_t* UseMixerControl(ScriptLine* line, MixerAccess access, const SoundSetting& setting, int firstArg,
                               double& percent, bool& isSwitch, bool& switchOn) {
    // The component, the control type and the device are three arguments in a row from firstArg.
    // Both callers pass 1, since argument 0 is the output variable or the new setting.
    const MixerComponent component = ParseComponentType(Arg(line, firstArg));
    const MixerControlType controlType = ParseControlType(Arg(line, firstArg + 1));
    if (component.Type == 0 || controlType.Type == InvalidControl) return MessageText(Msg::MixerInvalidType);
    const UINT device = DeviceIndex(line, firstArg + 2);
    OpenMixer mixer;
    if (mixerOpen(&mixer.Handle, device, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
        // Cleared so that the destructor does not close a handle that was not opened.
        mixer.Handle = nullptr;
        return MessageText(Msg::MixerCannotOpen);
    }
    MIXERCAPSW caps{};
    // If the capabilities cannot be read, one destination is assumed and the search below still
    // has something to look through.
    const DWORD destinations =
        mixerGetDevCapsW(UINT_PTR(device), &caps, sizeof(caps)) == MMSYSERR_NOERROR ? caps.cDestinations : 1;

    MIXERLINEW mixerLine{};
    mixerLine.cbStruct = sizeof(mixerLine);
    // The first instance is asked for directly by component type. Higher instances have no such
    // query and are counted out by FindSourceLine, which looks at source lines alone.
    if (component.Instance == 1) {
        mixerLine.dwComponentType = component.Type;
        if (mixerGetLineInfoW(mixer.Object(), &mixerLine, MIXER_GETLINEINFOF_COMPONENTTYPE | MIXER_OBJECTF_HMIXER) !=
            MMSYSERR_NOERROR)
            return MessageText(Msg::MixerNoSuchComponent);
    } else if (destinations < 1 || !FindSourceLine(mixer, destinations, component, mixerLine)) {
        return MessageText(Msg::MixerTooFewComponents);
    }

    MIXERCONTROLW control{};
    control.cbStruct = sizeof(control);
    MIXERLINECONTROLSW controls{};
    controls.cbStruct = sizeof(controls);
    controls.dwLineID = mixerLine.dwLineID;
    controls.dwControlType = DWORD(controlType.Type);
    // Room for exactly one control: ONEBYTYPE fills the single structure behind pamxctrl, whose
    // size must be in cbmxctrl.
    controls.cControls = 1;
    controls.cbmxctrl = sizeof(control);
    controls.pamxctrl = &control;
    if (mixerGetLineControlsW(mixer.Object(), &controls, MIXER_GETLINECONTROLSF_ONEBYTYPE | MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR)
        return MessageText(Msg::MixerNoSuchControl);

    // One channel, one unsigned value: all channels move together.
    MIXERCONTROLDETAILS_UNSIGNED value{};
    // details points at value, so the same pair of structures receives the current setting and
    // later carries the new one.
    MIXERCONTROLDETAILS details{};
    details.cbStruct = sizeof(details);
    details.dwControlID = control.dwControlID;
    details.cChannels = 1;
    details.cbDetails = sizeof(value);
    details.paDetails = &value;
    // An absolute Set skips the read, and value stays 0 when it reaches NewMixerValue. A relative
    // change needs the present value to start from, so there a failed read ends the command.
    const bool needCurrent = access == MixerAccess::Get || setting.Relative;
    if (needCurrent && mixerGetControlDetailsW(mixer.Object(), &details, MIXER_GETCONTROLDETAILSF_VALUE |
                                                                            MIXER_OBJECTF_HMIXER) != MMSYSERR_NOERROR)
        return MessageText(Msg::MixerCannotGetSetting);
    const DWORD minimum = control.Bounds.dwMinimum, maximum = control.Bounds.dwMaximum;
    isSwitch = controlType.IsSwitch;
    // percent and switchOn are filled on this path alone; after a Set they keep what the caller
    // put in.
    if (access == MixerAccess::Get) {
        switchOn = value.dwValue != 0;
        percent = MixerPercent(value.dwValue, minimum, maximum);
        return nullptr;
    }
    value.dwValue = NewMixerValue(setting, controlType.IsSwitch, value.dwValue, minimum, maximum);
    if (mixerSetControlDetails(mixer.Object(), &details, MIXER_SETCONTROLDETAILSF_VALUE | MIXER_OBJECTF_HMIXER) !=
        MMSYSERR_NOERROR)
        return MessageText(Msg::MixerCannotChangeSetting);
    return nullptr;
}

// The status, close and play commands spell this alias out in their own strings, so a change here
// must be made there too.
constexpr const wchar_t PlayAlias[] = L"ZRB_PlayMe";

// The mode of the sound file open under the alias ("playing", "stopped"...), or empty when none is.
std::wstring PlayMode() {
    // A failed status command counts as no open sound: the buffer is emptied again, and callers
    // test for an empty mode.
    wchar_t answer[520];
    answer[0] = 0;
    if (mciSendStringW(L"status ZRB_PlayMe mode", answer, 520, nullptr) != 0) answer[0] = 0;
    return answer;
}

void ClosePlayAlias() { mciSendStringW(L"close ZRB_PlayMe", nullptr, 0, nullptr); }

}  // namespace

// The output variable is assigned once before the mixer is touched, so a failure returns without
// writing a reading to it. The mixer is queried even without an output variable, because
// ErrorLevel still reports the outcome.
ExecResult SoundGetCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (out) ZRB_TRY(out->AssignText());
    double percent = 0;
    bool isSwitch = false, switchOn = false;
    if (const wchar_t* failure = UseMixerControl(line, MixerAccess::Get, {}, 1, percent, isSwitch, switchOn)) {
        AssignErrorLevelText(failure);
        return ExecResult::Ok;
    }
    SetErrorLevel(false);
    if (!out) return ExecResult::Ok;
    return isSwitch ? out->AssignText(switchOn ? L"On" : L"Off") : out->AssignFloat(percent);
}

// A mixer failure goes into ErrorLevel as a sentence and the command still returns Ok, so the
// script carries on.
ExecResult SoundSetCommand(ScriptLine* line) {
    const SoundSetting setting = ParseSoundSetting(Arg(line, 0), WrittenArg(line, 0));
    double percent = 0;
    bool isSwitch = false, switchOn = false;
    const wchar_t* failure = UseMixerControl(line, MixerAccess::Set, setting, 1, percent, isSwitch, switchOn);
    if (failure) AssignErrorLevelText(failure);
    else SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult SoundGetWaveVolumeCommand(ScriptLine* line) {
    ScriptVar* out = ArgVariable(0);
    if (out) ZRB_TRY(out->AssignText());
    DWORD volume = 0;
    // waveOutGetVolume accepts a device number in place of an open handle, hence the cast and no
    // open or close.
    if (waveOutGetVolume(reinterpret_cast<HWAVEOUT>(UINT_PTR(DeviceIndex(line, 1))), &volume) != MMSYSERR_NOERROR) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    SetErrorLevel(false);
    // The low word is the left channel, and it alone is reported. 0xFFFF gives 100, and 0x4000
    // gives 16384 * 100 / 65535, about 25.
    return out ? out->AssignFloat(double(volume & 0xFFFF) * 100 / 65535) : ExecResult::Ok;
}

ExecResult SoundSetWaveVolumeCommand(ScriptLine* line) {
    const SoundSetting setting = ParseSoundSetting(Arg(line, 0), WrittenArg(line, 0));
    const HWAVEOUT device = reinterpret_cast<HWAVEOUT>(UINT_PTR(DeviceIndex(line, 1)));
    DWORD current = 0;
    // Only a relative setting depends on the present volume; otherwise current stays 0 and the
    // device is not read first.
    if (setting.Relative && waveOutGetVolume(device, &current) != MMSYSERR_NOERROR) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    SetErrorLevel(waveOutSetVolume(device, NewWaveVolume(setting, current)) != MMSYSERR_NOERROR);
    return ExecResult::Ok;
}

// Empty arguments take 523 hertz and 150 milliseconds. Beep returns when the tone has ended, so
// the command lasts as long as the sound, and its result is not put into ErrorLevel.
ExecResult SoundBeepCommand(ScriptLine* line) {
    const DWORD frequency = ArgLength(line, 0) ? DWORD(ArgToInteger(line, 0)) : 523;
    const DWORD duration = ArgLength(line, 1) ? DWORD(ArgToInteger(line, 1)) : 150;
    Beep(frequency, duration);
    return ExecResult::Ok;
}

ExecResult SoundPlayCommand(ScriptLine* line) {
    std::wstring_view name = Arg(line, 0);
    while (!name.empty() && (name.front() == L' ' || name.front() == L'\t')) name.remove_prefix(1);
    // "*16" calls MessageBeep(16), and "*-1" becomes 0xFFFFFFFF, the plain beep. This path returns
    // before the alias is looked at, so a sound file already playing goes on.
    if (!name.empty() && name.front() == L'*') {
        SetErrorLevel(!MessageBeep(UINT(TextToInteger(name.substr(1)))));
        return ExecResult::Ok;
    }
    // One alias serves every sound file: a sound still open is closed first.
    if (!PlayMode().empty()) ClosePlayAlias();
    // The quotes keep a path with spaces together as one word of the MCI command.
    const std::wstring open = L"open \"" + std::wstring(Arg(line, 0)) + L"\" alias " + PlayAlias;
    if (mciSendStringW(open.c_str(), nullptr, 0, nullptr) != 0) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    // Runs once the alias is open and before playing is tried.
    NoteSoundPlayUsed();
    if (mciSendStringW(L"play ZRB_PlayMe", nullptr, 0, nullptr) != 0) {
        SetErrorLevel(true);
        return ExecResult::Ok;
    }
    // Set before any waiting, so ErrorLevel tells whether playback started, not how the wait
    // ended.
    SetErrorLevel(false);
    const std::wstring_view wait = Arg(line, 1);
    if (wait != L"1" && !WordEquals(wait, L"wait")) return ExecResult::Ok;
    (void)WaitForCondition(
        [] {
            // The mode is asked afresh at each check. Any mode but "stopped", such as "paused",
            // keeps the wait going; on "stopped" the alias is closed here, whereas without the
            // wait option it stays open until a later SoundPlay closes it.
            const std::wstring mode = PlayMode();
            if (mode.empty()) return true;  // nothing open any more (another thread closed it)
            if (mode != L"stopped") return false;
            ClosePlayAlias();
            return true;
        },
        -1, line);
    return ExecResult::Ok;
}

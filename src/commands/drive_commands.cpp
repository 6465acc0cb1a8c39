// DriveSpaceFree, Drive and DriveGet: measuring, listing, labelling, locking and ejecting
// drives. Failures show no message: ErrorLevel tells, and the output is emptied.
#include "commands/command_routines.h"

#include <windows.h>
#include <winioctl.h>
#include <mmsystem.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <string_view>

#include "commands/system_words.h"
#include "exec/prepare_args.h"
#include "loader/script_line.h"
#include "values/error_level.h"
#include "values/script_var.h"

namespace {

std::wstring_view Arg(const ScriptLine* line, int index) { return {ArgText(index), ArgLength(line, index)}; }

// An empty or unready drive must give an error code, not the system's "insert a disk"
// dialog: each drive command turns the mode on before it touches a drive. It stays on
// afterwards, so that other commands reading files benefit from it too.
void FailCriticalErrors() {
    const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
    SetErrorMode(previous | SEM_FAILCRITICALERRORS);
}

using DiskFreeSpaceExFn = BOOL(WINAPI*)(LPCWSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

DiskFreeSpaceExFn DiskFreeSpaceEx() {
    static const DiskFreeSpaceExFn function = [] {
        HMODULE kernel = GetModuleHandleW(L"kernel32");
        return kernel ? reinterpret_cast<DiskFreeSpaceExFn>(
                            reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExW")))
                      : nullptr;
    }();
    return function;
}

enum class Measure : bool { FreeSpace, Capacity };

// The free space available to this process or the volume's size, in whole megabytes.
ExecResult MeasureDrive(ScriptVar* out, std::wstring_view path, Measure what) {
    SetErrorLevel(true);
    if (out) ZRB_TRY(out->AssignText());
    std::wstring root;
    if (!MeasuredPath(path, root)) return ExecResult::Ok;
    uint64_t bytes = 0;
    if (const DiskFreeSpaceExFn freeSpaceEx = DiskFreeSpaceEx()) {
        ULARGE_INTEGER available{}, total{}, totalFree{};
        if (!freeSpaceEx(root.c_str(), &available, &total, &totalFree)) return ExecResult::Ok;
        bytes = what == Measure::FreeSpace ? available.QuadPart : total.QuadPart;
    } else {
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
            return ExecResult::Ok;
        // In 64 bits: a volume of more than 4 GB overflows the product in 32.
        bytes = uint64_t(what == Measure::FreeSpace ? freeClusters : totalClusters) * sectorsPerCluster * bytesPerSector;
    }
    if (out) ZRB_TRY(out->AssignInteger(int64_t(bytes / 1048576)));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

bool SendMci(const std::wstring& command, wchar_t* answer = nullptr, UINT answerSize = 0) {
    if (answer && answerSize) answer[0] = 0;
    return mciSendStringW(command.c_str(), answer, answerSize, nullptr) == 0;
}

// The CD door: 1 closes the tray, any other value opens it. A named drive is opened as a
// shareable CD audio device under its own alias for the one command.
bool SetCdDoor(std::wstring_view drive, std::wstring_view value) {
    const wchar_t* state = TextToInteger(value) == 1 ? L"closed" : L"open";
    if (drive.empty()) return SendMci(std::wstring(L"set cdaudio door ") + state + L" wait");
    if (!SendMci(L"open " + std::wstring(drive) + L" type cdaudio alias cd wait shareable")) return false;
    const bool done = SendMci(std::wstring(L"set cd door ") + state + L" wait");
    SendMci(L"close cd wait");
    return done;
}

// Lock and Unlock: the storage driver's media-removal control on the drive's device.
bool PreventRemoval(std::wstring_view drive, bool prevent) {
    const wchar_t device[] = {L'\\', L'\\', L'.', L'\\', drive.empty() ? L'\0' : drive[0], L':', L'\0'};
    if (drive.empty()) return false;
    HANDLE handle = CreateFileW(device, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    PREVENT_MEDIA_REMOVAL control{};
    control.PreventMediaRemoval = prevent ? TRUE : FALSE;
    DWORD returned = 0;
    const BOOL done = DeviceIoControl(handle, IOCTL_STORAGE_MEDIA_REMOVAL, &control, sizeof(control), nullptr, 0,
                                      &returned, nullptr);
    CloseHandle(handle);
    return done != FALSE;
}

bool SetLabel(std::wstring_view drive, std::wstring_view label) {
    const std::wstring root = DriveRoot(drive);
    // An empty name removes the label. It is passed as an empty text, never as no text:
    // some implementations of the call read the name without testing for none.
    const std::wstring name(label);
    return SetVolumeLabelW(root.c_str(), name.c_str()) != FALSE;
}

ExecResult ListDrives(ScriptVar* out, std::wstring_view filter) {
    const int wanted = ParseDriveTypeFilter(filter);
    if (wanted == UnknownFilter) return ExecResult::Ok;
    std::wstring letters;
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const wchar_t root[] = {letter, L':', L'\\', L'\0'};
        const UINT type = GetDriveTypeW(root);
        if (wanted == AnyDriveType ? type != DRIVE_NO_ROOT_DIR : type == UINT(wanted)) letters += letter;
    }
    if (out) ZRB_TRY(out->AssignText(letters.c_str(), ptrdiff_t(letters.size())));
    if (!letters.empty()) SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult VolumeInformation(ScriptVar* out, const std::wstring& root, DriveGetCmd cmd) {
    wchar_t volumeName[256] = {}, fileSystem[256] = {};
    DWORD serial = 0;
    if (!GetVolumeInformationW(root.c_str(), volumeName, 256, &serial, nullptr, nullptr, fileSystem, 256))
        return out ? out->AssignText() : ExecResult::Ok;
    if (out) {
        if (cmd == DriveGetCmd::FileSystem) ZRB_TRY(out->AssignText(fileSystem));
        else if (cmd == DriveGetCmd::Label) ZRB_TRY(out->AssignText(volumeName));
        else ZRB_TRY(out->AssignInteger(int64_t(serial)));
    }
    SetErrorLevel(false);
    return ExecResult::Ok;
}

ExecResult CdStatus(ScriptVar* out, std::wstring_view drive) {
    wchar_t mode[128];
    if (drive.empty()) {
        if (!SendMci(L"status cdaudio mode", mode, 128)) return out ? out->AssignText() : ExecResult::Ok;
    } else {
        if (!SendMci(L"open " + std::wstring(drive) + L" type cdaudio alias cd wait shareable"))
            return out ? out->AssignText() : ExecResult::Ok;
        const bool read = SendMci(L"status cd mode", mode, 128);
        SendMci(L"close cd wait");
        if (!read) return out ? out->AssignText() : ExecResult::Ok;
    }
    if (out) ZRB_TRY(out->AssignText(mode));
    SetErrorLevel(false);
    return ExecResult::Ok;
}

}  // namespace

ExecResult DriveSpaceFreeCommand(ScriptLine* line) {
    FailCriticalErrors();
    return MeasureDrive(ArgVariable(0), Arg(line, 1), Measure::FreeSpace);
}

ExecResult DriveCommand(ScriptLine* line) {
    FailCriticalErrors();
    const std::wstring_view drive = Arg(line, 1), value = Arg(line, 2);
    const DriveSubCommand sub = ParseDriveSubCommand(Arg(line, 0));
    bool done = false;
    switch (sub) {
    case DriveSubCommand::Invalid: break;
    case DriveSubCommand::Eject: done = SetCdDoor(drive, value); break;
    case DriveSubCommand::Lock:
    case DriveSubCommand::Unlock:
        done = PreventRemoval(drive, sub == DriveSubCommand::Lock);
        break;
    case DriveSubCommand::Label: done = SetLabel(drive, value); break;
    }
    SetErrorLevel(!done);
    return ExecResult::Ok;
}

ExecResult DriveGetCommand(ScriptLine* line) {
    FailCriticalErrors();
    ScriptVar* out = ArgVariable(0);
    const std::wstring_view cmdText = Arg(line, 1), value = Arg(line, 2);
    const DriveGetCmd cmd = ParseDriveGetCmd(cmdText);
    if (cmd == DriveGetCmd::Capacity) return MeasureDrive(out, value, Measure::Capacity);
    if (cmd == DriveGetCmd::SetLabel) {
        SetErrorLevel(!SetLabel(value, SetLabelText(cmdText)));
        return ExecResult::Ok;
    }
    SetErrorLevel(true);
    const std::wstring root = DriveRoot(value);
    switch (cmd) {
    case DriveGetCmd::Invalid:
    case DriveGetCmd::Capacity:
    case DriveGetCmd::SetLabel: return out ? out->AssignText() : ExecResult::Ok;
    case DriveGetCmd::List: return ListDrives(out, value);
    case DriveGetCmd::FileSystem:
    case DriveGetCmd::Label:
    case DriveGetCmd::Serial: return VolumeInformation(out, root, cmd);
    case DriveGetCmd::Type: {
        const wchar_t* name = DriveTypeName(GetDriveTypeW(root.c_str()));
        if (!name) return out ? out->AssignText() : ExecResult::Ok;
        if (out) ZRB_TRY(out->AssignText(name));
        SetErrorLevel(false);
        return ExecResult::Ok;
    }
    case DriveGetCmd::Status: {
        DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, totalClusters = 0;
        // Every answer, "Invalid" included, is the drive's status found: ErrorLevel 0.
        const wchar_t* status = L"Ready";
        if (!GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters, &totalClusters))
            status = DriveStatusWord(GetLastError());
        if (out) ZRB_TRY(out->AssignText(status));
        SetErrorLevel(false);
        return ExecResult::Ok;
    }
    case DriveGetCmd::StatusCD: return CdStatus(out, value);
    }
    return ExecResult::Ok;
}

// Test helper: runs a program, answers the dialogs (class "#32770") that it shows and logs what
// each one said, so that script tests can compare error dialogs and message boxes with the
// expected text.
//
//   msgbox_watch.exe [--log FILE] [--answer BUTTON]... [--leave TITLE]... [--timeout SECONDS]
//                    -- PROGRAM [ARGS...]
//
// Each dialog of the program, or of a process it started, is logged (UTF-8, LF line ends) as
//   [TITLE]
//   TEXT
//   buttons: OK | Cancel
//   pressed: OK
//   (blank line)
// and answered with the next --answer (a button caption without "&", any case, spaces optional),
// or with the dialog's default button once the answers are used up. A dialog titled as one of the
// --leave titles is neither logged nor answered (it is left to close by itself, at its time-out).
//
// The program and its standard handles are shared with the caller; this program itself writes
// only to the log and, for its own failures, to standard error.
//
// Exit code: the program's own; 124 when it was still running at the time-out (default 30 s) and
// was killed ("timeout" is logged; --timeout 0 means no limit); 125 for a bad command line or log file; 127 when the program
// could not be started.

#include <windows.h>

#include <cstddef>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPollMs = 25;
// A dialog is read only after it has been visible this long, so that a dialog which fills in its
// controls after showing itself is read complete.
constexpr DWORD kSettleMs = 40;
// When a dialog is still there this long after an answer, the next, blunter way is tried.
constexpr DWORD kEscalateMs = 1000;
constexpr UINT kSendTimeoutMs = 500;
constexpr DWORD_PTR kMaxTextChars = 1 << 20;
constexpr int kMaxChildren = 1000;

constexpr int kExitTimeout = 124;
constexpr int kExitUsage = 125;
constexpr int kExitNoStart = 127;

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                 nullptr, nullptr);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr,
                      nullptr);
  return out;
}

void WriteAll(HANDLE handle, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(bytes.size() - done > 0x10000 ? 0x10000 : bytes.size() - done);
    if (!WriteFile(handle, bytes.data() + done, chunk, &written, nullptr) || written == 0) return;
    done += written;
  }
}

// Our own messages only; the program's output shares the same handles.
void PrintError(const std::wstring& text) {
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
  std::wstring line = L"msgbox_watch: " + text + L"\n";
  DWORD mode = 0;
  if (GetConsoleMode(err, &mode)) {
    DWORD written = 0;
    WriteConsoleW(err, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  } else {
    WriteAll(err, ToUtf8(line));
  }
}

std::wstring SystemMessage(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer) LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  if (text.empty()) text = L"system error";
  return text + L" (error " + std::to_wstring(code) + L")";
}

// Under Wine the harness may hand us host paths ("/work/..."), which Windows would read as
// "\work\..." on the current drive. Wine's kernel32 exports the conversion; on Windows the
// export is absent and the path is left alone.
std::wstring HostPathToWindows(const std::wstring& path) {
  if (path.size() < 2 || path[0] != L'/' || path[1] == L'/') return path;
  using DosNameFn = wchar_t*(CDECL*)(const char*);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto convert = kernel ? reinterpret_cast<DosNameFn>(
                              reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                        : nullptr;
  if (!convert) return path;
  wchar_t* dos = convert(ToUtf8(path).c_str());
  if (!dos) return path;
  std::wstring out(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  return out;
}

// The first word of a command line is split on quotes alone (no backslash escapes), and a file
// name cannot hold a quote, so quoting it whole is enough.
void AppendProgramName(std::wstring& line, const std::wstring& name) {
  if (!name.empty() && name.find_first_of(L" \t") == std::wstring::npos) {
    line += name;
  } else {
    line += L'"';
    line += name;
    line += L'"';
  }
}

// Quotes one argument so that the C runtime's parser gives it back unchanged: backslashes are
// literal except before a quote, where each must be doubled and the quote escaped.
void AppendArgument(std::wstring& line, const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  size_t i = 0;
  for (;;) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++backslashes;
      ++i;
    }
    if (i == arg.size()) {
      line.append(backslashes * 2, L'\\');  // they stand before the closing quote
      break;
    }
    if (arg[i] == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += arg[i];
    ++i;
  }
  line += L'"';
}

// ------------------------------------------------------------------------------ command line

struct Options {
  std::wstring logPath;
  std::vector<std::wstring> answers;
  std::vector<std::wstring> leftAlone;  // titles of dialogs that close by themselves
  DWORD timeoutMs = 30000;
  std::vector<std::wstring> program;  // program name, then its arguments
};

void PrintUsage() {
  PrintError(
      L"usage: msgbox_watch.exe [--log FILE] [--answer BUTTON]... [--leave TITLE]... [--timeout SECONDS] -- PROGRAM "
      L"[ARGS...]");
}

bool ParseTimeout(const wchar_t* text, DWORD& ms) {
  wchar_t* end = nullptr;
  double seconds = std::wcstod(text, &end);
  if (end == text || *end != L'\0' || !(seconds >= 0)) return false;
  if (seconds == 0) {  // no time limit (a resident script run by hand)
    ms = INFINITE;
    return true;
  }
  double value = seconds * 1000.0;
  ms = value >= 0x7FFFFFFF ? 0x7FFFFFFF : (value < 1 ? 1 : static_cast<DWORD>(value));
  return true;
}

bool ParseOptions(int argc, wchar_t** argv, Options& opts) {
  int i = 1;
  for (; i < argc; ++i) {
    std::wstring arg = argv[i];
    if (arg == L"--") {
      ++i;
      break;
    }
    bool hasValue = i + 1 < argc;
    if (arg == L"--log" && hasValue) {
      opts.logPath = argv[++i];
    } else if (arg == L"--answer" && hasValue) {
      opts.answers.push_back(argv[++i]);
    } else if (arg == L"--leave" && hasValue) {
      opts.leftAlone.push_back(argv[++i]);
    } else if (arg == L"--timeout" && hasValue) {
      if (!ParseTimeout(argv[++i], opts.timeoutMs)) {
        PrintError(L"bad --timeout value \"" + std::wstring(argv[i]) + L"\"");
        return false;
      }
    } else if (arg.compare(0, 2, L"--") == 0) {
      PrintError(hasValue || (arg != L"--log" && arg != L"--answer" && arg != L"--leave" && arg != L"--timeout")
                     ? L"unknown option \"" + arg + L"\""
                     : L"option \"" + arg + L"\" needs a value");
      return false;
    } else {
      break;  // the program, without a "--" before it
    }
  }
  for (; i < argc; ++i) opts.program.push_back(argv[i]);
  if (opts.program.empty() || opts.program[0].empty()) {
    PrintError(L"no program given");
    return false;
  }
  return true;
}

// ------------------------------------------------------------------------------ log

class DialogLog {
 public:
  bool Open(const std::wstring& path) {
    handle_ = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return handle_ != INVALID_HANDLE_VALUE;
  }
  // Straight to the file, unbuffered: a reader sees every dialog as soon as it was answered,
  // even when this process is killed later.
  void Write(const std::wstring& text) {
    if (handle_ != INVALID_HANDLE_VALUE) WriteAll(handle_, ToUtf8(text));
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// ------------------------------------------------------------------------------ reading dialogs

bool ClassIs(HWND hwnd, const wchar_t* name) {
  wchar_t buffer[64];
  int length = GetClassNameW(hwnd, buffer, 64);
  return length > 0 && CompareStringOrdinal(buffer, length, name, -1, TRUE) == CSTR_EQUAL;
}

// Asks the window itself, as a reader of the screen would. Once the dialog's thread has failed to
// answer in time (`responsive` cleared), the text stored with each window is read instead, which
// needs no answer: a stuck program then costs one time-out per dialog, not one per control.
std::wstring WindowText(HWND hwnd, bool& responsive) {
  DWORD_PTR length = 0;
  if (responsive &&
      SendMessageTimeoutW(hwnd, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &length)) {
    if (length > kMaxTextChars) length = kMaxTextChars;
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (SendMessageTimeoutW(hwnd, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(&text[0]),
                            SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied)) {
      text.resize(copied < length ? copied : length);
      return text;
    }
  }
  responsive = false;
  std::vector<wchar_t> buffer(256);
  for (;;) {
    int copied = InternalGetWindowText(hwnd, buffer.data(), static_cast<int>(buffer.size()));
    if (copied < 0) copied = 0;
    if (static_cast<size_t>(copied) + 1 < buffer.size() || buffer.size() >= kMaxTextChars)
      return std::wstring(buffer.data(), static_cast<size_t>(copied));
    buffer.resize(buffer.size() * 4);
  }
}

// "&&" stands for one "&"; a single "&" only marks the access key.
std::wstring WithoutAccessKeys(const std::wstring& caption) {
  std::wstring out;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&') {
      if (i + 1 < caption.size() && caption[i + 1] == L'&') {
        out += L'&';
        ++i;
      }
      continue;
    }
    out += caption[i];
  }
  return out;
}

std::wstring ToLf(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
    out += text[i];
  }
  return out;
}

struct DialogButton {
  HWND hwnd;
  int id;
  std::wstring caption;  // without access keys
  bool isDefaultStyle;
  bool enabled;
};

struct DialogContents {
  bool responsive = true;  // its thread answered every message sent to read it
  std::wstring title;
  std::wstring text;
  std::vector<DialogButton> buttons;  // in z order, which is the tab order of a dialog
};

DialogContents ReadDialog(HWND dialog) {
  DialogContents contents;
  contents.title = WindowText(dialog, contents.responsive);
  std::wstring messageText;
  bool haveMessageControl = false;
  std::wstring staticTexts;
  int guard = 0;
  for (HWND child = GetWindow(dialog, GW_CHILD); child && guard < kMaxChildren;
       child = GetWindow(child, GW_HWNDNEXT), ++guard) {
    LONG style = GetWindowLongW(child, GWL_STYLE);
    if (ClassIs(child, L"Static")) {
      // A message box's text control has id 0xFFFF (-1 in an extended template); other
      // dialogs get all their labels.
      int id = GetDlgCtrlID(child);
      std::wstring text = WindowText(child, contents.responsive);
      if ((id & 0xFFFF) == 0xFFFF && !haveMessageControl) {
        haveMessageControl = true;
        messageText = text;
      }
      if (!text.empty() && (style & WS_VISIBLE)) {
        if (!staticTexts.empty()) staticTexts += L"\n";
        staticTexts += text;
      }
    } else if (ClassIs(child, L"Button") && (style & WS_VISIBLE)) {
      LONG type = style & BS_TYPEMASK;
      if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON) continue;
      contents.buttons.push_back({child, GetDlgCtrlID(child), WithoutAccessKeys(WindowText(child, contents.responsive)),
                                  type == BS_DEFPUSHBUTTON, (style & WS_DISABLED) == 0});
    }
  }
  contents.text = ToLf(haveMessageControl ? messageText : staticTexts);
  return contents;
}

bool SameCaption(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring WithoutSpaces(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (!std::iswspace(c)) out += c;
  return out;
}

// Script tests keep answers as one word each, so "TryAgain" must find "Try Again".
const DialogButton* FindButton(const DialogContents& dialog, const std::wstring& answer) {
  for (const DialogButton& button : dialog.buttons)
    if (button.enabled && SameCaption(button.caption, answer)) return &button;
  std::wstring bare = WithoutSpaces(answer);
  for (const DialogButton& button : dialog.buttons)
    if (button.enabled && SameCaption(WithoutSpaces(button.caption), bare)) return &button;
  return nullptr;
}

// The button drawn as the default is the one Enter presses, so it comes first: Wine's message box
// marks its MB_DEFBUTTONn button only that way and leaves DM_GETDEFID at IDOK.
const DialogButton* DefaultButton(HWND dialog, const DialogContents& contents) {
  for (const DialogButton& button : contents.buttons)
    if (button.isDefaultStyle && button.enabled) return &button;
  DWORD_PTR result = 0;
  if (contents.responsive &&
      SendMessageTimeoutW(dialog, DM_GETDEFID, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs, &result) &&
      HIWORD(result) == DC_HASDEFID) {
    for (const DialogButton& button : contents.buttons)
      if ((button.id & 0xFFFF) == LOWORD(result)) return &button;
  }
  for (const DialogButton& button : contents.buttons)
    if (button.id == IDOK) return &button;
  return nullptr;
}

// ------------------------------------------------------------------------------ watching

struct WatchedDialog {
  HWND hwnd;
  DWORD visibleSince = 0;
  bool visibleSeen = false;
  bool answered = false;
  bool present = true;
  int stage = 0;  // how many ways of pressing have been tried
  DWORD lastTry = 0;
  HWND button = nullptr;
  int buttonId = IDOK;
};

// The program and everything it started: the processes of its job, when it has one. That takes in
// Wine's crash dialog, which belongs to the debugger the crashing program starts and would
// otherwise hold the test until the time-out.
std::vector<DWORD> WatchedProcesses(DWORD pid, HANDLE job) {
  std::vector<DWORD> pids{pid};
  if (!job) return pids;
  // Read through a plain buffer: the header declares the id list with one element, and indexing
  // past it would be undefined.
  constexpr size_t kMaxIds = 256;
  ULONG_PTR buffer[kMaxIds + 2] = {};
  if (!QueryInformationJobObject(job, JobObjectBasicProcessIdList, buffer, sizeof buffer, nullptr))
    return pids;
  DWORD count = reinterpret_cast<JOBOBJECT_BASIC_PROCESS_ID_LIST*>(buffer)->NumberOfProcessIdsInList;
  const ULONG_PTR* ids = reinterpret_cast<const ULONG_PTR*>(
      reinterpret_cast<const char*>(buffer) + offsetof(JOBOBJECT_BASIC_PROCESS_ID_LIST, ProcessIdList));
  for (DWORD i = 0; i < count && i < kMaxIds; ++i)
    if (static_cast<DWORD>(ids[i]) != pid) pids.push_back(static_cast<DWORD>(ids[i]));
  return pids;
}

struct EnumRequest {
  const std::vector<DWORD>* pids;
  std::vector<HWND>* found;
};

BOOL CALLBACK CollectDialogs(HWND hwnd, LPARAM param) {
  auto* request = reinterpret_cast<EnumRequest*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  for (DWORD watched : *request->pids) {
    if (pid == watched) {
      if (ClassIs(hwnd, L"#32770")) request->found->push_back(hwnd);
      break;
    }
  }
  return TRUE;
}

class DialogWatcher {
 public:
  DialogWatcher(DWORD pid, HANDLE job, const std::vector<std::wstring>& answers,
                const std::vector<std::wstring>& leftAlone, DialogLog& log)
      : pid_(pid), job_(job), answers_(answers), leftAlone_(leftAlone), log_(log) {}

  void Poll() {
    std::vector<HWND> found;
    std::vector<DWORD> pids = WatchedProcesses(pid_, job_);
    EnumRequest request{&pids, &found};
    EnumWindows(CollectDialogs, reinterpret_cast<LPARAM>(&request));
    for (WatchedDialog& dialog : dialogs_) dialog.present = false;
    DWORD now = GetTickCount();
    for (HWND hwnd : found) {
      WatchedDialog* dialog = Find(hwnd);
      if (!dialog) {
        dialogs_.push_back(WatchedDialog{hwnd});
        dialog = &dialogs_.back();
      }
      dialog->present = true;
      if (dialog->answered) {
        // A disabled dialog is waiting for one it opened on top (a confirmation, say), and a
        // hidden one is already on its way out (under Wine without a window manager that takes
        // two seconds): pressing again would press twice.
        if (!IsWindowEnabled(hwnd) || !IsWindowVisible(hwnd))
          dialog->lastTry = now;
        else if (now - dialog->lastTry >= kEscalateMs)
          PressAgain(*dialog, now);
        continue;
      }
      if (!IsWindowVisible(hwnd)) {
        dialog->visibleSeen = false;
        continue;
      }
      if (!dialog->visibleSeen) {
        dialog->visibleSeen = true;
        dialog->visibleSince = now;
        continue;
      }
      if (now - dialog->visibleSince >= kSettleMs) Answer(*dialog, now);
    }
    // A closed dialog is forgotten, so a new one that happens to get its handle is answered.
    std::vector<WatchedDialog> kept;
    for (WatchedDialog& dialog : dialogs_)
      if (dialog.present) kept.push_back(dialog);
    dialogs_.swap(kept);
  }

 private:
  WatchedDialog* Find(HWND hwnd) {
    for (WatchedDialog& dialog : dialogs_)
      if (dialog.hwnd == hwnd) return &dialog;
    return nullptr;
  }

  void Answer(WatchedDialog& dialog, DWORD now) {
    DialogContents contents = ReadDialog(dialog.hwnd);
    for (const std::wstring& title : leftAlone_) {
      if (title == contents.title) {
        dialog.answered = true;
        dialog.button = nullptr;
        dialog.stage = 3;  // past every way of pressing
        dialog.lastTry = now;
        return;
      }
    }
    const DialogButton* target = nullptr;
    std::wstring note;
    if (nextAnswer_ < answers_.size()) {
      const std::wstring& answer = answers_[nextAnswer_++];
      target = FindButton(contents, answer);
      if (!target) note = L" (no button \"" + answer + L"\")";
    }
    if (!target) target = DefaultButton(dialog.hwnd, contents);

    std::wstring entry = L"[" + contents.title + L"]\n" + contents.text + L"\nbuttons:";
    for (size_t i = 0; i < contents.buttons.size(); ++i)
      entry += (i ? L" | " : L" ") + contents.buttons[i].caption;
    entry += L"\npressed: " + (target ? target->caption : std::wstring(L"(none)")) + note + L"\n\n";
    log_.Write(entry);

    dialog.answered = true;
    dialog.button = target ? target->hwnd : nullptr;
    dialog.buttonId = target ? target->id : IDOK;
    dialog.stage = 0;
    PressAgain(dialog, now);
  }

  // Posted, never sent: a program that stops pumping messages must not stop the watcher.
  // The notification a click would send comes first because it works whether or not the dialog
  // has the focus (parallel tests share one desktop); a real click on the button and closing
  // the dialog follow for dialogs that ignore it.
  void PressAgain(WatchedDialog& dialog, DWORD now) {
    dialog.lastTry = now;
    int stage = dialog.stage;
    if (dialog.stage < 3) ++dialog.stage;
    if (!dialog.button && stage >= 1) ++stage;  // nothing to click
    if (stage == 0) {
      PostMessageW(dialog.hwnd, WM_COMMAND, MAKEWPARAM(dialog.buttonId & 0xFFFF, BN_CLICKED),
                   reinterpret_cast<LPARAM>(dialog.button));
    } else if (stage == 1) {
      PostMessageW(dialog.button, BM_CLICK, 0, 0);
    } else if (stage == 2) {
      PostMessageW(dialog.hwnd, WM_CLOSE, 0, 0);
    }
    // Past that the dialog is left to the time-out.
  }

  DWORD pid_;
  HANDLE job_;
  const std::vector<std::wstring>& answers_;
  const std::vector<std::wstring>& leftAlone_;
  size_t nextAnswer_ = 0;
  DialogLog& log_;
  std::vector<WatchedDialog> dialogs_;
};

// ------------------------------------------------------------------------------ the program

void MakeInheritable(HANDLE handle) {
  if (handle && handle != INVALID_HANDLE_VALUE)
    SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
}

// Everything the program starts goes into a job that dies with this process, so that neither it
// nor its own children outlive a killed or finished test.
HANDLE CreateKillOnCloseJob() {
  HANDLE job = CreateJobObjectW(nullptr, nullptr);
  if (!job) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Options opts;
  if (!ParseOptions(argc, argv, opts)) {
    PrintUsage();
    return kExitUsage;
  }
  DialogLog log;
  if (!opts.logPath.empty()) {
    std::wstring path = HostPathToWindows(opts.logPath);
    if (!log.Open(path)) {
      PrintError(L"cannot open log \"" + path + L"\": " + SystemMessage(GetLastError()));
      return kExitUsage;
    }
  }

  std::wstring program = opts.program[0];
  if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES) program = HostPathToWindows(program);
  std::wstring commandLine;
  AppendProgramName(commandLine, program);
  for (size_t i = 1; i < opts.program.size(); ++i) {
    commandLine += L' ';
    AppendArgument(commandLine, opts.program[i]);
  }
  std::vector<wchar_t> commandBuffer(commandLine.begin(), commandLine.end());
  commandBuffer.push_back(L'\0');

  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  MakeInheritable(startup.hStdInput);
  MakeInheritable(startup.hStdOutput);
  MakeInheritable(startup.hStdError);
  // Inherited by the program: on Windows a crash then ends it at once instead of waiting in a
  // system dialog. Wine ignores this and starts its debugger, whose dialog the job-wide watch
  // answers.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, commandBuffer.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                      nullptr, &startup, &process)) {
    PrintError(L"cannot start \"" + program + L"\": " + SystemMessage(GetLastError()));
    return kExitNoStart;
  }
  HANDLE job = CreateKillOnCloseJob();
  if (job && !AssignProcessToJobObject(job, process.hProcess)) {
    CloseHandle(job);  // already in a job that forbids nesting: run without
    job = nullptr;
  }
  if (ResumeThread(process.hThread) == static_cast<DWORD>(-1)) {
    DWORD error = GetLastError();
    TerminateProcess(process.hProcess, kExitNoStart);
    PrintError(L"cannot start \"" + program + L"\": " + SystemMessage(error));
    return kExitNoStart;
  }
  CloseHandle(process.hThread);

  DialogWatcher watcher(process.dwProcessId, job, opts.answers, opts.leftAlone, log);
  DWORD started = GetTickCount();
  for (;;) {
    DWORD wait = WaitForSingleObject(process.hProcess, kPollMs);
    if (wait == WAIT_OBJECT_0) break;
    if (wait == WAIT_FAILED) {
      PrintError(L"cannot wait for the program: " + SystemMessage(GetLastError()));
      TerminateProcess(process.hProcess, kExitNoStart);
      break;
    }
    watcher.Poll();
    if (opts.timeoutMs != INFINITE && GetTickCount() - started >= opts.timeoutMs) {
      TerminateProcess(process.hProcess, kExitTimeout);
      if (job) TerminateJobObject(job, kExitTimeout);
      WaitForSingleObject(process.hProcess, 5000);
      log.Write(L"timeout\n");
      return kExitTimeout;
    }
  }
  DWORD code = 0;
  if (!GetExitCodeProcess(process.hProcess, &code)) code = kExitNoStart;
  return static_cast<int>(code);
}

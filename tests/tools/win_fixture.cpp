// A window for the window and control tests to work on: an Edit, a Button, a CheckBox, a
// ListBox, a ComboBox, a ListView and a StatusBar, a menu bar, and a read-only log (the
// second Edit) where it writes what it receives, so a test reads back what arrived.
//
//   win_fixture.exe [--title T] [--extra N] [--extra-title X] [--hidden-title H]
//
//   --title T        the main window's title (default "Zorbin Fixture")
//   --extra N        opens N more top-level windows titled "X 1" .. "X N" (class ZorbinFixtureExtra)
//   --extra-title X  (default "Fixture Extra")
//   --hidden-title H also opens a hidden top-level window titled H holding a Static "hidden text"
//   --editex-title E also opens a window titled E whose controls are, in order, an Edit
//                    "first", an EditEx (a class made from Edit) "second" and an Edit "third"
//
// Messages it understands (posted or sent to the main window):
//   WM_APP+1 wParam=MS  stops answering messages for MS milliseconds (a hung window)
//   WM_APP+2 wParam=MS  after MS milliseconds the status bar's first part reads "Done"
//   WM_APP+3 wParam=MS  holds the clipboard open for MS milliseconds (a busy clipboard)
//   WM_APP+4 wParam=T   puts two files on the clipboard (C:\first.txt, C:\second.txt), and
//                       with T=1 the text "text too" beside them
// The process ends when the main window is closed.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstring>
#include <cwchar>
#include <string>

namespace {

enum : int {
    IdEdit = 10, IdButton, IdCheck, IdList, IdCombo, IdListView, IdStatus, IdLog,
    IdMenuOpen = 101, IdMenuDeep = 102, IdMenuExit = 103,
};
constexpr UINT MsgHang = WM_APP + 1;
constexpr UINT MsgStatusLater = WM_APP + 2;
constexpr UINT MsgHoldClipboard = WM_APP + 3;
constexpr UINT MsgCopyFiles = WM_APP + 4;
constexpr UINT_PTR StatusTimer = 1;
constexpr UINT_PTR ClipboardTimer = 2;

HWND g_log = nullptr;

void Log(const wchar_t* format, ...) {
    if (!g_log) return;
    wchar_t text[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(text, 509, format, args);
    va_end(args);
    text[509] = L'\0';
    std::wcscat(text, L"\r\n");
    const int end = GetWindowTextLengthW(g_log);
    SendMessageW(g_log, EM_SETSEL, WPARAM(end), LPARAM(end));
    SendMessageW(g_log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text));
}

HGLOBAL BlockWith(const void* data, size_t bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (!block) return nullptr;
    if (void* to = GlobalLock(block)) {
        std::memcpy(to, data, bytes);
        GlobalUnlock(block);
    }
    return block;
}

// A file list as a file manager puts it on the clipboard.
void CopyFilesToClipboard(HWND window, bool withText) {
    static const wchar_t names[] = L"C:\\first.txt\0C:\\second.txt\0";  // and the final NUL
    std::string bytes(sizeof(DROPFILES), '\0');
    auto* header = reinterpret_cast<DROPFILES*>(bytes.data());
    header->pFiles = sizeof(DROPFILES);
    header->fWide = TRUE;
    bytes.append(reinterpret_cast<const char*>(names), sizeof names);
    if (!OpenClipboard(window)) return;
    EmptyClipboard();
    if (HGLOBAL files = BlockWith(bytes.data(), bytes.size())) SetClipboardData(CF_HDROP, files);
    if (withText) {
        static const wchar_t text[] = L"text too";
        if (HGLOBAL block = BlockWith(text, sizeof text)) SetClipboardData(CF_UNICODETEXT, block);
    }
    CloseClipboard();
}

const wchar_t* NameOf(int id) {
    switch (id) {
    case IdEdit: return L"edit";
    case IdButton: return L"button";
    case IdCheck: return L"check";
    case IdList: return L"list";
    case IdCombo: return L"combo";
    default: return L"other";
    }
}

HWND Child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int x, int y, int w, int h, int id,
           DWORD exStyle = 0) {
    return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
}

void FillListView(HWND view) {
    const wchar_t* columns[] = {L"Name", L"Size"};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNW column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 80;
        column.pszText = const_cast<wchar_t*>(columns[i]);
        SendMessageW(view, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
    }
    const wchar_t* rows[][2] = {{L"a.txt", L"10"}, {L"b.txt", L"20"}, {L"c.txt", L"30"}};
    for (int r = 0; r < 3; ++r) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<wchar_t*>(rows[r][0]);
        SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        item.iSubItem = 1;
        item.pszText = const_cast<wchar_t*>(rows[r][1]);
        SendMessageW(view, LVM_SETITEMTEXTW, WPARAM(r), reinterpret_cast<LPARAM>(&item));
    }
    // The second row is selected and focused, for the Selected and Focused options.
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
}

void CreateControls(HWND window) {
    Child(window, L"Edit", L"alpha\r\nbeta\r\ngamma", WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP, 10, 10, 200,
          60, IdEdit);
    Child(window, L"Button", L"Press Me", BS_PUSHBUTTON | WS_TABSTOP, 220, 10, 100, 25, IdButton);
    Child(window, L"Button", L"Check Me", BS_AUTOCHECKBOX | WS_TABSTOP, 220, 40, 100, 25, IdCheck);
    HWND list = Child(window, L"ListBox", L"", WS_BORDER | LBS_NOTIFY | WS_VSCROLL, 10, 80, 120, 70, IdList);
    for (const wchar_t* item : {L"one", L"two", L"three"})
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    HWND combo = Child(window, L"ComboBox", L"", CBS_DROPDOWNLIST | WS_VSCROLL, 140, 80, 120, 120, IdCombo);
    for (const wchar_t* item : {L"red", L"green", L"blue"})
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    HWND view = Child(window, WC_LISTVIEWW, L"", WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, 10, 160, 250, 90,
                      IdListView);
    FillListView(view);
    g_log = Child(window, L"Edit", L"", WS_BORDER | ES_MULTILINE | ES_READONLY | WS_VSCROLL, 270, 80, 220, 170, IdLog);
    HWND status = Child(window, STATUSCLASSNAMEW, L"", 0, 0, 0, 0, 0, IdStatus);
    int parts[] = {150, -1};
    SendMessageW(status, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    SendMessageW(status, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Ready"));
    SendMessageW(status, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"Part two"));
}

HMENU CreateMenuBar() {
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    AppendMenuW(file, MF_STRING, IdMenuOpen, L"&Open");
    AppendMenuW(file, MF_STRING, IdMenuExit, L"E&xit");
    HMENU edit = CreatePopupMenu();
    HMENU sub = CreatePopupMenu();
    AppendMenuW(sub, MF_STRING, IdMenuDeep, L"&Deep");
    AppendMenuW(edit, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), L"&Sub");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
    return bar;
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        CreateControls(window);
        return 0;
    case WM_SIZE:
        SendMessageW(GetDlgItem(window, IdStatus), WM_SIZE, 0, 0);
        return 0;
    case WM_COMMAND: {
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (id == IdMenuExit && !lParam) {
            DestroyWindow(window);
            return 0;
        }
        if (!lParam) {
            Log(L"menu %d", id);
            return 0;
        }
        if (id == IdLog || id == IdEdit) return 0;  // edit notifications are not interesting
        Log(L"command %s %d", NameOf(id), code);
        return 0;
    }
    case MsgHang:
        Sleep(DWORD(wParam));
        return 1;
    case MsgStatusLater:
        SetTimer(window, StatusTimer, UINT(wParam), nullptr);
        return 1;
    case MsgCopyFiles:
        CopyFilesToClipboard(window, wParam == 1);
        return 1;
    case MsgHoldClipboard:
        if (OpenClipboard(window)) SetTimer(window, ClipboardTimer, UINT(wParam), nullptr);
        return 1;
    case WM_TIMER:
        if (wParam == ClipboardTimer) {
            KillTimer(window, ClipboardTimer);
            CloseClipboard();
        }
        if (wParam == StatusTimer) {
            KillTimer(window, StatusTimer);
            SendMessageW(GetDlgItem(window, IdStatus), SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(L"Done"));
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ExtraProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

ATOM RegisterClassNamed(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW cls{};
    cls.lpfnWndProc = proc;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    cls.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    cls.lpszClassName = name;
    return RegisterClassW(&cls);
}

}  // namespace

int wmain(int, wchar_t**) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring title = L"Zorbin Fixture", extraTitle = L"Fixture Extra", hiddenTitle, editExTitle;
    int extra = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::wstring option = argv[i];
        if (option == L"--title") title = argv[i + 1];
        else if (option == L"--extra") extra = _wtoi(argv[i + 1]);
        else if (option == L"--extra-title") extraTitle = argv[i + 1];
        else if (option == L"--hidden-title") hiddenTitle = argv[i + 1];
        else if (option == L"--editex-title") editExTitle = argv[i + 1];
    }
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    RegisterClassNamed(L"ZorbinFixture", MainProc);
    RegisterClassNamed(L"ZorbinFixtureExtra", ExtraProc);
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    // The extra windows first, so that the main window ends up on top of them.
    for (int i = 1; i <= extra; ++i) {
        const std::wstring name = extraTitle + L" " + std::to_wstring(i);
        CreateWindowExW(0, L"ZorbinFixtureExtra", name.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20 + (i % 20) * 5,
                        20 + (i % 20) * 5, 200, 100, nullptr, nullptr, instance, nullptr);
    }
    if (!hiddenTitle.empty()) {
        HWND hidden = CreateWindowExW(0, L"ZorbinFixtureExtra", hiddenTitle.c_str(), WS_OVERLAPPEDWINDOW, 40, 40, 200,
                                      100, nullptr, nullptr, instance, nullptr);
        CreateWindowExW(0, L"Static", L"hidden text", WS_CHILD | WS_VISIBLE, 5, 5, 150, 20, hidden, nullptr, instance,
                        nullptr);
    }
    if (!editExTitle.empty()) {
        WNDCLASSW edit{};
        GetClassInfoW(nullptr, L"Edit", &edit);
        edit.hInstance = instance;
        edit.lpszClassName = L"EditEx";
        RegisterClassW(&edit);
        HWND window = CreateWindowExW(0, L"ZorbinFixtureExtra", editExTitle.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                      60, 60, 300, 150, nullptr, nullptr, instance, nullptr);
        const wchar_t* classes[] = {L"Edit", L"EditEx", L"Edit"};
        const wchar_t* texts[] = {L"first", L"second", L"third"};
        for (int i = 0; i < 3; ++i)
            CreateWindowExW(0, classes[i], texts[i], WS_CHILD | WS_VISIBLE | WS_BORDER, 5, 5 + 30 * i, 200, 25, window,
                            nullptr, instance, nullptr);
    }
    HWND main = CreateWindowExW(0, L"ZorbinFixture", title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 520,
                                330, nullptr, CreateMenuBar(), instance, nullptr);
    if (!main) return 1;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}

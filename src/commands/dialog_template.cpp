#include "commands/dialog_template.h"

// The template is a sequence of WORDs: the header, menu, class, title and font, then each item
// aligned to a DWORD boundary. The vector's storage is WORD-aligned and starts DWORD-aligned.
DialogTemplate::DialogTemplate(DWORD style, short width, short height, const wchar_t* title, WORD fontPoints,
                               const wchar_t* fontFace) {
    DLGTEMPLATE header = {};
    header.style = style | DS_SETFONT;
    header.cx = width;
    header.cy = height;
    const WORD* raw = reinterpret_cast<const WORD*>(&header);
    Words.assign(raw, raw + sizeof(header) / sizeof(WORD));
    CountAt = offsetof(DLGTEMPLATE, cdit) / sizeof(WORD);
    Words.push_back(0);  // no menu
    Words.push_back(0);  // the standard dialog class
    AddText(title);
    Words.push_back(fontPoints);
    AddText(fontFace);
}

void DialogTemplate::Align() {
    if (Words.size() % 2) Words.push_back(0);
}

void DialogTemplate::AddText(const wchar_t* text) {
    for (const wchar_t* p = text ? text : L""; *p; ++p) Words.push_back(WORD(*p));
    Words.push_back(0);
}

void DialogTemplate::AddItem(const wchar_t* className, const wchar_t* text, WORD id, DWORD style, short x, short y,
                             short width, short height) {
    Align();
    DLGITEMTEMPLATE item = {};
    item.style = style | WS_CHILD | WS_VISIBLE;
    item.x = x;
    item.y = y;
    item.cx = width;
    item.cy = height;
    item.id = id;
    const WORD* raw = reinterpret_cast<const WORD*>(&item);
    Words.insert(Words.end(), raw, raw + sizeof(item) / sizeof(WORD));
    AddText(className);
    AddText(text);
    Words.push_back(0);  // no creation data
    ++Words[CountAt];
}

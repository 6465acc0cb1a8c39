#pragma once
// In-memory dialog templates: the executable carries no resources, so the dialogs it shows
// (InputBox) are described here and created with DialogBoxIndirectParamW.
#include <windows.h>

#include <cstdint>
#include <vector>

class DialogTemplate {
public:
    // Size and position in dialog units; the font applies to every control (DS_SETFONT).
    DialogTemplate(DWORD style, short width, short height, const wchar_t* title, WORD fontPoints,
                   const wchar_t* fontFace);
    // A control of a predefined class ("Button", "Edit", "Static").
    void AddItem(const wchar_t* className, const wchar_t* text, WORD id, DWORD style, short x, short y, short width,
                 short height);
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(Words.data()); }

private:
    void Align();
    void AddText(const wchar_t* text);
    std::vector<WORD> Words;
    size_t CountAt = 0;  // where the item count lives
};

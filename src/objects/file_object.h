#pragma once
// File objects: what FileOpen returns. An Object (so a script may also store fields in
// it) over a TextFile; its methods read and write text, lines, raw bytes and binary
// numbers, and move about the file. Releasing the last reference closes the file.
#include "commands/text_stream.h"
#include "expr/expr_token.h"
#include "objects/object.h"

class FileObject final : public Object {
public:
    // Opens `name` with the stream flags and code page (the byte-order mark rule applied
    // by the caller); null when the file cannot be opened or memory is short.
    static FileObject* Open(const wchar_t* name, uint32_t flags, uint32_t codePage);

    int CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[], int count) override;

private:
    FileObject() = default;
    // The methods; false when the name or the parameter count matches none.
    bool CallMethod(const wchar_t* name, ExprToken& result, ExprToken* params[], int count);
    // The properties (Pos, Position, Length, AtEOF, Encoding, __Handle); false when
    // `name` is none of them or cannot be set.
    bool AccessProperty(const wchar_t* name, bool set, ExprToken* value, ExprToken& result);

    TextFile file_;
};

// FileOpen(Filename, Flags [, Encoding]): a File object, or the empty string when the
// file cannot be opened or the encoding is no valid word.
void BuiltInFileOpen(ExprToken& result, ExprToken* params[], int paramCount);

/*
 * Gives scripts an object over an open text file and answers member access on it by name, in any
 * letter case. The FileOpen built-in turns its parameters into stream flags and a code page and
 * hands the new object's reference to the result. A member access tries the file properties first,
 * then the general object behaviour with its fields and bases, and for calls the file methods
 * last. Text, raw and numeric operations all work on the one stream member. Requests that are
 * refused leave an empty text, 0 or -1 in the result, so a script has to look at the value.
 */
#include "objects/file_object.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>

#include "events/thread_state.h"
#include "exec/option_words.h"
#include "expr/builtin_functions.h"
#include "values/script_var.h"

namespace {

// Plain addresses this low are never valid: a length passed by mistake, say.
constexpr int64_t LowestAddress = 1024;
// Bounds what one ReadLine call asks the stream for; the shared line buffer is allocated one unit
// larger.
constexpr size_t MaxLineUnits = 65535;
// Read(n) builds its text in one block; a request beyond what a variable can hold is cut.
constexpr int64_t MaxReadUnits = 0x3FFFFFF0;

bool NameIs(const wchar_t* name, const wchar_t* wanted) { return _wcsicmp(name, wanted) == 0; }

// The binary number types of ReadNUM and WriteNUM (the name after "Read" or "Write").
enum class NumKind : uint8_t { Signed, Unsigned, Float };
// The byte count gives the size moved to or from the file; the kind decides sign extension and
// whether the bytes are a floating-point value.
struct NumType {
    const wchar_t* Name;
    uint8_t Bytes;
    NumKind Kind;
};
// Whole names are compared, so "Int" does not catch "Int64" and the order of entries is free.
// Pointer types take the size of the build's own pointers.
constexpr NumType NumTypes[] = {
    {L"UInt", 4, NumKind::Unsigned}, {L"Int", 4, NumKind::Signed},      {L"Int64", 8, NumKind::Signed},
    {L"Short", 2, NumKind::Signed},  {L"UShort", 2, NumKind::Unsigned}, {L"Char", 1, NumKind::Signed},
    {L"UChar", 1, NumKind::Unsigned}, {L"Double", 8, NumKind::Float},   {L"Float", 4, NumKind::Float},
    {L"Ptr", sizeof(void*), NumKind::Signed}, {L"UPtr", sizeof(void*), NumKind::Unsigned},
};

const NumType* FindNumType(const wchar_t* name) {
    for (const NumType& type : NumTypes)
        if (NameIs(name, type.Name)) return &type;
    return nullptr;
}

// The code page an encoding parameter names: a number is a code page, any other text a
// FileEncoding word. False for an invalid word.
bool EncodingOf(ExprToken& token, uint32_t& codePage) {
    // A number is taken as it is, cut to 32 bits, without asking whether such a code page exists.
    if (TokenNumericKind(token) != NotNumeric) {
        codePage = uint32_t(TokenToInteger(token));
        return true;
    }
    wchar_t buffer[NumberTextChars];
    size_t length = 0;
    const wchar_t* text = TokenText(token, buffer, &length);
    const int32_t encoding = ParseFileEncoding(std::wstring_view(text, length));
    if (encoding == EncodingInvalid) return false;
    codePage = uint32_t(encoding);
    return true;
}

// `out` needs room for 16 units. The longest numeric form, "CP4294967295", takes 12 plus the
// terminator.
void EncodingName(uint32_t codePage, wchar_t* out) {
    if (codePage == CodePageUtf8) std::wcscpy(out, L"UTF-8");
    else if (codePage == CodePageUtf16) std::wcscpy(out, L"UTF-16");
    else swprintf(out, 16, L"CP%u", unsigned(codePage));
}

// Hands a malloc'd text of `length` units over to the result.
void HandOverText(ExprToken& result, wchar_t* block, size_t length) {
    // The result owns the block from here on: ResetResult frees whatever HeapText points to. The
    // caller must have terminated the text and must not free it.
    result.Symbol = TokString;
    result.Text = block;
    result.Length = length;
    result.HeapText = block;
}

// The buffer of a plain variable given for RawRead or RawWrite, or null.
ScriptVar* BufferVariable(ExprToken& token) {
    if (token.Symbol != TokVar) return nullptr;
    ScriptVar* var = token.Var->Resolved();
    // For a variable of any other kind the answer is null, and the caller then reads the parameter
    // as a plain address.
    return var->Kind == KindNormal ? var : nullptr;
}

// Bytes a variable's buffer holds, its terminator's unit excluded.
size_t BufferBytes(const ScriptVar& var) { return var.Capacity >= 2 ? (var.Capacity / 2 - 1) * 2 : 0; }

}  // namespace

FileObject* FileObject::Open(const wchar_t* name, uint32_t flags, uint32_t codePage) {
    auto* object = new (std::nothrow) FileObject;
    if (!object) return nullptr;
    if (!OpenText(object->file_, name, flags, codePage)) {
        // Goes through the reference count like any other release. No base has been set yet, so no
        // script code runs.
        object->DropReference();
        return nullptr;
    }
    return object;
}

// Dispatches in three stages: file property, general object, file method. A callable field or a
// base's method named "Read" therefore wins over the built-in one, while a field that cannot be
// called falls through to it.
int FileObject::CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[], int count) {
    const int access = flags & FlagAccessMask;
    wchar_t* scratch = result.Scratch;
    // The properties come before the fields: only a field the script stored under the same
    // name hides one.
    if (access != FlagCall && !(flags & FlagViaBase) && count == (access == FlagSet ? 2 : 1) &&
        !TokenObject(*params[0])) {
        wchar_t buffer[NumberTextChars];
        const wchar_t* name = TokenText(*params[0], buffer);
        uint32_t position = 0;
        // When AccessProperty declines, as it does for setting AtEOF, the access goes on to the
        // general object, which stores an ordinary field. That field then hides the property on
        // later reads.
        if (!FindTextField(name, position) &&
            AccessProperty(name, access == FlagSet, access == FlagSet ? params[1] : nullptr, result))
            return ResultHandled;
    }
    const int r = Object::CallMember(result, thisToken, flags, params, count);
    if (r != ResultUnhandled || access != FlagCall || count < 1 || TokenObject(*params[0])) return r;
    // The general lookup may have left something in the result; the methods count on starting from
    // an empty text with no heap block.
    ResetResult(result, scratch);
    wchar_t buffer[NumberTextChars];
    const wchar_t* name = TokenText(*params[0], buffer);
    AddReference();  // a parameter's release must not destroy the object mid-call
    const bool handled = CallMethod(name, result, params + 1, count - 1);
    // This may be the last reference, so no member is used after it.
    DropReference();
    return handled ? ResultHandled : ResultUnhandled;
}

bool FileObject::AccessProperty(const wchar_t* name, bool set, ExprToken* value, ExprToken& result) {
    if (NameIs(name, L"Pos") || NameIs(name, L"Position")) {
        if (set) {
            const int64_t target = TokenToInteger(*value);
            // A negative position counts back from the end.
            file_.SeekTo(target, target < 0 ? 2 : 0);
        }
        // Reports the position the stream is really at, also after a set, so a failed seek shows
        // the actual place.
        SetIntegerResult(result, file_.Position());
        return true;
    }
    if (NameIs(name, L"Length")) {
        if (set) {
            const int64_t length = TokenToInteger(*value);
            // A negative length never reaches the file; the script gets -1.
            SetIntegerResult(result, length < 0 ? -1 : file_.SetLength(length));
        } else {
            SetIntegerResult(result, file_.Length());
        }
        return true;
    }
    if (NameIs(name, L"Encoding")) {
        if (set) {
            uint32_t codePage = 0;
            // Counts as handled although nothing changed; otherwise the general object would store
            // a field named Encoding that hides the property.
            if (!EncodingOf(*value, codePage)) return true;  // the encoding stays
            file_.SetCodePage(codePage);
        }
        EncodingName(file_.CodePage(), result.Scratch);
        result.Symbol = TokString;
        result.Text = result.Scratch;
        return true;
    }
    // The remaining properties can only be read.
    if (set) return false;
    if (NameIs(name, L"AtEOF")) {
        SetIntegerResult(result, file_.AtEof() ? 1 : 0);
        return true;
    }
    if (NameIs(name, L"__Handle")) {
        SetIntegerResult(result, int64_t(intptr_t(file_.Handle())));
        return true;
    }
    return false;
}

// Expects an empty text in `result`, so that a bare `return true` means "handled, with nothing to
// give". The exact names are tested before the Read and Write prefixes further down, which would
// otherwise take "ReadLine" or "WriteLine" for number types.
bool FileObject::CallMethod(const wchar_t* name, ExprToken& result, ExprToken* params[], int count) {
    wchar_t* scratch = result.Scratch;
    if (NameIs(name, L"Read") && count == 1) {
        int64_t wanted = TokenToInteger(*params[0]);
        if (wanted <= 0) return true;
        if (wanted > MaxReadUnits) wanted = MaxReadUnits;
        // No code page makes more units than bytes (and one unit may be pending): a
        // request beyond what is left costs no block larger than the rest of the file.
        const int64_t left = file_.Length() - file_.Position();
        // With 10 bytes left, Read(1000000) becomes a request for 12 units and fits the scratch
        // buffer. A negative remainder, such as when the position is past the end, leaves the
        // request alone.
        if (left >= 0 && wanted > left + 2) wanted = left + 2;
        if (size_t(wanted) < ScratchBufferChars) {
            const size_t got = file_.ReadChars(scratch, size_t(wanted));
            scratch[got] = L'\0';
            result.Text = scratch;
            return true;
        }
        auto* block = static_cast<wchar_t*>(std::malloc((size_t(wanted) + 1) * sizeof(wchar_t)));
        if (!block) return true;
        const size_t got = file_.ReadChars(block, size_t(wanted));
        block[got] = L'\0';
        // The decoded text can be much shorter than the request. A short one moves to scratch and
        // the block is freed; a long one is passed on without a second copy.
        if (got < ScratchBufferChars) {
            SetTextResult(result, block, got, scratch);
            std::free(block);
        } else {
            HandOverText(result, block, got);
        }
        return true;
    }
    if (NameIs(name, L"ReadLine") && count == 0) {
        // Allocated at the first ReadLine and shared by all file objects from then on, so the line
        // is copied into the result before returning. If that first allocation fails, the pointer
        // stays null and later calls give an empty text too.
        static wchar_t* line = static_cast<wchar_t*>(std::malloc((MaxLineUnits + 1) * sizeof(wchar_t)));
        if (!line) return true;
        const size_t got = file_.ReadLine(line, MaxLineUnits);
        SetTextResult(result, line, got, scratch);
        return true;
    }
    if ((NameIs(name, L"Write") && count == 1) || (NameIs(name, L"WriteLine") && count <= 1)) {
        size_t written = 0;
        if (count == 1) {
            wchar_t buffer[NumberTextChars];
            size_t length = 0;
            const wchar_t* text = TokenText(*params[0], buffer, &length);
            // An empty text writes nothing; WriteLine without a parameter goes straight to its
            // line feed.
            if (length) written = file_.WriteText(text, length);
        }
        // WriteLine's line feed goes through the same line-end rule as any other.
        if (NameIs(name, L"WriteLine")) written += file_.WriteText(L"\n", 1);
        SetIntegerResult(result, int64_t(written));
        return true;
    }
    if ((NameIs(name, L"RawRead") || NameIs(name, L"RawWrite")) && count == 2) {
        // The fourth letter tells the two names apart: "RawRead" has R there and "RawWrite" has W.
        // Setting bit 0x20 makes the test ignore case.
        const bool reading = (name[3] | 0x20) == L'r';
        const int64_t bytes = TokenToInteger(*params[1]);
        // Set before the checks, so each early return below reports 0 bytes.
        SetIntegerResult(result, 0);
        if (bytes <= 0 || bytes > 0x7FFFFFF0) return true;
        if (ScriptVar* var = BufferVariable(*params[0])) {
            if (reading) {
                // The variable grows only when it is too small. The size is rounded up to whole
                // units: 5 bytes ask for 3 units, which is 6 bytes.
                if (BufferBytes(*var) < size_t(bytes)) {
                    // As VarSetCapacity: not bound by #MaxMem, since the script asked for this size.
                    if (var->AssignText(nullptr, ptrdiff_t((bytes + 1) / 2), true, false) != ExecResult::Ok) return true;
                }
                const size_t got = file_.RawRead(var->Contents, size_t(bytes));
                // The text view of the buffer runs to its first zero unit, as after
                // native code wrote into it.
                const size_t slots = var->Capacity / 2 - 1;
                // `slots` is the index of the last unit, kept for the terminator: a capacity of 16
                // bytes gives 7. The search stops there, so the write below stays inside the
                // buffer even when the data holds no zero unit.
                const size_t chars = wcsnlen(var->Contents, slots);
                var->Contents[chars] = L'\0';
                var->SetTextLength(chars);
                (void)var->CloseDirectWrite();
                SetIntegerResult(result, int64_t(got));
            } else if (BufferBytes(*var) >= size_t(bytes)) {
                // Reached only if the buffer holds that many bytes; a larger count writes nothing
                // and reports 0.
                SetIntegerResult(result, int64_t(file_.RawWrite(var->Contents, size_t(bytes))));
            }
            return true;
        }
        const int64_t address = TokenToInteger(*params[0]);
        // Reading the file writes to memory, so `reading` is passed on as the kind of access to
        // check, over the whole range of bytes.
        if (address < LowestAddress || !MemoryAccessible(uint64_t(address), uint64_t(bytes), reading)) return true;
        void* memory = reinterpret_cast<void*>(uintptr_t(address));
        SetIntegerResult(result, int64_t(reading ? file_.RawRead(memory, size_t(bytes))
                                                 : file_.RawWrite(memory, size_t(bytes))));
        return true;
    }
    if (NameIs(name, L"Seek") && (count == 1 || count == 2)) {
        const int64_t origin = count == 2 ? TokenToInteger(*params[1]) : 0;
        // The origin is checked first, so an invalid one leaves the position where it was.
        const bool done = origin >= 0 && origin <= 2 && file_.SeekTo(TokenToInteger(*params[0]), int(origin));
        SetIntegerResult(result, done ? 1 : 0);
        return true;
    }
    if (NameIs(name, L"Tell") && count == 0) {
        SetIntegerResult(result, file_.Position());
        return true;
    }
    if (NameIs(name, L"Length") && count <= 1) {
        if (count == 0) return AccessProperty(name, false, nullptr, result);
        return AccessProperty(name, true, params[0], result);
    }
    if ((NameIs(name, L"AtEOF") || NameIs(name, L"__Handle")) && count == 0)
        return AccessProperty(name, false, nullptr, result);
    if (NameIs(name, L"Close") && count == 0) {
        file_.Close();
        return true;
    }
    // A bare "Read" without parameters also arrives here; its remaining name is empty, matches no
    // type and is reported as unknown.
    if ((name[0] | 0x20) == L'r' && !_wcsnicmp(name, L"Read", 4) && count == 0) {
        const NumType* type = FindNumType(name + 4);
        if (!type) return false;
        uint8_t bytes[8] = {};
        // Fewer bytes than the type needs, as at the end of the file, give an empty text and not a
        // partial number.
        if (file_.RawRead(bytes, type->Bytes) != type->Bytes) return true;  // the empty text
        if (type->Kind == NumKind::Float) {
            if (type->Bytes == 8) {
                double value;
                std::memcpy(&value, bytes, 8);
                result.Symbol = TokFloat;
                result.Float = value;
            } else {
                float value;
                std::memcpy(&value, bytes, 4);
                result.Symbol = TokFloat;
                result.Float = value;
            }
            return true;
        }
        uint64_t raw = 0;
        std::memcpy(&raw, bytes, type->Bytes);  // little-endian, as the target is
        int64_t value = int64_t(raw);
        if (type->Kind == NumKind::Signed && type->Bytes < 8) {
            // Shifts the value's top bit up to bit 63 and back down, which copies the sign. For a
            // Short, raw 0xFFFE is shifted by 48 and comes back as -2; a UShort skips this and
            // stays 65534.
            const int shift = 64 - 8 * type->Bytes;
            value = int64_t(raw << shift) >> shift;
        }
        SetIntegerResult(result, value);
        return true;
    }
    if ((name[0] | 0x20) == L'w' && !_wcsnicmp(name, L"Write", 5) && count == 1) {
        const NumType* type = FindNumType(name + 5);
        if (!type) return false;
        uint8_t bytes[8];
        if (type->Kind == NumKind::Float) {
            const double value = TokenToFloat(*params[0]);
            if (type->Bytes == 8) {
                std::memcpy(bytes, &value, 8);
            } else {
                const float narrow = float(value);
                std::memcpy(bytes, &narrow, 4);
            }
        } else {
            const int64_t value = TokenToInteger(*params[0]);
            // Values too large for the type are cut, not clamped: 300 written as UChar stores 44.
            std::memcpy(bytes, &value, 8);  // the low bytes, little-endian
        }
        SetIntegerResult(result, int64_t(file_.RawWrite(bytes, type->Bytes)));
        return true;
    }
    return false;
}

// Reads the first two parameters without checking, so the caller must supply at least two. Each
// early return leaves the empty text set at the start.
void BuiltInFileOpen(ExprToken& result, ExprToken* params[], int paramCount) {
    wchar_t* scratch = result.Scratch;
    ResetResult(result, scratch);
    uint32_t flags = uint32_t(TokenToInteger(*params[1]));
    // The thread's own file encoding applies when the third parameter is absent.
    uint32_t codePage = uint32_t(CurrentThread().FileEncoding);
    if (paramCount > 2 && !EncodingOf(*params[2], codePage)) return;
    // The "-RAW" encodings carry the top bit, so only the plain ones ask for a mark.
    if (codePage == CodePageUtf8) flags |= MarkUtf8;
    else if (codePage == CodePageUtf16) flags |= MarkUtf16;
    wchar_t buffer[NumberTextChars];
    const wchar_t* name = TokenText(*params[0], buffer);
    if (!*name) return;
    FileObject* file = FileObject::Open(name, flags, codePage);
    if (!file) return;
    // The reference from creating the object passes to the result, so none is added here.
    result.Symbol = TokObject;
    result.Object = file;
}

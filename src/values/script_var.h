#pragma once
// The script variable: one record per variable, holding UTF-16 text and, beside it, the
// same value cached as a 64-bit integer or a double (or a counted object reference).
// This module owns the record's storage rules: where text buffers come from and how they
// grow, the #MaxMem limit, keeping text and cached numbers consistent, the environment
// fallback of empty variables, ByRef aliases, and saving a function's locals around a
// recursive call. Finding and creating variables by name is the loader's (scopes); the
// texts of built-in and clipboard variables come from their modules through the seams
// below.
//
// Records are made in the permanent arena by the variable lists and never freed:
//     auto* var = new (ScriptArena().Allocate(sizeof(ScriptVar))) ScriptVar;
//     var->Name = ...; var->IsLocal = ...; var->Kind = ...;  (and Getter for KindBuiltIn)
// Heap buffers of variables are malloc blocks; a buffer handed over with AdoptBuffer must
// be one too.
#include <cstddef>
#include <cstdint>

#include "core/arena.h"
#include "base/exec_result.h"
#include "values/value_settings.h"
#include "values/number_text.h"

struct ScriptLine;
struct ScriptVar;
class IObject;

enum VarKind : uint8_t {
    KindAlias = 0,         // a ByRef parameter standing for AliasTarget
    KindNormal = 1,
    KindClipboard = 2,     // text produced and stored by the clipboard module
    KindClipboardAll = 3,  // reads as empty; assigning it to a variable copies a clipboard image
    KindBuiltIn = 4,       // read-only, text produced by Getter
};

enum VarAlloc : uint8_t {
    AllocNone = 0,   // Contents is SharedEmptyText
    AllocArena = 1,  // small block from the permanent arena, abandoned rather than freed
    AllocHeap = 2,   // malloc block owned by the variable
};

enum VarFlag : uint8_t {
    FlagClipImage = 0x01,    // the contents are a binary clipboard image, not text
    FlagHoldsObject = 0x02,  // Object holds a counted reference; the text is empty
    FlagStatic = 0x04,       // a static local: never saved, freed or restored by recursion
    FlagTextStale = 0x08,    // the cached number is the value; the text must be regenerated
    FlagIntCached = 0x10,
    FlagFloatCached = 0x20,
    FlagNonNumeric = 0x40,   // the text was found not to be numeric
    FlagNeverCache = 0x80,   // the text may change behind the variable's back (address taken)
};

// Bits that survive dropping the caches: everything else describes the current contents.
constexpr uint8_t FlagsKeptOnNewText = FlagNeverCache | FlagStatic | FlagHoldsObject;

// The built-in variable routine: with no buffer, the text's length (or an upper bound);
// with one, writes the text and its terminator and returns the length.
using BuiltInGetter = size_t (*)(wchar_t* buffer, const wchar_t* name);

// How FreeContents treats the buffer.
enum FreeMode : int {
    FreeReleaseMemory = 0,
    FreeUnlessStatic = 1,   // as 0, but a static variable is left untouched
    FreeKeepMemory = 2,
    FreeKeepMemoryPlain = 3,  // the plain emptying of an assignment
    FreeKeepSmall = 4,      // keeps a heap buffer of up to 4096 bytes for reuse
};

#pragma pack(push, 4)
struct ScriptVar {
    union {
        int64_t IntValue = 0;  // when FlagIntCached
        double FloatValue;     // when FlagFloatCached
        IObject* Object;       // when FlagHoldsObject
    };
    wchar_t* Contents = SharedEmptyText;  // always NUL-terminated
    union {
        uint32_t ByteLength = 0;  // terminator excluded; odd only for a clipboard image
        ScriptVar* AliasTarget;   // KindAlias: never another alias
    };
    union {
        uint32_t Capacity = 0;    // bytes; 0 while Contents is SharedEmptyText
        BuiltInGetter Getter;     // KindBuiltIn
    };
    uint8_t AllocKind = AllocNone;
    uint8_t Attributes = 0;
    uint8_t IsLocal = 0;
    uint8_t Kind = KindNormal;
    const wchar_t* Name = nullptr;  // as first written; permanent text

    ScriptVar* Resolved() { return Kind == KindAlias ? AliasTarget : this; }
    const ScriptVar* Resolved() const { return Kind == KindAlias ? AliasTarget : this; }

    // Every operation below resolves an alias first.

    // text none + length -1: empty the variable. text none + length n: reserve room for n
    // characters (the buffer holds an empty string, ByteLength is already 2n; finish with
    // SetTextLength or CloseDirectWrite). text + length -1: measured (the variable's own
    // buffer keeps its current length). Fail has been reported (#MaxMem, out of memory).
    ExecResult AssignText(const wchar_t* text = nullptr, ptrdiff_t length = -1, bool exactSize = false,
                          bool obeyLimit = true);
    ExecResult AssignInteger(int64_t value);  // the text is made when first read
    ExecResult AssignFloat(double value);
    // A numeric literal the loader pre-parsed: a text beginning with 0 keeps its spelling
    // (007 stays 007) with the integer cached; any other is stored as the integer alone.
    ExecResult AssignNumericLiteral(const wchar_t* text, int64_t value);
    ExecResult AssignObject(IObject* object);
    // Keeps the exact text of a number when it would not be regenerated identically.
    ExecResult AssignVar(ScriptVar& source);

    void FreeContents(FreeMode mode = FreeReleaseMemory, bool skipAlias = false);

    // With a buffer: writes the text and returns its length in characters; capacity (in
    // characters, terminator included) bounds the copy when the caller knows it. With none:
    // the length, an upper bound for built-ins, so that callers can size the buffer.
    // An empty KindNormal reads as the environment variable of its name unless #NoEnv.
    size_t GetText(wchar_t* buffer = nullptr, size_t capacity = size_t(-1));
    // The text in place: the buffer of a KindNormal (regenerated first when asked), the
    // clipboard's text for KindClipboard, SharedEmptyText for the other kinds.
    wchar_t* ContentsPointer(bool refresh = true);
    // Characters of a KindNormal's text, regenerating stale text first.
    size_t TextLength();
    void SetTextLength(size_t chars);
    // After a command or native code wrote into the buffer: commits a pending clipboard
    // write for KindClipboard, otherwise drops the caches (and marks a binary image).
    ExecResult CloseDirectWrite(bool binary = false);
    ExecResult AssignClipboardText(const wchar_t* text, ptrdiff_t length, size_t chars);
    // In-place append while the buffer has room to spare; false: assign the whole text.
    bool AppendIfRoom(const wchar_t* text, size_t chars);
    // Appends to the current text of a heap buffer (no object, no stale text, `text` not in
    // the buffer), growing the buffer to what assigning the whole text would give it. Fail
    // has been reported (#MaxMem, out of memory: the variable keeps its text).
    ExecResult AppendGrowing(const wchar_t* text, size_t chars);
    // Takes ownership of a malloc'd text of `chars` characters (terminated).
    ExecResult AdoptBuffer(wchar_t* heapBuffer, size_t chars);

    int64_t ToInteger(bool cache);
    double ToFloat(bool cache);
    NumberClass NumericKind(bool allowTrailingText = false);
    // The address of the text is being taken: from now on the text is the only truth.
    void MarkNoCache();
    // Regenerates stale text under the current number format.
    ExecResult RefreshText();

    // Converts bytes in a code page to the variable's text (count -1: NUL-terminated).
    ExecResult AssignFromCodePage(const char* bytes, int count, unsigned codePage);
    // Converts the text, in the variable's own buffer, to bytes in a code page;
    // ByteLength becomes the byte count.
    ExecResult ConvertToCodePage(unsigned codePage);

    IObject* HeldObject() const {
        const ScriptVar* v = Resolved();
        return (v->Attributes & FlagHoldsObject) ? v->Object : nullptr;
    }

private:
    ExecResult AssignNumber(int64_t bits8, uint8_t flags);
    ExecResult AllocateFor(size_t needBytes, bool exactSize, bool obeyLimit);
    void ReleaseObject();
    size_t EnvironmentText(wchar_t* buffer, size_t capacity);
};
#pragma pack(pop)

static_assert(sizeof(void*) != 4 || sizeof(ScriptVar) == 28, "ScriptVar is 28 bytes on the target");

inline const wchar_t* VarName(const ScriptVar* var) { return var && var->Name ? var->Name : L""; }

// ---- Process-wide settings ----
// MaxMemBytes (#MaxMem), NoEnv (#NoEnv) and ClipboardTimeoutMs are in ValueConfig()
// (values/value_settings.h), written by the directives.

// Set at load time by the line builder when the script has a SetFormat without Fast (or
// one whose first argument is not a literal: both): numbers then get their text when
// assigned, under the format in force at that moment.
struct VarSettings {
    bool EagerIntegerText = false;
    bool EagerFloatText = false;
};
VarSettings& VarConfig();

// The current thread's SetFormat settings. Owned here until the thread records exist; the
// scheduler then keeps one per thread and makes this return the current one.
struct NumberFormatSettings {
    wchar_t IntegerFormat = L'd';  // 'd' decimal, 'h' or 'H' hexadecimal
    wchar_t FloatFormat[FloatFormatCapacity] = L"%0.6f";
};
NumberFormatSettings& CurrentNumberFormat();

// ---- What higher modules register at start-up ----

// The line a run-time error of a variable is attributed to: the executor registers its
// current line. ErrorLine() is none until then.
using ErrorLineSource = ScriptLine* (*)();
ErrorLineSource SetErrorLineSource(ErrorLineSource source);  // returns the one before
ScriptLine* ErrorLine();

// Counted object references: the object model registers how they are counted. Until it
// does, taking and dropping a reference has no effect.
using ObjectRefCounter = void (*)(IObject* object);
void SetObjectRefCounting(ObjectRefCounter add, ObjectRefCounter drop);
void AddObjectRef(IObject* object);
void DropObjectRef(IObject* object);

// ---- Locals of a function around a recursive call ----

// One saved local (32 bytes on the target).
struct LocalBackupRecord {
    int64_t Value;
    ScriptVar* Var;
    wchar_t* Contents;
    uintptr_t LengthOrAlias;  // ByteLength, or AliasTarget for an alias
    uint32_t Capacity;
    uint8_t AllocKind;
    uint8_t Attributes;
    uint8_t Kind;
};
static_assert(sizeof(void*) != 4 || sizeof(LocalBackupRecord) == 32, "LocalBackupRecord is 32 bytes");

// A recursive call of a function with few locals saves them in the backup itself, without a
// heap block. The backup stays where it was made until RestoreLocals (Records may point
// into it).
constexpr uint32_t InlineBackupRecords = 4;
struct LocalBackup {
    LocalBackupRecord* Records = nullptr;  // Inline, or a heap array freed by RestoreLocals
    uint32_t Count = 0;
    LocalBackupRecord Inline[InlineBackupRecords];
};

// A function's local variables: its sorted list and its not-yet-merged list.
struct LocalVarLists {
    ScriptVar* const* Vars = nullptr;
    uint32_t VarCount = 0;
    ScriptVar* const* RecentVars = nullptr;
    uint32_t RecentCount = 0;
};

// Before a function's body runs while an earlier call of it is active: saves every
// non-static local and leaves it empty, its future buffers on the heap. False: out of
// memory (nothing changed; the caller reports).
bool BackupLocals(const LocalVarLists& locals, LocalBackup& saved);
// When that call returns: frees what the inner call left and puts the saved values back.
void RestoreLocals(const LocalVarLists& locals, LocalBackup& saved);

// The same over a function record (fields Vars, VarTotal, RecentVars, RecentVarCount).
template <typename Func>
LocalVarLists LocalsOf(const Func& func) {
    return {func.Vars, func.VarTotal, func.RecentVars, func.RecentVarCount};
}
template <typename Func>
bool BackupLocals(const Func& func, LocalBackup& saved) {
    return BackupLocals(LocalsOf(func), saved);
}
template <typename Func>
void RestoreLocals(const Func& func, LocalBackup& saved) {
    RestoreLocals(LocalsOf(func), saved);
}

// ---- The variables view ----

// One line of the variables view, cut to the buffer; CR LF ends it when room remains.
// Returns the characters written.
size_t VarListLine(ScriptVar& var, wchar_t* buffer, size_t capacity);

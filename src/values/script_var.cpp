// A variable's value: numbers cached beside the text, reading by kind, the environment
// fallback, copying between variables and objects held by reference.
#include "values/script_var.h"

#include "values/clipboard_access.h"
#include "base/chars.h"

#include <windows.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// The variable whose environment lookup found nothing at the last length query, so that
// the fetch that follows does not ask the environment again.
ScriptVar* g_lastMissingEnvVar = nullptr;

// The environment's own limit on a value, terminator included.
constexpr DWORD EnvValueMaxChars = 32767;

// AssignNumber keeps these of the old bits: whether the old text was already stale
// survives a change between integer and float caches.
constexpr uint8_t FlagsKeptByNumber = FlagNeverCache | FlagTextStale | FlagStatic | FlagHoldsObject | FlagClipImage;


// Would regenerating the text from the integer change how it is written? Leading zeros,
// a plus sign and surrounding blanks are lost in formatting.
bool SpellingMatters(const ScriptVar& var) {
    size_t length = var.ByteLength / 2;
    if (length == 0) return false;
    wchar_t first = var.Contents[0];
    return IsBlank(first) || first == L'0' || first == L'+' || IsBlank(var.Contents[length - 1]);
}

std::wstring_view TextView(ScriptVar& var) {
    wchar_t* text = var.ContentsPointer(true);
    if (var.Kind == KindNormal) return std::wstring_view(text, var.ByteLength / 2);
    return std::wstring_view(text);
}

}  // namespace

VarSettings& VarConfig() {
    static VarSettings settings;
    return settings;
}

// CurrentNumberFormat() is the running thread's setting: events/thread_state.cpp.

namespace {

ErrorLineSource g_errorLineSource = nullptr;
ObjectRefCounter g_addObjectRef = nullptr;
ObjectRefCounter g_dropObjectRef = nullptr;

}  // namespace

ErrorLineSource SetErrorLineSource(ErrorLineSource source) {
    const ErrorLineSource before = g_errorLineSource;
    g_errorLineSource = source;
    return before;
}
ScriptLine* ErrorLine() { return g_errorLineSource ? g_errorLineSource() : nullptr; }

void SetObjectRefCounting(ObjectRefCounter add, ObjectRefCounter drop) {
    g_addObjectRef = add;
    g_dropObjectRef = drop;
}

void AddObjectRef(IObject* object) {
    if (g_addObjectRef) g_addObjectRef(object);
}

void DropObjectRef(IObject* object) {
    if (g_dropObjectRef) g_dropObjectRef(object);
}

void ScriptVar::ReleaseObject() {
    if (!(Attributes & FlagHoldsObject)) return;
    IObject* object = Object;
    // Cleared before the reference goes: dropping it may run a script's __Delete, which
    // can look at this variable.
    Attributes &= uint8_t(~(FlagHoldsObject | FlagNonNumeric | FlagNeverCache));
    IntValue = 0;
    DropObjectRef(object);
}

// ---- Numbers ----

ExecResult ScriptVar::AssignNumber(int64_t bits8, uint8_t flags) {
    if (Kind == KindAlias) return AliasTarget->AssignNumber(bits8, flags);
    if (Kind != KindNormal && Kind != KindClipboard) return ExecResult::Ok;
    ReleaseObject();
    IntValue = bits8;
    Attributes = uint8_t((Attributes & FlagsKeptByNumber) | flags);
    if ((Attributes & FlagNeverCache) || Kind == KindClipboard) {
        // Someone may write into the buffer directly: the text is the only truth.
        ExecResult result = RefreshText();
        Attributes &= uint8_t(~(FlagIntCached | FlagFloatCached | FlagTextStale));
        return result;
    }
    const VarSettings& settings = VarConfig();
    if ((flags & FlagTextStale) && (((flags & FlagIntCached) && settings.EagerIntegerText) ||
                                    ((flags & FlagFloatCached) && settings.EagerFloatText)))
        return RefreshText();  // the text must show the format in force now, not at first read
    return ExecResult::Ok;
}

ExecResult ScriptVar::AssignInteger(int64_t value) { return AssignNumber(value, FlagIntCached | FlagTextStale); }

ExecResult ScriptVar::AssignFloat(double value) {
    return AssignNumber(std::bit_cast<int64_t>(value), FlagFloatCached | FlagTextStale);
}

ExecResult ScriptVar::AssignNumericLiteral(const wchar_t* text, int64_t value) {
    if (!text || text[0] != L'0') return AssignInteger(value);
    ExecResult result = AssignText(text);
    if (result != ExecResult::Ok) return result;
    return AssignNumber(value, FlagIntCached);
}

ExecResult ScriptVar::RefreshText() {
    if (Kind == KindAlias) return AliasTarget->RefreshText();
    if (!(Attributes & FlagTextStale)) return ExecResult::Ok;
    wchar_t text[FloatTextBufferSize];
    const NumberFormatSettings& format = CurrentNumberFormat();
    if (Attributes & FlagIntCached) {
        size_t length = FormatInteger(IntValue, format.IntegerFormat, text, FloatTextBufferSize);
        ExecResult result = AssignText(text, ptrdiff_t(length));
        if (result != ExecResult::Ok) return result;
        Attributes |= FlagIntCached;
        return ExecResult::Ok;
    }
    size_t length = FormatFloat(FloatValue, format.FloatFormat, text, FloatTextBufferSize);
    ExecResult result = AssignText(text, ptrdiff_t(length));
    if (result != ExecResult::Ok) return result;
    // Under a slow float format the rounded text, not the double, is the value.
    if (!VarConfig().EagerFloatText) Attributes |= FlagFloatCached;
    return ExecResult::Ok;
}

int64_t ScriptVar::ToInteger(bool cache) {
    if (Kind == KindAlias) return AliasTarget->ToInteger(cache);
    if (Attributes & FlagIntCached) return IntValue;
    int64_t value = TextToInteger(TextView(*this));
    if (cache && Kind == KindNormal && !(Attributes & FlagNeverCache)) (void)AssignNumber(value, FlagIntCached);
    return value;
}

double ScriptVar::ToFloat(bool cache) {
    if (Kind == KindAlias) return AliasTarget->ToFloat(cache);
    if (Attributes & FlagFloatCached) return FloatValue;
    if (Attributes & FlagIntCached) return double(IntValue);
    double value = TextToFloat(TextView(*this));
    if (cache && Kind == KindNormal && !(Attributes & FlagNeverCache))
        (void)AssignNumber(std::bit_cast<int64_t>(value), FlagFloatCached);
    return value;
}

NumberClass ScriptVar::NumericKind(bool allowTrailingText) {
    if (Kind == KindAlias) return AliasTarget->NumericKind(allowTrailingText);
    if (Attributes & FlagIntCached) return NumberInteger;
    if (Attributes & FlagFloatCached) return NumberFloat;
    if (Attributes & FlagNonNumeric) return NotNumeric;
    const NumberSyntax syntax = allowTrailingText ? ScriptNumber | AllowTrailingText : ScriptNumber;
    NumberClass kind = ClassifyNumber(TextView(*this), syntax);
    if (kind == NotNumeric && Kind == KindNormal && !(Attributes & FlagNeverCache)) Attributes |= FlagNonNumeric;
    return kind;
}

void ScriptVar::MarkNoCache() {
    if (Kind == KindAlias) return AliasTarget->MarkNoCache();
    if (Attributes & FlagNeverCache) return;
    (void)RefreshText();
    Attributes &= uint8_t(~(FlagIntCached | FlagFloatCached | FlagNonNumeric | FlagTextStale));
    Attributes |= FlagNeverCache;
}

// ---- Objects and copies ----

ExecResult ScriptVar::AssignObject(IObject* object) {
    if (Kind == KindAlias) return AliasTarget->AssignObject(object);
    // Only an ordinary variable can hold a reference; an object's text is empty.
    if (!object || Kind != KindNormal) return AssignText();
    // The new reference first: the old value may be the last holder of this very object.
    AddObjectRef(object);
    uint8_t keep = Attributes & FlagStatic;
    FreeContents(FreeReleaseMemory);
    Object = object;
    Attributes = uint8_t(keep | FlagHoldsObject | FlagNonNumeric | FlagNeverCache);
    return ExecResult::Ok;
}

ExecResult ScriptVar::AssignVar(ScriptVar& sourceVar) {
    if (Kind == KindAlias) return AliasTarget->AssignVar(sourceVar);
    ScriptVar& source = *sourceVar.Resolved();
    if (&source == this) return ExecResult::Ok;
    const uint8_t bits = source.Attributes;

    if (bits & FlagIntCached) {
        if (!(bits & FlagTextStale) && SpellingMatters(source)) {
            ExecResult result = AssignText(source.Contents, ptrdiff_t(source.ByteLength / 2));
            if (result != ExecResult::Ok) return result;
            return AssignNumber(source.IntValue, FlagIntCached);
        }
        return AssignNumber(source.IntValue, FlagIntCached | FlagTextStale);
    }
    if (bits & FlagFloatCached) {
        if (bits & FlagTextStale) return AssignNumber(source.IntValue, FlagFloatCached | FlagTextStale);
        ExecResult result = AssignText(source.Contents, ptrdiff_t(source.ByteLength / 2));
        if (result != ExecResult::Ok) return result;
        return AssignNumber(source.IntValue, FlagFloatCached);
    }
    if (bits & FlagClipImage) {
        if (Kind == KindClipboard) return Clipboard() ? Clipboard()->PutImage(source) : ExecResult::Fail;
        if (Kind != KindNormal || Contents == source.Contents) return ExecResult::Ok;
        // An image may have an odd length; its two bytes after the end are copied too.
        const size_t bytes = source.ByteLength;
        ExecResult result = AssignText(nullptr, ptrdiff_t((bytes + 1) / 2), true, false);
        if (result != ExecResult::Ok) return result;
        size_t copy = bytes + sizeof(wchar_t);
        if (copy > source.Capacity) copy = source.Capacity;
        std::memcpy(Contents, source.Contents, copy);
        ByteLength = uint32_t(bytes);
        Attributes |= FlagClipImage;
        return ExecResult::Ok;
    }
    if (bits & FlagHoldsObject) return AssignObject(source.Object);
    if (source.Kind == KindNormal) return AssignText(source.Contents, ptrdiff_t(source.ByteLength / 2));

    // Built-in and clipboard texts are produced on demand.
    size_t length = source.GetText();
    auto* text = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (!text) return AssignText(nullptr, ptrdiff_t(length));  // reports the shortage
    length = source.GetText(text, length + 1);
    ExecResult result = AssignText(text, ptrdiff_t(length));
    std::free(text);
    return result;
}

// ---- Reading ----

size_t ScriptVar::EnvironmentText(wchar_t* buffer, size_t capacity) {
    if (!Name || !*Name) {
        if (buffer && capacity) buffer[0] = L'\0';
        return 0;
    }
    if (!buffer) {
        g_lastMissingEnvVar = nullptr;
        DWORD size = GetEnvironmentVariableW(Name, nullptr, 0);
        if (size == 0) {
            g_lastMissingEnvVar = this;
            return 0;
        }
        return size - 1;
    }
    if (capacity == 0) return 0;
    if (g_lastMissingEnvVar == this) {
        buffer[0] = L'\0';
        return 0;
    }
    static wchar_t value[EnvValueMaxChars];
    DWORD length = GetEnvironmentVariableW(Name, value, EnvValueMaxChars);
    if (length >= EnvValueMaxChars) length = 0;  // did not fit: cannot happen within the limit
    if (length >= capacity) length = DWORD(capacity - 1);
    std::memcpy(buffer, value, length * sizeof(wchar_t));
    buffer[length] = L'\0';
    return length;
}

size_t ScriptVar::GetText(wchar_t* buffer, size_t capacity) {
    if (Kind == KindAlias) return AliasTarget->GetText(buffer, capacity);
    switch (Kind) {
    case KindNormal: {
        if (Attributes & FlagTextStale) (void)RefreshText();
        size_t length = ByteLength / 2;
        if (length == 0 && !ValueConfig().NoEnv && !(Attributes & FlagHoldsObject))
            return EnvironmentText(buffer, capacity);
        if (!buffer) return length;
        if (buffer == Contents) return length;
        if (capacity == 0) return 0;
        if (length >= capacity) length = capacity - 1;
        std::memmove(buffer, Contents, length * sizeof(wchar_t));
        buffer[length] = L'\0';
        return length;
    }
    case KindClipboard:
        if (const ClipboardAccess* clipboard = Clipboard()) {
            const ptrdiff_t length = clipboard->ReadText(buffer, capacity);
            if (length >= 0) return size_t(length);
        }
        break;
    case KindBuiltIn:
        if (Getter) return Getter(buffer, Name);
        break;
    default:
        break;
    }
    if (buffer && capacity) buffer[0] = L'\0';
    return 0;
}

wchar_t* ScriptVar::ContentsPointer(bool refresh) {
    if (Kind == KindAlias) return AliasTarget->ContentsPointer(refresh);
    if (Kind == KindNormal) {
        if (refresh && (Attributes & FlagTextStale)) (void)RefreshText();
        return Contents;
    }
    if (Kind == KindClipboard && Clipboard()) return Clipboard()->TextPointer();
    return SharedEmptyText;
}

size_t ScriptVar::TextLength() {
    if (Kind == KindAlias) return AliasTarget->TextLength();
    if (Kind != KindNormal) return 0;
    if (Attributes & FlagTextStale) (void)RefreshText();
    return ByteLength / 2;
}

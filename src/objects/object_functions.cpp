// Object(), IsObject() and the Obj... functions.
#include "objects/object_functions.h"

#include <cwchar>
#include <new>

#include "objects/object.h"

namespace {

// The result token on entry carries the function's name; the member code expects an
// empty result with the scratch buffer.
wchar_t* StartResult(ExprToken& result) {
    wchar_t* scratch = result.Scratch;
    result.Symbol = TokString;
    result.Text = L"";
    result.Scratch = scratch;
    result.HeapText = nullptr;
    return scratch;
}

}  // namespace

void BuiltInObject(ExprToken& result, ExprToken* params[], int paramCount) {
    StartResult(result);
    if (paramCount == 1) {
        // The address of an object the script already holds: only a live one is taken.
        const int64_t address = TokenToInteger(*params[0]);
        if (address < 1024 || uint64_t(address) > UINTPTR_MAX || !IsLiveObject(uintptr_t(address))) return;
        auto* object = reinterpret_cast<IObject*>(uintptr_t(address));
        object->AddReference();
        result.Symbol = TokObject;
        result.Object = object;
        return;
    }
    if (paramCount % 2) return;
    auto* object = new (std::nothrow) Object;
    if (!object) return;
    for (int i = 0; i + 1 < paramCount; i += 2)
        if (!object->SetPair(*params[i], *params[i + 1])) {
            object->DropReference();
            return;
        }
    result.Symbol = TokObject;
    result.Object = object;
}

void BuiltInIsObject(ExprToken& result, ExprToken* params[], int paramCount) {
    int64_t all = 1;
    for (int i = 0; i < paramCount; ++i)
        if (!TokenObject(*params[i])) {
            all = 0;
            break;
        }
    result.Symbol = TokInteger;
    result.Integer = all;
}

void BuiltInObjMethod(ExprToken& result, ExprToken* params[], int paramCount) {
    const wchar_t* name = result.Text + 3;  // after "Obj"
    StartResult(result);
    auto* object = dynamic_cast<Object*>(TokenObject(*params[0]));
    if (!object) return;
    object->AddReference();  // a released value's __Delete could drop the last other one
    ExprToken** rest = params + 1;
    const int restCount = paramCount - 1;
    if (_wcsicmp(name, L"Insert") == 0) object->Insert(result, rest, restCount);
    else if (_wcsicmp(name, L"Remove") == 0) object->Remove(result, rest, restCount);
    else if (_wcsicmp(name, L"MinIndex") == 0) object->MinMaxIndex(result, false);
    else if (_wcsicmp(name, L"MaxIndex") == 0) object->MinMaxIndex(result, true);
    else if (_wcsicmp(name, L"GetCapacity") == 0) object->GetCapacity(result, rest, restCount);
    else if (_wcsicmp(name, L"SetCapacity") == 0) object->SetCapacity(result, rest, restCount);
    else if (_wcsicmp(name, L"GetAddress") == 0) object->GetAddress(result, rest, restCount);
    else if (_wcsicmp(name, L"NewEnum") == 0) object->NewEnum(result);
    object->DropReference();
}

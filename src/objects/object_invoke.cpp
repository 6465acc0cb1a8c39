// Member access from expressions: the routine behind x.y, x[k], x.y := v and x.y(), the
// DefaultBase for values that are not objects, and the start-up installation.
#include <cwchar>

#include "objects/object.h"
#include "values/script_var.h"

namespace {

void AddRef(IObject* object) { object->AddReference(); }
void DropRef(IObject* object) { object->DropReference(); }

bool IsBaseKey(ExprToken& token) {
    if (TokenObject(token)) return false;
    wchar_t buffer[NumberTextChars];
    size_t length = 0;
    const wchar_t* text = TokenText(token, buffer, &length);
    return _wcsicmp(text, L"base") == 0;
}

}  // namespace

MetaObject& DefaultBase() {
    // Never destroyed: values may use it until the process is gone.
    static auto* base = new MetaObject;
    return *base;
}

void InvokeObjectMember(ExprToken& result, ExprToken* params[], int count) {
    const int access = InvokeTypeOf(result);
    const int flags = access == InvokeSet ? IObject::FlagSet : access == InvokeCall ? IObject::FlagCall : 0;
    wchar_t* scratch = result.Scratch;
    ResetResult(result, scratch);
    if (count < 1) return;
    ExprToken& target = *params[0];
    if (IObject* object = TokenObject(target)) {
        // A variable's object must outlive the access even if the access empties the variable.
        object->AddReference();
        ExprToken self;
        self.Symbol = TokObject;
        self.Object = object;
        self.Link = nullptr;
        (void)object->CallMember(result, self, flags, params + 1, count - 1);
        object->DropReference();
        return;
    }
    MetaObject& base = DefaultBase();
    const int r = base.CallMember(result, target, flags | IObject::FlagViaBase | IObject::FlagMetaLookup, params + 1,
                                  count - 1);
    if (r != ResultUnhandled || access == InvokeCall || count < 2 || !IsBaseKey(*params[1])) return;
    ResetResult(result, scratch);
    if (count == 2 && access == InvokeGet) {
        result.Symbol = TokObject;
        result.Object = &base;
        return;
    }
    if (count > 2) {
        ExprToken self;
        self.Symbol = TokObject;
        self.Object = &base;
        self.Link = nullptr;
        (void)base.CallMember(result, self, flags, params + 2, count - 2);
    }
}

void InstallObjectModel() {
    SetObjectInvokeRoutine(InvokeObjectMember);
    SetObjectRefCounting(AddRef, DropRef);
}

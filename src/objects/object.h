#pragma once
// The script object model: the interface every script object implements, the counted
// base, the associative Object with its sorted key groups, its enumerator, and the
// DefaultBase that serves member access on values that are not objects.
//
// Expressions reach objects only through the member routines (x.y, x[k], x.y()) and the
// Obj... built-ins; variables, fields and expression tokens hold counted references.
// Objects derived from Object (the file object) handle what Object leaves unhandled:
//     int CallMember(...) override {
//         int r = Object::CallMember(...);
//         if (r != ResultUnhandled || !(flags & FlagCall)) return r;
//         ... own methods ...
//     }
#include <cstddef>
#include <cstdint>

#include "expr/expr_token.h"

// What CallMember reports. ResultReturned: a meta-function ended with Return, which
// counts as handled and ends the access with its value.
enum InvokeResult : int { ResultHandled = 1, ResultUnhandled = 4, ResultReturned = 7 };

// The interface of every script object; the operations are in this slot order.
class IObject {
public:
    // Invoke flags: neither FlagSet nor FlagCall is a get.
    static constexpr int FlagSet = 1;
    static constexpr int FlagCall = 2;
    static constexpr int FlagAccessMask = 3;
    static constexpr int FlagViaBase = 0x10000;     // forwarded to a base for the object in `thisToken`
    static constexpr int FlagMetaLookup = 0x20000;  // try __Get/__Set/__Call first

    // `params` are the keys (a set: then the value; a call: the method name, then the
    // arguments). On entry `result` is the empty string with Scratch pointing at a
    // 256-character buffer; it leaves a value of the built-in contract (expr_token.h).
    virtual int CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[], int count) = 0;
    virtual uint32_t AddReference() = 0;
    // At count 1 the object is finalised instead (and perhaps destroyed).
    virtual uint32_t DropReference() = 0;
    // True when the object was destroyed.
    virtual bool Finalize() = 0;
    virtual ~IObject() = default;
};

// The reference count. Every counted object is registered while it lives, so that an
// address a script hands back (Object(address)) can be checked before it is used.
class ObjectBase : public IObject {
public:
    ObjectBase();
    ~ObjectBase() override;
    uint32_t AddReference() override { return ++RefCount; }
    uint32_t DropReference() override;
    bool Finalize() override;
    uint32_t References() const { return RefCount; }

protected:
    uint32_t RefCount = 1;
};

// A field's key. Which member is valid follows from the field's position (the group).
union ObjectKey {
    int32_t Integer;
    IObject* Object;  // counted
    wchar_t* Text;    // malloc'd copy
};

#pragma pack(push, 4)
struct ObjectField {
    union {
        int64_t Integer;
        double Float;
        IObject* Object;  // counted
        struct {
            wchar_t* Text;      // a malloc'd buffer, or SharedEmptyText when Capacity is 0
            uint32_t Capacity;  // characters, terminator included
        };
    };
    ObjectKey Key;
    uint32_t Symbol;  // TokInteger, TokFloat, TokString or TokObject
};
#pragma pack(pop)
static_assert(sizeof(void*) != 4 || sizeof(ObjectField) == 16, "ObjectField is 16 bytes on the target");

// How a key parameter is classified.
enum class KeyKind : uint8_t { Integer, Object, Text };
struct KeyValue {
    KeyKind Kind = KeyKind::Text;
    ObjectKey Key{};
    const wchar_t* Text = nullptr;  // KeyKind::Text: the key's text (not yet copied)
    size_t Length = 0;
};

class Object : public ObjectBase {
public:
    class Enumerator;

    Object() = default;
    ~Object() override;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    int CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[], int count) override;
    bool Finalize() override;

    // ---- Operations shared by the member syntax and the Obj... functions ----
    // Each leaves its result in `result` (empty when there is none) and bypasses bases
    // and meta-functions.
    void Insert(ExprToken& result, ExprToken* params[], int count);
    void Remove(ExprToken& result, ExprToken* params[], int count);
    void MinMaxIndex(ExprToken& result, bool max);
    void GetCapacity(ExprToken& result, ExprToken* params[], int count);
    void SetCapacity(ExprToken& result, ExprToken* params[], int count);
    void GetAddress(ExprToken& result, ExprToken* params[], int count);
    void NewEnum(ExprToken& result);

    // A key/value pair stored directly (Object(k, v, ...)); false when out of memory.
    bool SetPair(ExprToken& key, ExprToken& value);

    uint32_t FieldCount() const { return FieldCount_; }
    const ObjectField& FieldAt(uint32_t index) const { return Fields_[Physical(index)]; }
    // The kind of the key at `index` (by its group).
    KeyKind KeyKindAt(uint32_t index) const {
        return index < ObjectKeyStart_ ? KeyKind::Integer : index < StringKeyStart_ ? KeyKind::Object : KeyKind::Text;
    }
    IObject* BaseObject() const { return Base_; }

    // Key classification of a parameter: an object (or a variable holding one), an
    // integer (TokInteger, or a variable or unquoted literal that is an integer, cut to
    // 32 bits), otherwise text by TokenText (into `buffer`, NumberTextChars).
    static KeyValue ClassifyKey(ExprToken& token, wchar_t* buffer);

protected:
    // The fields are kept in one array with a gap (the unused capacity) at the place of the
    // last insertion or removal, so that runs of insertions or removals at one place (at the
    // end of the integer keys, say, with text keys after them) move nothing but the gap.
    uint32_t Physical(uint32_t index) const {
        return index < GapAt_ ? index : index + (FieldCapacity_ - FieldCount_);
    }
    ObjectField& Slot(uint32_t index) { return Fields_[Physical(index)]; }
    void MoveGap(uint32_t position);

    // The field for a key, or null; `position` is where it would be inserted.
    ObjectField* FindField(const KeyValue& key, uint32_t& position);
    ObjectField* FindTextField(const wchar_t* name, uint32_t& position);
    // A new field for `key` at `position` (from FindField), holding the empty text; null
    // when out of memory.
    ObjectField* InsertField(const KeyValue& key, uint32_t position);
    // Stores a token's value in a field (text is copied); false when out of memory. What
    // the field held before goes to `old` for the caller to free (FreeValue) once it no
    // longer needs the field: freeing may run a script's __Delete, which may move fields.
    static bool StoreValue(ObjectField& field, ExprToken& value, ObjectField& old);
    // The field's value into `result` (text copied, an object with a new reference).
    static void ReadValue(const ObjectField& field, ExprToken& result);
    static void FreeValue(ObjectField& field);
    void RemoveFields(uint32_t first, uint32_t last);  // [first, last), values freed
    bool GrowFields(uint32_t capacity);

    // The built-in method `name` (after the underscore), or false when there is none.
    bool CallBuiltInMethod(const wchar_t* name, ExprToken& result, ExprToken* params[], int count);
    // Calls a field's value (a function name or an object) for `thisToken`.
    int CallFieldValue(const ObjectField& field, ExprToken& result, ExprToken& thisToken, bool passThis,
                       ExprToken* params[], int count);
    void ReleaseAll();

    IObject* Base_ = nullptr;  // counted
    ObjectField* Fields_ = nullptr;
    uint32_t FieldCount_ = 0;
    uint32_t FieldCapacity_ = 0;
    uint32_t ObjectKeyStart_ = 0;
    uint32_t StringKeyStart_ = 0;
    uint32_t GapAt_ = 0;  // fields [0, GapAt_) come before the gap
    friend class Enumerator;
};

class Object::Enumerator : public ObjectBase {
public:
    explicit Enumerator(Object* target);
    ~Enumerator() override;
    int CallMember(ExprToken& result, ExprToken& thisToken, int flags, ExprToken* params[], int count) override;

private:
    Object* Target_;
    int32_t EnumIndex_ = -1;
};

// The base of every value that is not an object: never counted, never finalised.
class MetaObject : public Object {
public:
    uint32_t AddReference() override { return 1; }
    uint32_t DropReference() override { return 1; }
    bool Finalize() override { return false; }
};
MetaObject& DefaultBase();

// ---- Helpers for object code ----

// `result` back to the empty string, releasing what it held; the scratch buffer stays.
void ResetResult(ExprToken& result, wchar_t* scratch);
// Text into `result`: the scratch buffer up to 255 characters, else a heap buffer handed
// over (empty text when that fails).
void SetTextResult(ExprToken& result, const wchar_t* text, size_t length, wchar_t* scratch);
inline void SetIntegerResult(ExprToken& result, int64_t value) {
    result.Symbol = TokInteger;
    result.Integer = value;
}
// Whether `address` is a live counted object (the registry above).
bool IsLiveObject(uintptr_t address);

// The member routine behind MemberGetRoutine/MemberSetRoutine/MemberCallRoutine.
void InvokeObjectMember(ExprToken& result, ExprToken* params[], int count);
// Installs the member routine and the variables' object references (start-up).
void InstallObjectModel();

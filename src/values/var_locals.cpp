// Saving a function's locals while a recursive call of it runs, and putting them back.
#include "values/script_var.h"

#include <cstdlib>
#include <cstring>

namespace {

void SaveAndReset(ScriptVar& var, LocalBackupRecord& record) {
    std::memcpy(&record.Value, &var.IntValue, sizeof(record.Value));
    record.Var = &var;
    record.Contents = var.Contents;
    record.LengthOrAlias = var.Kind == KindAlias ? reinterpret_cast<uintptr_t>(var.AliasTarget) : var.ByteLength;
    record.Capacity = var.Capacity;
    record.AllocKind = var.AllocKind;
    record.Attributes = var.Attributes;
    record.Kind = var.Kind;

    // The inner layer starts empty and takes its buffers from the heap, so that they can be
    // freed when it returns; arena blocks stay with the outer layer. An object reference
    // moves into the record.
    var.Capacity = 0;
    var.Contents = SharedEmptyText;
    if (var.Kind != KindAlias) var.ByteLength = 0;
    var.Attributes = 0;
    var.AllocKind = AllocHeap;
}

void PutBack(const LocalBackupRecord& record) {
    ScriptVar& var = *record.Var;
    std::memcpy(&var.IntValue, &record.Value, sizeof(record.Value));
    var.Contents = record.Contents;
    var.Kind = record.Kind;
    if (record.Kind == KindAlias) var.AliasTarget = reinterpret_cast<ScriptVar*>(record.LengthOrAlias);
    else var.ByteLength = uint32_t(record.LengthOrAlias);
    var.Capacity = record.Capacity;
    var.AllocKind = record.AllocKind;
    var.Attributes = record.Attributes;
}

template <typename Visit>
void ForEachLocal(const LocalVarLists& locals, Visit visit) {
    for (uint32_t i = 0; i < locals.VarCount; ++i) visit(*locals.Vars[i]);
    for (uint32_t i = 0; i < locals.RecentCount; ++i) visit(*locals.RecentVars[i]);
}

}  // namespace

bool BackupLocals(const LocalVarLists& locals, LocalBackup& saved) {
    saved.Records = nullptr;
    saved.Count = 0;
    const uint64_t count = uint64_t(locals.VarCount) + locals.RecentCount;
    if (count == 0) return true;
    if (count * sizeof(LocalBackupRecord) > SIZE_MAX) return false;
    auto* records = count <= InlineBackupRecords
                        ? saved.Inline
                        : static_cast<LocalBackupRecord*>(std::malloc(size_t(count) * sizeof(LocalBackupRecord)));
    if (!records) return false;
    uint32_t used = 0;
    ForEachLocal(locals, [&](ScriptVar& var) {
        if (!(var.Attributes & FlagStatic)) SaveAndReset(var, records[used++]);
    });
    saved.Records = records;
    saved.Count = used;
    return true;
}

void RestoreLocals(const LocalVarLists& locals, LocalBackup& saved) {
    // What the inner layer left is released, including locals it created; an alias's
    // target belongs to the caller and is not touched.
    ForEachLocal(locals, [](ScriptVar& var) {
        if (var.Kind == KindAlias || (var.Attributes & FlagStatic)) return;
        if (var.Kind == KindNormal && !(var.Attributes & FlagHoldsObject) && var.AllocKind != AllocArena &&
            !(var.AllocKind == AllocHeap && var.Capacity)) {
            // Nothing to release (a number, or no text): what FreeContents would do, in place.
            var.Attributes &= FlagsKeptOnNewText;
            var.ByteLength = 0;
            return;
        }
        var.FreeContents(FreeReleaseMemory);
    });
    if (!saved.Records) return;
    for (uint32_t i = 0; i < saved.Count; ++i) PutBack(saved.Records[i]);
    if (saved.Records != saved.Inline) std::free(saved.Records);
    saved.Records = nullptr;
    saved.Count = 0;
}

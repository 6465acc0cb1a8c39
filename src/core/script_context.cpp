/*
 * Holds the single script context and start-up flags, created on first use.
 */
#include "core/script_context.h"

ScriptContext& Script() {
    static ScriptContext context;
    return context;
}

StartupFlags& Flags() {
    static StartupFlags flags;
    return flags;
}

#pragma once
// Process-wide settings of the variable model, set by directives.
#include <cstdint>

struct ValueSettings {
    bool NoEnv = false;                      // empty variables do not fall back to the environment
    uint32_t MaxMemBytes = 64u * 1024 * 1024;  // per-variable limit
    int32_t ClipboardTimeoutMs = 1000;       // -1 retries without end, 0 never retries
};

inline ValueSettings& ValueConfig() {
    static ValueSettings settings;
    return settings;
}

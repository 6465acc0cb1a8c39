#pragma once
// Key names to virtual-key codes.
#include <cstddef>
#include <cstdint>

// "vk" plus hexadecimal digits, or a single character through the current keyboard
// layout; 0 when the name is no key.
uint8_t KeyNameToVirtualKey(const wchar_t* name, size_t length);

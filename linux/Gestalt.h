// The system-version query that discovery and the store controller ask before choosing a behaviour. Linux has
// no Gestalt: this stand-in answers in the same coding (one hexadecimal digit per decimal digit, 10.6.8 is
// 0x1068) with a value that selects every newer behaviour; tests set another value to reach the older paths.
#pragma once

#include <cstdint>

// The selector for the system version ('sysv').
constexpr uint32_t gestaltSystemVersion = 0x73797376;

// The version reported when nothing else has been set: a system with every behaviour of 10.5 and later.
constexpr int32_t gestaltDefaultSystemVersion = 0x1068;

// Returns 0 and fills response for the system-version selector; any other selector gives -5551
// (gestaltUndefSelectorErr) and leaves response untouched.
int Gestalt(uint32_t selector, int32_t* response);

// Test seam: the next Gestalt calls report this version, or fail with error when it is non-zero.
void SetGestaltSystemVersion(int32_t version, int error = 0);

// Test seam: back to the default answer.
void ResetGestaltSystemVersion();

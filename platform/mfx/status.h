// Statuses that this system adds to the Media SDK's own. They travel in an mfxStatus like the SDK's.
#pragma once

#include <mfxdefs.h>

// The encoder core was stopped, or a flush interrupted a wait. The SDK's headers give -21 another name
// (a device fault that a software session never reports), so within this system the value means this.
inline constexpr mfxStatus MFX_ERR_STOPPED = static_cast<mfxStatus>(-21);

// The error latches of the filter and the output pin: which error, this filter's own or a downstream one,
// ended a sample's way. Windows only.
#pragma once

#include <windows.h>

// Latches hr; returns `aborted` for a non-zero hr, else 0.
inline HRESULT LatchError(HRESULT& latch, HRESULT hr, HRESULT aborted)
{
    latch = hr;
    return hr != S_OK ? aborted : S_OK;
}

// Takes the latched error, if any, and clears both latches: a downstream error first.
inline bool TakeLatchedError(HRESULT& downstream, HRESULT& own, HRESULT* error, bool* isOwn)
{
    *isOwn = downstream == S_OK && own != S_OK;
    *error = downstream != S_OK ? downstream : own;
    downstream = own = S_OK;
    return *error != S_OK;
}

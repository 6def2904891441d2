// Win32 errors as HRESULTs. Any thread.
#pragma once

#include <windows.h>

// HRESULT_FROM_WIN32 of a code: 0 or less unchanged, otherwise 0x80070000 with its low 16 bits.
inline HRESULT HResultFromWin32(LONG error)
{
    return error <= 0 ? static_cast<HRESULT>(error)
                      : static_cast<HRESULT>((static_cast<DWORD>(error) & 0xFFFF) | 0x80070000u);
}

// The calling thread's last error by that rule.
HRESULT HResultFromLastError();

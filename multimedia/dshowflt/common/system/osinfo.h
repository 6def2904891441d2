// Operating-system queries and small texts for dialogs and object names. Windows only.
#pragma once

#include <windows.h>

// Dispatches every queued message 2024 of the calling thread; 0.
int PumpPrivateMessages();
HRESULT IsServerInstallation(BOOL* pServer);
// 7 for Windows 10, 4, 5 and 6 for 6.1, 6.2 and 6.3, 1 for 5.1 and 5.2 workstations, 0 otherwise.
int GetOsVersionCode();
// "<prefix>.<module>.<pointer>", in a ring of texts per thread.
const WCHAR* GetUniqueObjectName(const WCHAR* prefix, const void* pointer);
// "<prefix>hh_mm_ss_mmm<suffix>" with the local time, in a ring of texts per thread.
const char* GetTimeStampedName(const char* prefix, const char* suffix);
// Shows the string resource of the control under the cursor in a static control when that control changes.
void ShowControlHelpText(HWND staticControl);
// The first "%d" of a text becomes the year; a text without one is copied.
int InsertYear(const WCHAR* text, WCHAR* out, int size);
void InsertYearInDialogItem(HWND dialog, int item);
BOOL IsNullGuid(const GUID* pGuid);
void GuidToText(WCHAR* out, const GUID& guid);  // 39 characters
// The count after one more AddRef, released again.
ULONG GetRefCount(IUnknown* pObject);

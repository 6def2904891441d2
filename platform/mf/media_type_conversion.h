// The two conversions between Media Foundation and DirectShow media types. On Windows they are the
// platform's own functions; under Wine, whose MFInitAMMediaTypeFromMFMediaType aborts the process and whose
// MFInitMediaTypeFromAMMediaType drops the frame rate and the bytes behind the bitmap header, they are
// this library's, which map the same attributes. Any thread may call them.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <mfapi.h>

// MFInitAMMediaTypeFromMFMediaType: fills *pAMType, whose format block comes from CoTaskMemAlloc and is the
// caller's to free. formatType FORMAT_VideoInfo or FORMAT_VideoInfo2 asks for that format block; GUID_NULL
// takes the format that the type was converted from (MF_MT_AM_FORMAT_TYPE), else FORMAT_VideoInfo2 for a
// video type and no format block for any other.
HRESULT ConvertMFTypeToAMMediaType(IMFMediaType* pMFType, REFGUID formatType, AM_MEDIA_TYPE* pAMType);

// MFInitMediaTypeFromAMMediaType: replaces every attribute of pMFType by those that *pAMType describes.
HRESULT ConvertAMMediaTypeToMFType(IMFMediaType* pMFType, const AM_MEDIA_TYPE* pAMType);

// Wine shows itself by an export of ntdll.dll that Windows does not have.
bool IsRunningUnderWine();

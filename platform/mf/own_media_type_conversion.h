// This library's forms of the two media-type conversions, used where the platform's cannot be; the rules are
// those of media_type_conversion.h.
#pragma once

#include <windows.h>
#include <dshow.h>
#include <mfapi.h>

HRESULT OwnMFTypeToAMMediaType(IMFMediaType* pMFType, REFGUID formatType, AM_MEDIA_TYPE* pAMType);
HRESULT OwnAMMediaTypeToMFType(IMFMediaType* pMFType, const AM_MEDIA_TYPE* pAMType);

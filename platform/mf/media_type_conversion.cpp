/*
 * Both conversions hand their arguments on unchanged, and one flag, worked out once per process,
 * chooses between the library's function and the platform's.
 */
#include "platform/mf/media_type_conversion.h"

#include "platform/mf/own_media_type_conversion.h"

bool IsRunningUnderWine()
{
    // ntdll.dll is mapped into every process, so its handle is there without loading it.
    static const bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
    return wine;
}

HRESULT ConvertMFTypeToAMMediaType(IMFMediaType* pMFType, REFGUID formatType, AM_MEDIA_TYPE* pAMType)
{
    if (IsRunningUnderWine())
        return OwnMFTypeToAMMediaType(pMFType, formatType, pAMType);
    return MFInitAMMediaTypeFromMFMediaType(pMFType, formatType, pAMType);
}

HRESULT ConvertAMMediaTypeToMFType(IMFMediaType* pMFType, const AM_MEDIA_TYPE* pAMType)
{
    if (IsRunningUnderWine())
        return OwnAMMediaTypeToMFType(pMFType, pAMType);
    return MFInitMediaTypeFromAMMediaType(pMFType, pAMType);
}

// The uncompressed input type that the transform's tests negotiate: video of one subtype and size at 25
// frames per second, with nothing else set.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <wrl/client.h>

inline Microsoft::WRL::ComPtr<IMFMediaType> MakeInputType(const GUID& subtype, UINT32 width, UINT32 height)
{
    Microsoft::WRL::ComPtr<IMFMediaType> type;
    MFCreateMediaType(&type);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    type->SetGUID(MF_MT_SUBTYPE, subtype);
    MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    MFSetAttributeRatio(type.Get(), MF_MT_FRAME_RATE, 25, 1);
    return type;
}

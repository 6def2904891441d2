// The control faces that both host engines expose, with the records they exchange. Any thread may call the
// faces; the hosts serialise them with their own locks.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <mfxvideo++.h>

#include "engine/host/encoder_records.h"

struct IConfigureVideoEncoder : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetParams(const VideoEncoderParams* /*pParams*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetParams(VideoEncoderParams* /*pParams*/) { return E_NOTIMPL; }
    virtual HRESULT STDMETHODCALLTYPE GetStatistics(VideoEncoderStatistics* pStatistics) = 0;
};

struct IShareMfxSession : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetSession(MFXVideoSession** ppSession) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSessionShared() = 0;
};

struct IExposeMfxMemTypeFlags : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetMemTypeFlags(DWORD* pFlags) = 0;
};

struct IAboutProperty : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* pName) = 0;
};

// A marker: the object is a video encoder engine.
struct IVideoEncoderProperty : public IUnknown {};

__CRT_UUID_DECL(IConfigureVideoEncoder, 0x6f3c0a51, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)
__CRT_UUID_DECL(IShareMfxSession, 0x6f3c0a52, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61)
__CRT_UUID_DECL(IExposeMfxMemTypeFlags, 0x6f3c0a53, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)
__CRT_UUID_DECL(IAboutProperty, 0x6f3c0a54, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0, 0x61)
__CRT_UUID_DECL(IVideoEncoderProperty, 0x6f3c0a55, 0x2b7e, 0x4d1a, 0x9e, 0x41, 0x3a, 0x8c, 0x52, 0x17, 0xd0,
                0x61)

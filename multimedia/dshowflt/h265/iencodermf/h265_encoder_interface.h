// The encoder's dual automation interface as C++ sees it. Its description for scripting hosts, the type
// library, is compiled from kmmfh265encoder.idl; the slots below follow it one for one. Any thread may call
// it; the object serialises the calls.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <cstdint>

#include "engine/host/encoder_interfaces.h"

enum eH265APILEVEL : int32_t { H265_APILEVEL_1 = 0 };

enum eH265CAPABILITY : int32_t {
    H265CAPABILITY_SOFTWARE = 0,
    H265CAPABILITY_QUICKSYNC = 1,
};

struct IKMMFH265Encoder : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE ResetToDefaults(eH265APILEVEL ApiLevel) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteToRegistry() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_QualityFactor(long* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_QualityFactor(long newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IFrameInterval(long* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IFrameInterval(long newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IFrameIntervalUnit(eH265FRAMEINTERVALUNIT* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IFrameIntervalUnit(eH265FRAMEINTERVALUNIT newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PFrameInterval(long* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_PFrameInterval(long newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_FrameRate(float* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_FrameRate(float newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_EnableRateControl(VARIANT_BOOL* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_EnableRateControl(VARIANT_BOOL newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BitRate(long* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_BitRate(long newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_OutputFormat(eH265OUTPUTFORMAT* pVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_OutputFormat(eH265OUTPUTFORMAT newVal) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Capability(eH265CAPABILITY* pVal) = 0;
};

// {3c1e5a40-8d27-4b6e-a1f3-52c9e07b6d10}, as in the type library.
__CRT_UUID_DECL(IKMMFH265Encoder, 0x3c1e5a40, 0x8d27, 0x4b6e, 0xa1, 0xf3, 0x52, 0xc9, 0xe0, 0x7b, 0x6d, 0x10)

// The system's own HRESULT for a processor without SSE4.1.
constexpr HRESULT KVMM_E_SSE4_NOT_AVAILABLE = static_cast<HRESULT>(0x80050051);

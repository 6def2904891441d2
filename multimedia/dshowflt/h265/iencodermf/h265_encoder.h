// The encoder's user settings: one 64-byte block behind the automation interface, IAMVideoCompression and
// stream persistence, loaded from the per-user registry value at construction. It is abstract: its IUnknown
// and the Capability property come from the transform that contains it, and so does the lock that every
// access to the block takes (the transform lock, recursive). Any thread may call it.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <mutex>

#include "common/baseclasses/persist.h"
#include "h265/iencodermf/filter_dispatch.h"
#include "h265/iencodermf/h265_encoder_interface.h"
#include "h265/iencodermf/h265_settings.h"
#include "h265/iencodermf/sequence_extractor.h"

class CH265Encoder : public CFilterDispatchImpl<IKMMFH265Encoder>,
                     public IAMVideoCompression,
                     public CPersistStream {
public:
    // Without SSE4.1, *phr becomes KVMM_E_SSE4_NOT_AVAILABLE and the block stays all zero.
    CH265Encoder(IUnknown* pOwner, HRESULT* phr);
    ~CH265Encoder() override;

    // IKMMFH265Encoder
    STDMETHODIMP ResetToDefaults(eH265APILEVEL ApiLevel) override;
    STDMETHODIMP WriteToRegistry() override;
    STDMETHODIMP get_QualityFactor(long* pVal) override;
    STDMETHODIMP put_QualityFactor(long newVal) override;
    STDMETHODIMP get_IFrameInterval(long* pVal) override;
    STDMETHODIMP put_IFrameInterval(long newVal) override;
    STDMETHODIMP get_IFrameIntervalUnit(eH265FRAMEINTERVALUNIT* pVal) override;
    STDMETHODIMP put_IFrameIntervalUnit(eH265FRAMEINTERVALUNIT newVal) override;
    STDMETHODIMP get_PFrameInterval(long* pVal) override;
    STDMETHODIMP put_PFrameInterval(long newVal) override;
    STDMETHODIMP get_FrameRate(float* pVal) override;
    STDMETHODIMP put_FrameRate(float newVal) override;
    STDMETHODIMP get_EnableRateControl(VARIANT_BOOL* pVal) override;
    STDMETHODIMP put_EnableRateControl(VARIANT_BOOL newVal) override;
    STDMETHODIMP get_BitRate(long* pVal) override;
    STDMETHODIMP put_BitRate(long newVal) override;
    STDMETHODIMP get_OutputFormat(eH265OUTPUTFORMAT* pVal) override;
    STDMETHODIMP put_OutputFormat(eH265OUTPUTFORMAT newVal) override;

    // IAMVideoCompression
    STDMETHODIMP put_KeyFrameRate(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_KeyFrameRate(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_PFramesPerKeyFrame(long) override { return E_NOTIMPL; }
    STDMETHODIMP get_PFramesPerKeyFrame(long*) override { return E_NOTIMPL; }
    STDMETHODIMP put_Quality(double) override { return S_FALSE; }
    STDMETHODIMP get_Quality(double*) override { return S_FALSE; }
    STDMETHODIMP put_WindowSize(DWORDLONG) override { return S_FALSE; }
    STDMETHODIMP get_WindowSize(DWORDLONG*) override { return S_FALSE; }
    STDMETHODIMP GetInfo(LPWSTR pszVersion, int* pcbVersion, LPWSTR pszDescription, int* pcbDescription,
                         long* pDefaultKeyFrameRate, long* pDefaultPFramesPerKey, double* pDefaultQuality,
                         long* pCapabilities) override;
    STDMETHODIMP OverrideKeyFrame(long) override { return S_FALSE; }
    STDMETHODIMP OverrideFrameSize(long, long) override { return S_FALSE; }

    // IPersistStream
    STDMETHODIMP GetClassID(CLSID* pClsid) override;
    DWORD GetSoftwareVersion() override { return SETTINGS_SOFTWARE_VERSION; }
    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;
    int SizeMax() override;

    // A copy of the block, under the lock.
    H265EncoderSettings GetSettings();

protected:
    std::recursive_mutex m_csTransform;
    H265EncoderSettings m_Settings{};
    CMediaSDKSequenceExtractor m_Extractor;

private:
    // One word of the block to a getter's caller, under the lock.
    template <class Value, class Word>
    HRESULT ReadWord(Value* pVal, Word H265EncoderSettings::*word);
    // One word of the block from a setter within the property's range; outside it E_INVALIDARG and the
    // block unchanged.
    template <class Word>
    HRESULT WriteWordInRange(Word H265EncoderSettings::*word, long newVal, unsigned long low,
                             unsigned long high);
    // The same, except that the value the word already holds passes whatever the range.
    template <class Word>
    HRESULT ChangeWordInRange(Word H265EncoderSettings::*word, long newVal, unsigned long low,
                              unsigned long high);
};

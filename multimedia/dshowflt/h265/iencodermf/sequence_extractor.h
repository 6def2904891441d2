// The stream's parameter sets before streaming starts: one black frame of the input's size is encoded with
// the current settings by an encoder of the extractor's own, and the VPS, SPS and PPS at the front of its
// first bitstream are kept, cached per settings block, picture size and aspect. The transform calls it under
// its lock on the host thread; NotifyBitstream runs on the inner encoder's delivery thread while the
// extraction waits for it.
#pragma once

#include <windows.h>

#include <memory>

#include "common/baseclasses/mtype.h"
#include "common/buffer/buffer.h"
#include "engine/core/base_encoder.h"
#include "engine/host/encoder_interfaces.h"

// What the extractor needs of its inner encoder.
class IBlankFrameEncoder {
public:
    virtual ~IBlankFrameEncoder() = default;
    // Encodes one black NV12 frame of the input's size with the settings, and returns after its bitstreams
    // have all reached the notifier and the encoder has stopped.
    virtual HRESULT EncodeBlankFrame(const H265EncoderSettings* pSettings, DWORD unused,
                                     const CMediaType* pInputType, INotifier* pNotifier) = 0;
    // The type of the last run; null before the first.
    virtual const AM_MEDIA_TYPE* LastInputType() = 0;
};

// Makes the inner encoder, "Dummy H265 Encoder".
HRESULT CreateBlankFrameEncoder(std::unique_ptr<IBlankFrameEncoder>* pOut);

class CMediaSDKSequenceExtractor : public INotifier {
public:
    CMediaSDKSequenceExtractor() = default;
    virtual ~CMediaSDKSequenceExtractor() = default;

    // The Annex B parameter sets, or with wantRecord the configuration record inside its hvcC box. The
    // buffer stays the extractor's and is valid until the next call. An extraction that yields no parameter
    // sets fails and is not cached.
    HRESULT ExtractSequenceHeader(const H265EncoderSettings* pSettings, BOOL wantRecord,
                                  const CMediaType* pInputType, CBuffer** ppOut);

    // 0, or -4 when the header cannot be stored.
    int NotifyBitstream(mfxBitstream* pBitstream) override;

    // How many black frames were encoded, for the tests.
    int GetEncodeCount() const { return m_nEncodes; }

private:
    BOOL IsCacheHit(const H265EncoderSettings* pSettings, const CMediaType* pInputType);

    H265EncoderSettings m_CachedSettings{};
    CBuffer m_AnnexB;
    CBuffer m_Record;
    std::unique_ptr<IBlankFrameEncoder> m_pDummyEncoder;
    BOOL m_bCached = FALSE;
    int m_nEncodes = 0;
};

// The bytes in front of the first NAL unit that is not a VPS, SPS or PPS; 0 when the data ends first.
int ParameterSetLength(const BYTE* data, int length);

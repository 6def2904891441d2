// The stream's parameter sets before streaming starts: one black frame of the input's size is encoded with
// the current settings by an encoder of the extractor's own, and the VPS, SPS and PPS at the front of its
// first bitstream are kept. They are cached per stream: the settings as the inner encoder takes them (the
// output format, which only packs the units, left out, and the frame rate as the rate in force), and the
// input's picture size, aspect and source rectangle. The transform calls it under its lock on the host
// thread; NotifyBitstream runs on the inner encoder's delivery thread while the extraction waits for it.
#pragma once

#include <windows.h>

#include <memory>

#include "common/baseclasses/mtype.h"
#include "common/buffer/buffer.h"
#include "engine/core/base_encoder.h"
#include "engine/host/encoder_interfaces.h"

class CMediaSDKEncVideoFilter;

class CMediaSDKSequenceExtractor : public INotifier {
public:
    CMediaSDKSequenceExtractor();
    virtual ~CMediaSDKSequenceExtractor();

    // The Annex B parameter sets, or with wantRecord the configuration record inside its hvcC box. The
    // buffer stays the extractor's and is valid until the next call. An extraction that yields no parameter
    // sets fails and is not cached.
    HRESULT ExtractSequenceHeader(const H265EncoderSettings* pSettings, BOOL wantRecord,
                                  const CMediaType* pInputType, CBuffer** ppOut);

    // 0, or -4 when the header cannot be stored.
    int NotifyBitstream(mfxBitstream* pBitstream) override;

private:
    BOOL IsCacheHit(const H265EncoderSettings* pSettings, const CMediaType* pInputType);

    H265EncoderSettings m_CachedSettings{};
    CBuffer m_AnnexB;
    CBuffer m_Record;
    // The inner encoder, "Dummy H265 Encoder", made on the first miss and kept.
    std::unique_ptr<CMediaSDKEncVideoFilter> m_pDummyEncoder;
    // The input of the last extraction: its picture is part of the key.
    CMediaType m_LastInput;
    BOOL m_bCached = FALSE;
};

// The bytes in front of the first NAL unit that is not a VPS, SPS or PPS; 0 when the data ends first.
int ParameterSetLength(const BYTE* data, int length);

/*
 * Obtains the parameter sets by running a private encoder over one blank frame and cutting them
 * off the front of what it delivers. A request is first compared with the key of the last
 * successful run; only a miss encodes again. During that run the encoder calls back into
 * NotifyBitstream, which fills the Annex B buffer that ExtractSequenceHeader checks afterwards.
 * The configuration record is derived from that buffer on first demand and then kept beside it.
 */
#include "h265/iencodermf/sequence_extractor.h"

#include <cstdlib>
#include <new>

#include "common/buffer/startcode.h"
#include "common/media/mediatype.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/params/media_utils.h"
#include "h265/iencodermf/h265_settings.h"
#include "hevcformat/hvcc.h"

namespace {

constexpr int NAL_VPS = 32;
constexpr int NAL_PPS = 34;
constexpr int NOTIFY_OUT_OF_MEMORY = -4;

// The settings as the inner encoder takes them. The output format only says how the transform packs the
// units, and a rate of 0 or below stands for the input's: taking the output type writes both into the
// settings, and a stream would otherwise start with a second black frame for the same parameter sets.
H265EncoderSettings EncoderKey(const H265EncoderSettings& settings, const CMediaType& input, mfxU32* pRateN,
                               mfxU32* pRateD)
{
    H265EncoderSettings key = settings;
    key.OutputFormat = 0;
    const LONGLONG frameTime = GetAvgTimePerFrame(&input);
    // An explicit rate wins, then the input's frame time: 400000 units of 100 ns give 25 fps. With
    // neither, the ratio stays 0/0, and two such streams still compare equal.
    const double fps = key.FrameRate > 0 ? key.FrameRate
                       : frameTime > 0   ? 10000000.0 / static_cast<double>(frameTime)
                                         : 0;
    // Cleared so that the byte comparison ignores it; the rate takes part in the key through the
    // ratio instead.
    key.FrameRate = 0;
    *pRateN = *pRateD = 0;
    if (fps > 0) {
        ConvertFrameRate(fps, pRateN, pRateD);
    }
    return key;
}

}  // namespace

CMediaSDKSequenceExtractor::CMediaSDKSequenceExtractor() = default;

CMediaSDKSequenceExtractor::~CMediaSDKSequenceExtractor() = default;

int ParameterSetLength(const BYTE* data, int length)
{
    const BYTE* end = data + length;
    const BYTE* p = data;
    while (p < end) {
        const BYTE* unit = FindStartCode(p, static_cast<int>(end - p));
        if (!unit || unit >= end) {
            return 0;
        }
        // The NAL unit type sits in the six bits above the lowest bit of the first header byte:
        // 0x40 gives 32, a VPS.
        const int type = unit[0] >> 1;
        if (type < NAL_VPS || type > NAL_PPS) {
            // Steps back over the three-byte start code, and over a fourth leading zero if there
            // is one, so that the cut falls before the whole start code. The comparison with data
            // keeps code[-1] inside the buffer.
            const BYTE* code = unit - 3;
            if (code > data && code[-1] == 0) {
                --code;
            }
            return static_cast<int>(code - data);
        }
        p = unit;
    }
    return 0;
}

int CMediaSDKSequenceExtractor::NotifyBitstream(mfxBitstream* pBitstream)
{
    // The first parameter sets stored win and later bitstreams are ignored. One that yields none
    // leaves the buffer empty, so the next delivery is tried as well.
    if (m_AnnexB.GetSize() > 0 || !pBitstream || !pBitstream->Data) {
        return 0;
    }
    const int n = ParameterSetLength(pBitstream->Data, static_cast<int>(pBitstream->DataLength));
    if (n > 0 && FAILED(m_AnnexB.SetData(pBitstream->Data, n))) {
        return NOTIFY_OUT_OF_MEMORY;
    }
    return 0;
}

BOOL CMediaSDKSequenceExtractor::IsCacheHit(const H265EncoderSettings* pSettings,
                                            const CMediaType* pInputType)
{
    if (!m_bCached || !m_pDummyEncoder) {
        return FALSE;
    }
    mfxU32 n1 = 0, d1 = 0, n2 = 0, d2 = 0;
    const H265EncoderSettings asked = EncoderKey(*pSettings, *pInputType, &n1, &d1);
    const H265EncoderSettings cached = EncoderKey(m_CachedSettings, m_LastInput, &n2, &d2);
    if (!SameH265SettingsBytes(asked, cached) || n1 != n2 || d1 != d2) {
        return FALSE;
    }
    int w1 = 0, h1 = 0, x1 = 0, y1 = 0, w2 = 0, h2 = 0, x2 = 0, y2 = 0;
    if (FAILED(GetVideoSizeAndAspect(pInputType, &w1, &h1, &x1, &y1)) ||
        FAILED(GetVideoSizeAndAspect(&m_LastInput, &w2, &h2, &x2, &y2))) {
        return FALSE;
    }
    // The picture inside a wider bitmap is what is encoded, so its rectangle counts too.
    RECT s1{}, s2{}, t{};
    GetVideoRects(pInputType, &s1, &t);
    GetVideoRects(&m_LastInput, &s2, &t);
    // Heights are compared without their sign, which only tells the row order of the bitmap: 1080
    // and -1080 are the same picture size.
    return w1 == w2 && std::abs(h1) == std::abs(h2) && x1 == x2 && y1 == y2 && EqualRect(&s1, &s2);
}

HRESULT CMediaSDKSequenceExtractor::ExtractSequenceHeader(const H265EncoderSettings* pSettings,
                                                          BOOL wantRecord, const CMediaType* pInputType,
                                                          CBuffer** ppOut)
{
    if (!ppOut) {
        return E_POINTER;
    }
    *ppOut = nullptr;
    if (!pSettings || !pInputType) {
        return E_POINTER;
    }
    if (!IsCacheHit(pSettings, pInputType)) {
        if (!m_pDummyEncoder) {
            HRESULT hr = S_OK;
            m_pDummyEncoder.reset(new (std::nothrow)
                                      CMediaSDKEncVideoFilter(L"Dummy H265 Encoder", nullptr, &hr));
            if (!m_pDummyEncoder) {
                return E_OUTOFMEMORY;
            }
            // The constructor reports its failure through hr, so a non-null object may still be
            // unusable. It is dropped here, and the next call builds a new one.
            if (FAILED(hr)) {
                m_pDummyEncoder.reset();
                return hr;
            }
            if (!m_pDummyEncoder->GetPin(0) || !m_pDummyEncoder->GetPin(1)) {
                m_pDummyEncoder.reset();
                return E_OUTOFMEMORY;
            }
        }
        // Invalidated before the encode, so a failed run cannot leave an old key paired with new
        // data. The Annex B buffer has to be empty as well, because NotifyBitstream stores nothing
        // into a filled one.
        m_bCached = FALSE;
        m_AnnexB.Reset();
        m_Record.Reset();
        const HRESULT hr = m_pDummyEncoder->EncodeBlankFrame(pSettings, 0, pInputType, this);
        if (FAILED(hr)) {
            return hr;
        }
        // A stream without parameter sets in front would leave every output type without them.
        if (m_AnnexB.GetSize() == 0) {
            return E_FAIL;
        }
        // The key is recorded only once the parameter sets are known to be there.
        m_CachedSettings = *pSettings;
        m_LastInput = *pInputType;
        m_bCached = TRUE;
    }
    if (wantRecord) {
        if (m_Record.GetSize() == 0) {
            const HRESULT hr =
                BuildHvcC(m_AnnexB.GetData(), m_AnnexB.GetSize(), &m_Record, HEVCSTREAM_HVC1_ISO);
            if (FAILED(hr)) {
                // A non-empty record counts as finished on the next call, so a partly built one
                // must not stay.
                m_Record.Reset();
                return hr;
            }
        }
        *ppOut = &m_Record;
    } else {
        *ppOut = &m_AnnexB;
    }
    return S_OK;
}

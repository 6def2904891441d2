// Frame constructors: the decoder-side counterpart of the bitstream adapter. Each turns one DirectShow media
// sample of compressed video (VC-1, H.264, H.265 or MPEG) into an SDK bitstream for a decoder, inserting the
// stream's sequence header where the decoder needs it and rewriting length prefixes as start codes. The
// bitstream's Data belongs to the constructors: each call releases the previous buffer (new[] / delete[]) and
// allocates one of exactly the needed size; FreeConstructedBitstream releases the last one. One thread at a
// time per constructor.
#pragma once

#include <windows.h>

#include <dshow.h>
#include <mfxstructures.h>

#include <memory>

#include "common/buffer/buffer.h"
#include "engine/io/avc_sequence_header.h"
#include "engine/io/nal_iterator.h"

// Releases a bitstream's buffer made by a frame constructor; the bitstream is then empty.
void FreeConstructedBitstream(mfxBitstream* bs);

class CFrameConstructor {
public:
    CFrameConstructor();
    virtual ~CFrameConstructor();
    CFrameConstructor(const CFrameConstructor&) = delete;
    CFrameConstructor& operator=(const CFrameConstructor&) = delete;

    // Output: the pending header, then the sample; the pending header is then cleared.
    virtual mfxStatus ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS);
    virtual void Reset();
    virtual void ClearPendingHeader() { m_nPendingLength = 0; }
    virtual mfxStatus GetSequenceHeader(mfxBitstream* pBS);

    // Copies the bitstream's data into the pending header when it fits; nothing otherwise.
    void SaveSequenceHeader(const mfxBitstream* pBS);

protected:
    static constexpr int kPendingCapacity = 100;

    // The sample's data; 0, or the common refusals.
    static mfxStatus GetSampleData(IMediaSample* pSample, mfxBitstream* pBS, BYTE** ppData, int* pLength);
    // Releases the old buffer and allocates `size` bytes; the bitstream is left empty when that fails.
    static bool Allocate(mfxBitstream* pBS, size_t size);
    // The SDK time of the sample's start: -1 when it has none.
    static mfxU64 SampleTime(IMediaSample* pSample);
    bool EnlargePending(int capacity);

    std::unique_ptr<BYTE[]> m_pPending;
    int m_nPendingLength = 0;
    int m_nPendingCapacity = 0;
};

class CVC1FrameConstructor : public CFrameConstructor {
public:
    // The decoder's parameters: CodecProfile, and CropW and CropH of its frame information.
    explicit CVC1FrameConstructor(const mfxVideoParam* pVideoParam) : m_pVideoParam(pVideoParam) {}

    // Without a bitstream, a simple- or main-profile sample is rewritten in place as the sequence layer.
    mfxStatus ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS) override;
    // 00 00 00 C5, the length, the data, CropH, CropW (all 4-byte little-endian) and 4 zero bytes.
    mfxStatus WriteVC1SequenceLayer(BYTE* pDst, int dstSize, const BYTE* pData, int length) const;

private:
    const mfxVideoParam* m_pVideoParam;
};

// The common part of the H.264 and H.265 constructors: units collected behind 4-byte start codes, the
// stored header put in front until a sample brings its own parameter sets.
class CNalFrameConstructor : public CFrameConstructor {
public:
    void Reset() override;

protected:
    CNalFrameConstructor(int nalLengthSize) : m_nNalLengthSize(nalLengthSize) {}
    void SetStoredHeader(const BYTE* data, int length);
    // The sample's units behind start codes, after the stored header while it is needed and the pending
    // header.
    mfxStatus MakeFrame(IMediaSample* pSample, mfxBitstream* pBS, bool h265);

    BOOL m_bInsertHeaders = TRUE;
    int m_nNalLengthSize;
    CNalIterator m_NalIterator;
    mfxBitstream m_StoredHeader{};
    CBuffer m_StoredHeaderData;
    CBuffer m_Units;  // the collection of one sample's units
};

class CAVCFrameConstructor : public CNalFrameConstructor {
public:
    // Without a header the samples carry 2-byte lengths.
    CAVCFrameConstructor();
    // The media type's format block and format type.
    CAVCFrameConstructor(const BYTE* header, int length, const GUID* formatType);

    mfxStatus ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS) override;
    // Takes the sequence header's NAL length size again, and its Annex B output as the stored header.
    void ApplySequenceHeader();

private:
    std::unique_ptr<AVCSequenceHeader> m_pHeader;
};

class CHEVCFrameConstructor : public CNalFrameConstructor {
public:
    CHEVCFrameConstructor() : CNalFrameConstructor(4) {}
    // From an hvcC record (bare or in its box).
    CHEVCFrameConstructor(const BYTE* hvcC, int length);

    mfxStatus ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS) override;
    mfxStatus GetSequenceHeader(mfxBitstream* pBS) override;
    // 0, or MFX_ERR_NOT_FOUND when the record cannot be read.
    mfxStatus SetHvcC(const BYTE* data, int length);
    // Appends a fixed user-data SEI behind the bitstream's data.
    static mfxStatus AppendDummySei(mfxBitstream* pBS);
};

class CMPEGFrameConstructor : public CFrameConstructor {
public:
    enum : int { STREAM_MPEG2 = 0, STREAM_H264 = 1, STREAM_H265 = 2 };
    CMPEGFrameConstructor(int streamType, const BYTE* header, int length);

    mfxStatus ConstructFrame(IMediaSample* pSample, mfxBitstream* pBS) override;
    void Reset() override;
    mfxStatus GetSequenceHeader(mfxBitstream* pBS) override;

private:
    BOOL m_bFirstFrame = TRUE;
    int m_nStreamType;
    CBuffer m_StoredHeader;
};

// Whether the unit whose first byte follows a start code begins a sequence of that stream type: an H.265 VPS,
// an H.264 SPS or an MPEG-2 sequence header.
bool IsSequenceStart(int streamType, BYTE headerByte);

// The 22 bytes of the fixed SEI.
extern const BYTE g_DummySei[22];

// Frames each encoded access unit for the negotiated output: Annex B passes through unchanged; in
// length-prefixed mode every start code is rewritten in place as a 4-byte big-endian NAL length, and a copy
// of the stream's parameter sets at the front of an access unit is left out, since they travel in the output
// media type. Both host engines program against CBitstreamAdapter; they set the sequence header on the host
// thread before streaming and use the adapter on their delivery thread, one bitstream at a time. No lock.
#pragma once

#include <windows.h>

#include <mfxstructures.h>

#include "common/buffer/buffer.h"

class CBitstreamAdapter {
public:
    // AdaptBitstream's results besides failures.
    static constexpr int PIECE_LAST = 0;
    static constexpr int PIECE_MORE = 8;

    CBitstreamAdapter() = default;
    CBitstreamAdapter(const CBitstreamAdapter&) = delete;
    CBitstreamAdapter& operator=(const CBitstreamAdapter&) = delete;
    virtual ~CBitstreamAdapter() = default;

    // Hooks that no engine uses; they keep their places in the interface.
    virtual void SetOption(DWORD /*option*/) {}
    virtual void Reset() {}

    // Turns the bitstream into sample payloads. Before the first call the engine sets *ppPiece to Data and
    // *pPieceLength to DataLength; after each call it delivers that piece, and calls again on PIECE_MORE.
    virtual int AdaptBitstream(mfxBitstream* bs, BYTE** ppPiece, DWORD* pPieceLength, BOOL first) = 0;

    virtual int GetOption(DWORD /*option*/, DWORD* pValue)
    {
        *pValue = 0;
        return 0;
    }
    // Whether the access unit is a random-access point.
    virtual BOOL IsKeyFrame(mfxBitstream* /*bs*/) { return TRUE; }
    virtual void SetSampleTimes(mfxBitstream* /*bs*/, LONGLONG /*start*/) {}
};

class CH265BitstreamAdapter : public CBitstreamAdapter {
public:
    // lengthPrefixed: the output subtype is hvc1, HVC1, hev1 or HEV1. phr is not written.
    CH265BitstreamAdapter(BYTE lengthPrefixed, HRESULT* phr);
    ~CH265BitstreamAdapter() override = default;

    // The Annex B VPS, SPS and PPS to leave out of the front of an access unit; null empties it.
    HRESULT SetSequenceHeader(const CBuffer* pHeader);

    // PIECE_LAST, or MFX_ERR_NOT_ENOUGH_BUFFER for no data, fewer than 5 bytes, or a 3-byte start code to
    // widen in a full buffer (the data may then be partly rewritten). Every access unit becomes one piece.
    int AdaptBitstream(mfxBitstream* bs, BYTE** ppPiece, DWORD* pPieceLength, BOOL first) override;
    // The first unit of type TRAIL_R, IDR_W_RADL, VPS or SPS decides; other types are passed over.
    BOOL IsKeyFrame(mfxBitstream* bs) override;

private:
    BYTE m_Unused = 0;
    int m_Mode;  // 1 length-prefixed, 0 pass-through
    BYTE* m_pCursor = nullptr;
    int m_Remaining = 0;
    CBuffer m_SequenceHeader;
};

/*
 * Rewrites an Annex B access unit in place so that start codes become 4-byte lengths, and tells
 * whether a unit is a key frame. AdaptBitstream walks from start code to start code with m_pCursor
 * and m_Remaining, widening 3-byte codes by moving the rest of the data up. IsKeyFrame searches
 * for start codes, so in length-prefixed mode it must see the data before AdaptBitstream replaces
 * them.
 */
#include "hevcformat/bitstream_adapter.h"

#include <cstring>

#include "hevcformat/byte_order.h"
#include "hevcformat/nal_units.h"
#include "hevcformat/parameter_sets.h"

using namespace hevc;

CH265BitstreamAdapter::CH265BitstreamAdapter(BYTE lengthPrefixed, HRESULT* /*phr*/)
    : m_Mode(lengthPrefixed ? 1 : 0)
{}

HRESULT CH265BitstreamAdapter::SetSequenceHeader(const CBuffer* pHeader)
{
    if (!pHeader) {
        m_SequenceHeader.Reset();
        return S_OK;
    }
    return m_SequenceHeader.SetData(pHeader->GetData(), pHeader->GetSize());
}

int CH265BitstreamAdapter::AdaptBitstream(mfxBitstream* bs, BYTE** ppPiece, DWORD* pPieceLength, BOOL first)
{
    // The caller's piece and length are left as they were, so the data passes through whole.
    if (!m_Mode || !first)
        return PIECE_LAST;
    if (!bs || !bs->Data || static_cast<mfxI32>(bs->DataLength) < 5)
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    BYTE* const data = bs->Data;
    BYTE* end = data + bs->DataLength;

    const int headerSize = m_SequenceHeader.GetSize();
    int skip = 0;
    // The header is left out only when the access unit begins with exactly the same bytes.
    if (headerSize > 0 && bs->DataLength >= static_cast<mfxU32>(headerSize) &&
        memcmp(data, m_SequenceHeader.GetData(), static_cast<size_t>(headerSize)) == 0)
        skip = headerSize;

    BYTE* code = FindStartCode(data + skip, static_cast<int>(end - (data + skip)));
    if (!code)
        return PIECE_LAST;
    int L = 3;
    if (skip) {
        // Clearing the last byte of the left-out header widens the code without moving any data.
        code[-4] = 0;
        L = 4;
    } else if (data[0] == 0 && data[1] == 0 && data[2] == 0) {
        L = 4;
    }
    m_pCursor = code - L;
    m_Remaining = static_cast<int>(end - m_pCursor);
    *ppPiece = m_pCursor;

    for (;;) {
        BYTE* const unit = m_pCursor + L;
        // The search ends at the end of the data.
        BYTE* next = FindStartCode(unit, m_Remaining - L);
        BYTE* nextCode = next ? const_cast<BYTE*>(StartCodeBegin(next, unit)) : nullptr;
        const int nextL = next ? static_cast<int>(next - nextCode) : 0;
        // Taken before the data moves; a shift changes the unit's position but not its length.
        const auto unitLength = static_cast<DWORD>(next ? nextCode - unit : m_Remaining - L);
        if (L == 3) {
            // A 3-byte code has no room for a 4-byte length, so the data grows by one byte, which
            // must fit in MaxLength.
            if (bs->DataLength >= bs->MaxLength)
                return MFX_ERR_NOT_ENOUGH_BUFFER;
            ++bs->DataLength;
            memmove(unit + 1, unit, static_cast<size_t>(end - unit));
            ++end;
            ++m_Remaining;
            // The following start code moved up with the rest of the data.
            if (next)
                ++nextCode;
        }
        // A 5-byte unit gets 00 00 00 05 in place of its start code.
        WriteUInt32BE(m_pCursor, unitLength);
        if (!next) {
            *pPieceLength = static_cast<DWORD>(m_pCursor - *ppPiece) + 4 + unitLength;
            return PIECE_LAST;
        }
        m_Remaining -= static_cast<int>(nextCode - m_pCursor);
        m_pCursor = nextCode;
        L = nextL;
    }
}

BOOL CH265BitstreamAdapter::IsKeyFrame(mfxBitstream* bs)
{
    if (!bs || !bs->Data || static_cast<mfxI32>(bs->DataLength) <= 0)
        return FALSE;
    const BYTE* const end = bs->Data + bs->DataLength;
    const BYTE* p = bs->Data;
    while (const BYTE* unit = FindStartCode(p, static_cast<int>(end - p))) {
        // The H.265 unit type is in bits 1 to 6 of the first header byte: 0x26 gives 19,
        // IDR_W_RADL.
        switch ((unit[0] >> 1) & 0x3F) {
        case NAL_TRAIL_R: return FALSE;
        case NAL_IDR_W_RADL:
        case NAL_VPS:
        case NAL_SPS: return TRUE;
        default: break;
        }
        p = unit + 1;
    }
    return FALSE;
}

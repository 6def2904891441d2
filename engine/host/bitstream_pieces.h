// How both engines turn one finished bitstream into output samples: its times are those of its picture, found
// in the frame times by the time stamp that the encoder returned with it;
// the adapter says whether it starts a random-access point and cuts it into the pieces that become samples
// (without an adapter the whole bitstream is one piece, and a clean point). Runs on the delivery thread.
#pragma once

#include <mfxstructures.h>

#include "engine/core/base_encoder.h"
#include "engine/host/frame_times.h"
#include "hevcformat/bitstream_adapter.h"

// deliver(piece, length, times, cleanPoint) makes and hands on one sample and answers an HRESULT; the first
// failure ends the walk. A null bitstream gives E_POINTER, an empty one S_OK and no sample; once every piece
// is out the bitstream's DataLength is 0.
template <class Deliver>
HRESULT DeliverBitstreamPieces(CBitstreamAdapter* pAdapter, FrameTimes& times, CBaseEncoder* pCore,
                               mfxBitstream* bs, Deliver deliver)
{
    if (!bs || !bs->Data) {
        return E_POINTER;
    }
    if (bs->DataLength == 0) {
        return S_OK;
    }
    if (pCore) {
        times.TakeEncoded(*pCore);
    }
    const TimePair sampleTimes = times.OutputFor(bs->TimeStamp);
    BOOL cleanPoint = TRUE;
    if (pAdapter) {
        cleanPoint = pAdapter->IsKeyFrame(bs);
        pAdapter->SetSampleTimes(bs, sampleTimes.start);
    }
    BYTE* piece = bs->Data + bs->DataOffset;
    DWORD length = bs->DataLength;
    BOOL first = TRUE;
    for (;;) {
        bool more = false;
        if (pAdapter) {
            const int r = pAdapter->AdaptBitstream(bs, &piece, &length, first);
            if (r < 0) {
                return E_UNEXPECTED;
            }
            more = r == CBitstreamAdapter::PIECE_MORE;
            first = FALSE;
        }
        const HRESULT hr = deliver(piece, length, sampleTimes, cleanPoint);
        if (FAILED(hr)) {
            return hr;
        }
        if (!more) {
            break;
        }
    }
    bs->DataLength = 0;
    return S_OK;
}

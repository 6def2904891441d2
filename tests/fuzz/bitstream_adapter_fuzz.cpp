// The bitstream adapter on arbitrary access units. The first byte chooses the stored header (a prefix of the
// data) and the spare room in the buffer; the buffer is exactly as large as the bitstream says.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "hevcformat/bitstream_adapter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t headerSize = (data[0] >> 3) % size;
    const size_t spare = data[0] & 7;
    ++data;
    --size;

    CH265BitstreamAdapter adapter(TRUE, nullptr);
    CBuffer header;
    if (header.SetData(data, static_cast<int>(headerSize < size ? headerSize : size)) != S_OK)
        return 0;
    adapter.SetSequenceHeader(&header);

    std::vector<uint8_t> buffer(data, data + size);
    buffer.resize(size + spare);
    buffer.shrink_to_fit();
    mfxBitstream bs = {};
    bs.Data = buffer.data();
    bs.DataLength = static_cast<mfxU32>(size);
    bs.MaxLength = static_cast<mfxU32>(buffer.size());
    adapter.IsKeyFrame(&bs);
    BYTE* piece = bs.Data;
    DWORD pieceLength = bs.DataLength;
    if (adapter.AdaptBitstream(&bs, &piece, &pieceLength, TRUE) == 0) {
        // The piece lies inside the data.
        if (piece < bs.Data || piece + pieceLength > bs.Data + bs.DataLength || bs.DataLength > bs.MaxLength)
            __builtin_trap();
    }
    return 0;
}

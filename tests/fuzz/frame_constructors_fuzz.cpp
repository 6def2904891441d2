// The frame constructors and the NAL iterator over arbitrary media types and samples: sequence headers and
// records of any length and content, samples with any lengths inside, every framing. Buffers are exactly as
// long as their data, so that a read past a length shows.
#include "engine/io/frame_constructors.h"
#include "engine/io/nal_iterator.h"
#include "tests/engine/io/fake_sample.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    // An exhausted input yields zeros, so the choices made from it stay defined.
    int Byte() { return size ? (--size, *data++) : 0; }
    std::vector<uint8_t> Take(size_t n)
    {
        // A request beyond the end is shortened: Take(10) with 4 bytes left returns 4 and leaves
        // the input empty.
        n = std::min(n, size);
        std::vector<uint8_t> out(data, data + n);
        data += n, size -= n;
        return out;
    }
};

// Aborts when the iterator reports a payload that is not wholly inside the bytes it was given.
void WalkUnits(const std::vector<uint8_t>& bytes, int nalLengthSize)
{
    CNalIterator it;
    it.Init(bytes.data(), static_cast<int>(bytes.size()), nalLengthSize);
    while (it.Next()) {
        const uint8_t* p = it.GetPayload();
        const int n = it.GetPayloadLength();
        if (n < 0 || p < bytes.data() || p + n > bytes.data() + bytes.size()) {
            abort();
        }
        // Reading the last byte touches the far end of the payload, and volatile keeps the read
        // from being optimised away. An empty payload has no last byte.
        volatile uint8_t sink = n ? p[n - 1] : 0;
        (void)sink;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const int kind = in.Byte() % 6;
    // Declared before the constructor object and so destroyed after it, which keeps the bytes
    // valid for as long as that object lives.
    const std::vector<uint8_t> header = in.Take(in.Byte());
    mfxVideoParam param{};
    param.mfx.CodecProfile = in.Byte() & 1 ? MFX_PROFILE_VC1_ADVANCED : MFX_PROFILE_VC1_MAIN;
    param.mfx.FrameInfo.CropW = 64, param.mfx.FrameInfo.CropH = 48;
    static const GUID* const kFormats[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEG2Video,
                                           &GUID_NULL};

    std::unique_ptr<CFrameConstructor> constructor;
    switch (kind) {
    case 0: constructor = std::make_unique<CFrameConstructor>(); break;
    case 1: constructor = std::make_unique<CVC1FrameConstructor>(&param); break;
    case 2:
        // The header's length also selects the format type: 6 bytes give 6 % 4 = 2,
        // FORMAT_MPEG2Video.
        constructor = std::make_unique<CAVCFrameConstructor>(header.data(), static_cast<int>(header.size()),
                                                             kFormats[header.size() % 4]);
        break;
    case 3:
        constructor = std::make_unique<CHEVCFrameConstructor>(header.data(), static_cast<int>(header.size()));
        break;
    case 4: constructor = std::make_unique<CHEVCFrameConstructor>(); break;
    default:
        constructor = std::make_unique<CMPEGFrameConstructor>(in.Byte() % 3, header.data(),
                                                              static_cast<int>(header.size()));
        break;
    }
    // One bitstream is carried through all the samples, even across Reset, and released once after
    // the loop.
    mfxBitstream bs{};
    // Each pass takes at least the flags byte, so the loop ends.
    while (in.size) {
        // One byte drives the whole pass and its bits overlap. For example, 0xC7 (199) walks the
        // units with length size 199 % 5 = 4, saves and fetches the sequence header, and resets
        // the constructor at the end. It also appends an SEI for kinds 3 and 4, or passes a null
        // bitstream for kind 1.
        const int flags = in.Byte();
        std::vector<uint8_t> sample = in.Take(in.Byte() * 4 + in.Byte());
        WalkUnits(sample, flags % 5);
        FakeSample media(sample, sample.size() + (flags & 8 ? 24 : 0));
        media.SetTimes(flags & 16 ? -10000000 : flags, !(flags & 32));
        constructor->ConstructFrame(&media, (flags & 64) && kind == 1 ? nullptr : &bs);
        if (flags & 128) {
            constructor->SaveSequenceHeader(&bs);
            constructor->GetSequenceHeader(&bs);
        }
        if (kind >= 3 && kind <= 4 && (flags & 4)) {
            CHEVCFrameConstructor::AppendDummySei(&bs);
        }
        if ((flags & 3) == 3) {
            constructor->Reset();
        }
    }
    FreeConstructedBitstream(&bs);
    return 0;
}

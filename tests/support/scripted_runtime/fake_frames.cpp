// The bytes of a fake frame, and reading them back out of a bitstream.

#include "tests/support/scripted_runtime/runtime_state.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Builds and recognises a tiny HEVC-style access unit: an optional prefix before key frames, a
// start code with a two-byte NAL header, then readable text such as "frame 3 time 1000". The
// reader looks for the same headers and text, so the layouts must change together.
constexpr mfxU8 NAL_IDR[] = {0, 0, 0, 1, 19 << 1, 1};
constexpr mfxU8 NAL_TRAIL[] = {0, 0, 0, 1, 1 << 1, 1};
constexpr char FRAME_TEXT[] = "frame ";

}  // namespace

std::vector<mfxU8> MakeFakeFrame(const FakeFrame& frame, std::span<const mfxU8> prefix)
{
    std::vector<mfxU8> bytes;
    if (frame.key)
        bytes.assign(prefix.begin(), prefix.end());
    const auto nal = frame.key ? std::span(NAL_IDR) : std::span(NAL_TRAIL);
    bytes.insert(bytes.end(), nal.begin(), nal.end());
    char text[64];
    const int length = std::snprintf(text, sizeof text, "%s%u time %lld", FRAME_TEXT, frame.index,
                                     static_cast<long long>(frame.timeStamp));
    // The text needs at most 42 characters (6 + 10 + 6 + 20), so it is never cut and length stays
    // within the array.
    bytes.insert(bytes.end(), text, text + length);
    return bytes;
}

std::optional<FakeFrame> ReadFakeFrame(std::span<const mfxU8> bytes)
{
    const size_t header = sizeof NAL_IDR, textLength = sizeof FRAME_TEXT - 1;
    // Adding on the left avoids the wrap that size() - 12 would have for shorter input.
    for (size_t at = 0; at + header + textLength <= bytes.size(); ++at) {
        const auto nal = bytes.subspan(at, header);
        const bool key = std::ranges::equal(nal, NAL_IDR);
        if (!key && !std::ranges::equal(nal, NAL_TRAIL))
            continue;
        const auto rest = bytes.subspan(at + header);
        // The zero that begins a following start code ends the text.
        const auto textEnd = std::ranges::find(rest, mfxU8{0});
        const std::string text(rest.begin(), textEnd);
        FakeFrame frame{.key = key};
        long long timeStamp = 0;
        if (std::sscanf(text.c_str(), "frame %u time %lld", &frame.index, &timeStamp) == 2) {
            frame.timeStamp = timeStamp;
            return frame;
        }
    }
    return std::nullopt;
}

#include "platform/mfx/x265/address_space.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace x265plugin {
namespace {

constexpr bool SMALL_ADDRESS_SPACE = sizeof(void*) == 4;
constexpr unsigned MAX_WORKERS = 8;
constexpr int MAX_FRAME_THREADS = 2;
constexpr int MAX_LOOKAHEAD = 8;
constexpr uint64_t MIB = uint64_t{1} << 20;

unsigned Processors()
{
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return std::max<DWORD>(info.dwNumberOfProcessors, 1);
}

// The pool's size as the "pools" option gives it, or one thread per processor.
unsigned Workers(const x265_param& p)
{
    const long asked = p.numaPools ? std::strtol(p.numaPools, nullptr, 10) : 0;
    return asked > 0 ? static_cast<unsigned>(asked) : Processors();
}

// Whether `bytes` of address space can be had, in pieces the size of a large picture. Reserving is the one
// test that holds under Wine too, whose own reservations look taken to VirtualQuery and are handed out all
// the same. The pieces go back at once; another thread meets the short while they are held only where the
// space is nearly gone anyway.
bool CanReserve(uint64_t bytes)
{
    constexpr uint64_t PIECE = 16 * MIB;
    std::array<void*, (4096 * MIB) / PIECE> taken{};
    const uint64_t pieces = (bytes + PIECE - 1) / PIECE;
    if (pieces > taken.size())
        return false;
    size_t count = 0;
    while (count < pieces) {
        void* piece = VirtualAlloc(nullptr, PIECE, MEM_RESERVE, PAGE_NOACCESS);
        if (!piece)
            break;
        taken[count++] = piece;
    }
    for (size_t i = 0; i < count; ++i)
        VirtualFree(taken[i], 0, MEM_RELEASE);
    return count == pieces;
}

}  // namespace

void FitAddressSpace(x265_param& p)
{
    if (!SMALL_ADDRESS_SPACE)
        return;
    // With wavefronts a frame keeps at most one worker a row of coding tree units busy, and each row stays
    // two units behind the one above it.
    const unsigned columns = (p.sourceWidth + p.maxCUSize - 1) / p.maxCUSize;
    const unsigned rows = (p.sourceHeight + p.maxCUSize - 1) / p.maxCUSize;
    const unsigned perFrame = std::max(1u, std::min(rows, (columns + 1) / 2));
    const unsigned processors = Processors();
    // x265 gives four or more processors two frame threads, eight or more three; each holds a picture's
    // worth of analysis.
    p.frameNumThreads =
        std::min<int>({processors >= 4 ? MAX_FRAME_THREADS : 1, static_cast<int>(rows + 1) / 2});
    const unsigned workers = std::min({processors, MAX_WORKERS, perFrame * p.frameNumThreads});
    x265_param_parse(&p, "pools", std::to_string(workers).c_str());
    // The look-ahead holds a picture and its quarter-size copy for every frame of its depth.
    if (p.lookaheadDepth > MAX_LOOKAHEAD)
        p.lookaheadDepth = std::max(MAX_LOOKAHEAD, p.bframes + 1);
}

uint64_t EncoderFootprint(const x265_param& p)
{
    // Measured under 32-bit Wine from 640 x 360 to 2560 x 1440, and under 64-bit Wine up to 8192 x 4096, as
    // the peak of the reserved address space over a stream, with the presets of the best quality (the
    // heaviest), the default and the best speed. The estimate lies above every 32-bit measurement but one
    // at 640 x 360, within 1 MiB of it, and above the 64-bit ones from 3840 x 2160 on. Per
    // megapixel: 54 MiB the encoder keeps whatever its settings, 4.6 MiB for every frame of the look-ahead,
    // the B pictures and the references, 8.2 MiB for every frame thread; 3.3 MiB a worker thread, 55 MiB
    // besides.
    const double megapixels = static_cast<double>(p.sourceWidth) * p.sourceHeight / 1e6;
    const int frames = p.lookaheadDepth + p.bframes + p.maxNumReferences;
    const double mib =
        megapixels * (54 + 4.6 * frames + 8.2 * std::max(p.frameNumThreads, 1)) + 3.3 * Workers(p) + 55;
    return static_cast<uint64_t>(mib * MIB);
}

bool RoomForEncoder(const x265_param& p)
{
    if (!SMALL_ADDRESS_SPACE)
        return true;
    // A quarter more, and at least 64 MiB, stays free for the host's own buffers and for what the estimate
    // misses.
    const uint64_t footprint = EncoderFootprint(p);
    return CanReserve(footprint + std::max(footprint / 4, 64 * MIB));
}

}  // namespace x265plugin

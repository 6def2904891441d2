#include "tests/support/display_order.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>

std::vector<int> SamplesInDisplayOrder(const std::vector<std::span<const uint8_t>>& samples)
{
    Bytes stream;
    std::vector<int64_t> starts;
    for (const std::span<const uint8_t> sample : samples) {
        starts.push_back(static_cast<int64_t>(stream.size()));
        stream.insert(stream.end(), sample.begin(), sample.end());
    }
    const ScratchFolder folder;
    folder.Write("in.h265", stream);
    // ffprobe lists the decoded frames in display order, each with the offset of the packet it came from.
    const ProgramResult result =
        folder.Run("ffprobe -v error -f hevc -show_entries frame=pkt_pos -of csv=p=0 in.h265 >frames.csv");
    std::vector<int> order;
    if (result.exitStatus != 0) {
        return order;
    }
    const Bytes listing = folder.Read("frames.csv");
    std::istringstream lines(std::string(listing.begin(), listing.end()));
    for (std::string line; std::getline(lines, line);) {
        long long position = -1;
        // NOLINTNEXTLINE(cert-err34-c): ffprobe writes the numbers, and a line that does not match is skipped
        if (std::sscanf(line.c_str(), "%lld", &position) != 1 || position < 0) {
            continue;
        }
        const auto after = std::upper_bound(starts.begin(), starts.end(), position);
        order.push_back(static_cast<int>(after - starts.begin()) - 1);
    }
    return order;
}

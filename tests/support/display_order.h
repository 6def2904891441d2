// Which output sample holds each picture of a stream, in display order, as ffprobe tells it: the check that
// samples carry the times of the pictures they hold, whatever order they leave in.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "tests/support/host.h"

// samples: the Annex B bytes of each sample, in the order they left. The result has, for each picture in
// display order, the index of the sample that holds its access unit; it is empty when ffprobe fails.
std::vector<int> SamplesInDisplayOrder(const std::vector<std::span<const uint8_t>>& samples);

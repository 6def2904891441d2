// Where the parameter sets of a first bitstream end.
#include <gtest/gtest.h>

#include <vector>

#include "h265/iencodermf/sequence_extractor.h"

namespace {

struct Case {
    const char* name;
    std::vector<uint8_t> data;
    int expected;
};

// NAL headers: VPS 0x40, SPS 0x42, PPS 0x44, prefix SEI 0x4E, IDR slice 0x26.
TEST(ParameterSetLength, EndsBeforeTheFirstUnitThatIsNoParameterSet)
{
    const Case cases[] = {
        {"VPS SPS PPS SEI slice",
         {0,    0, 0, 1, 0x40, 1, 0,    0, 0, 1, 0x42, 1, 0,    0, 0, 1,
          0x44, 1, 0, 0, 0,    1, 0x4E, 1, 5, 0, 0,    1, 0x26, 1, 9, 9},
         18},
        {"three-byte start code before the slice", {0, 0, 0, 1, 0x40, 1, 7, 0, 0, 1, 0x26, 1, 9, 9, 9}, 7},
        {"parameter sets only", {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1, 0, 0, 0, 1, 0x44, 1, 2, 3}, 0},
        {"a slice first", {0, 0, 0, 1, 0x26, 1, 9, 9, 9, 9}, 0},
        {"no start code", {1, 2, 3, 4, 5, 6, 7, 8}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParameterSetLength(c.data.data(), static_cast<int>(c.data.size())), c.expected) << c.name;
    }
}

}  // namespace

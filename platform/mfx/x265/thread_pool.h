// x265 sizes its pool of worker threads, and from it the number of frames it encodes at once, by the
// processor masks of the system's NUMA nodes. Where the system cannot give them (GetNumaNodeProcessorMaskEx
// fails, as under Wine), x265 counts the bits of a mask that it never filled, and both numbers change from
// one encoder to the next. Any thread.
#pragma once

#include <x265.h>

namespace x265plugin {

// Leaves `p` as it is where the masks can be had; otherwise asks for one pool of a thread per logical
// processor, which is what x265 makes on a system of one node.
void SizeThreadPool(x265_param& p);

}  // namespace x265plugin

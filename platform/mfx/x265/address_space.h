// What an x265 encoder takes of a 32-bit process's address space, where a large picture can exhaust it: caps
// on its threads and the pictures it holds, and the check that the space left holds it with room to spare.
// x265 goes on after most failed allocations and crashes later, so an encoder that might not fit is never
// opened. A 64-bit process is left as it is. Any thread.
#pragma once

#include <x265.h>

#include <cstdint>

namespace x265plugin {

// In a 32-bit process, caps the worker threads, the frames encoded at once and the look-ahead of `p` (as
// MakeX265Param and SizeThreadPool left it) by what the picture can use; elsewhere leaves `p` as it is.
void FitAddressSpace(x265_param& p);

// The most address space, in bytes, that a 32-bit encoder of `p` (after FitAddressSpace) takes once its
// stream is under way: x265 allocates the pictures of its look-ahead, references and frame threads as the
// first frames come.
uint64_t EncoderFootprint(const x265_param& p);

// Whether the process can hold an encoder of `p` and still leave its host room to work; always true in a
// 64-bit process.
bool RoomForEncoder(const x265_param& p);

}  // namespace x265plugin

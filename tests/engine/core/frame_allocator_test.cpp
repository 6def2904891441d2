/*
 * Checks the system-memory frame allocator from plane sizes up to its callback record. A frame's
 * memory id is the address of one block: a 32-byte buffer header, a 96-byte frame header and then
 * the planes, so the tests compute expected addresses from the id itself. Frames are allocated,
 * locked to get plane pointers, and freed through the response that listed them. The refusals are
 * tested as closely as the successes: wrong memory types, ids that are not frames, blocks that are
 * too small and responses freed twice.
 */
#include "engine/core/sysmem_frame_allocator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The minimum stays at 1 and count goes into the suggested number, so a count of 0 makes a request
// whose suggestion is below its minimum.
mfxFrameAllocRequest Request(mfxU32 fourcc, mfxU16 width, mfxU16 height, mfxU16 type, mfxU16 count = 2)
{
    mfxFrameAllocRequest request{};
    request.Info.FourCC = fourcc;
    request.Info.Width = request.Info.CropW = width;
    request.Info.Height = request.Info.CropH = height;
    request.Type = type;
    request.NumFrameMin = 1;
    request.NumFrameSuggested = count;
    return request;
}

constexpr mfxU16 ENCODER_SYSTEM = MFX_MEMTYPE_FROM_ENCODE | MFX_MEMTYPE_SYSTEM_MEMORY;

}  // namespace

TEST(FrameAllocator, PlaneSizes)
{
    EXPECT_EQ(SysMemFrameAllocator::GetPlaneBytes(MFX_FOURCC_NV12, 1920, 1080), 3110400u);
    // With an odd width the luma keeps all 641 columns, but the chroma has 320 whole pairs, or 640
    // bytes a row.
    EXPECT_EQ(SysMemFrameAllocator::GetPlaneBytes(MFX_FOURCC_NV12, 641, 480),
              461280u);  // 641 × 480 + 240 × 640
    // P010 has the NV12 layout with two bytes a sample: 256 luma and 128 chroma samples take 768
    // bytes.
    EXPECT_EQ(SysMemFrameAllocator::GetPlaneBytes(MFX_FOURCC_P010, 16, 16), 2u * (256 + 8 * 16));
    // Each row holds 5 luma bytes and 2 whole chroma pairs, 9 bytes, so two rows take 18.
    EXPECT_EQ(SysMemFrameAllocator::GetPlaneBytes(MFX_FOURCC_YUY2, 5, 2), 2u * (5 + 4));
    EXPECT_EQ(SysMemFrameAllocator::GetPlaneBytes(MFX_FOURCC_RGB4, 3, 2), 24u);
    // A size of 0 marks a format the allocator does not handle; AllocFrames answers
    // MFX_ERR_UNSUPPORTED for the same format.
    EXPECT_EQ(SysMemFrameAllocator::GetPlaneBytes(MFX_FOURCC_UYVY, 3, 2), 0u);
}

TEST(FrameAllocator, FramesAreHeaderedBuffersWithTheirPlanesMapped)
{
    SysMemFrameAllocator allocator;
    ASSERT_EQ(allocator.Init(nullptr), MFX_ERR_NONE);
    mfxFrameAllocRequest request = Request(MFX_FOURCC_NV12, 1920, 1080, ENCODER_SYSTEM);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(allocator.AllocFrames(&request, &response), MFX_ERR_NONE);
    ASSERT_EQ(response.NumFrameActual, 2);

    // The memory id is the buffer: "BUFF", the data size, the type; its data is "FRME", the description,
    // planes.
    const auto* block = static_cast<const mfxU8*>(response.mids[0]);
    // The header words are copied out with memcpy, which reads them from raw bytes without
    // aliasing or alignment trouble.
    mfxU32 word;
    std::memcpy(&word, block, 4);
    EXPECT_EQ(word, 0x46465542u);
    std::memcpy(&word, block + 4, 4);
    // The stored size covers the frame header and the planes, 3110496 bytes, but not the 32-byte
    // buffer header before them.
    EXPECT_EQ(word, 3110400u + 96);
    std::memcpy(&word, block + 32, 4);
    EXPECT_EQ(word, 0x454D5246u);

    mfxFrameData data{};
    ASSERT_EQ(allocator.LockFrame(response.mids[0], &data), MFX_ERR_NONE);
    EXPECT_EQ(data.Y, block + 32 + 96);
    EXPECT_EQ(data.UV, data.Y + 1920 * 1080);
    EXPECT_EQ(data.V, data.UV + 1);
    EXPECT_EQ(data.Pitch, 1920);
    data.Y[3110400 - 1] = 7;  // the last plane byte belongs to the frame
    ASSERT_EQ(allocator.UnlockFrame(response.mids[0], &data), MFX_ERR_NONE);
    // Unlocking clears the caller's record, so a plane pointer kept in it cannot be used by
    // mistake after the unlock.
    EXPECT_EQ(data.Y, nullptr);
    EXPECT_EQ(data.Pitch, 0);

    mfxHDL handle;
    // A frame in system memory has no device handle to give out.
    EXPECT_EQ(allocator.GetFrameHandle(response.mids[0], &handle), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(allocator.FreeFrames(&response), MFX_ERR_NONE);
    // The first call made the allocator forget the response, so freeing it again is reported and
    // not repeated.
    EXPECT_EQ(allocator.FreeFrames(&response), MFX_ERR_INVALID_HANDLE);
}

TEST(FrameAllocator, PlaneMapsByFourcc)
{
    SysMemFrameAllocator allocator;
    ASSERT_EQ(allocator.Init(nullptr), MFX_ERR_NONE);
    // Offsets follow from 16 × 8 = 128 luma bytes. NV12 puts UV at 128 with V one byte on; YV12
    // has V at 128 and U 8 × 4 = 32 bytes later; P010 doubles the NV12 offsets. The RGB formats
    // store blue first, so R is at 2, and their pitch is 3 or 4 times the width.
    struct Case {
        mfxU32 fourcc;
        ptrdiff_t y, u, v;  // from the first plane byte; -1: not set
        mfxU16 pitch;
    };
    // 16 × 8 frames.
    const Case cases[] = {
        {MFX_FOURCC_NV12, 0, 128, 129, 16}, {MFX_FOURCC_YV12, 0, 128 + 32, 128, 16},
        {MFX_FOURCC_P010, 0, 256, 258, 32}, {MFX_FOURCC_YUY2, 0, 1, 3, 32},
        {MFX_FOURCC_RGB3, 2, 1, 0, 48},  // R, G, B
        {MFX_FOURCC_RGB4, 2, 1, 0, 64},
    };
    for (const Case& c : cases) {
        mfxFrameAllocRequest request = Request(c.fourcc, 16, 8, ENCODER_SYSTEM, 1);
        mfxFrameAllocResponse response{};
        ASSERT_EQ(allocator.AllocFrames(&request, &response), MFX_ERR_NONE);
        mfxFrameData data{};
        ASSERT_EQ(allocator.LockFrame(response.mids[0], &data), MFX_ERR_NONE);
        const mfxU8* first = static_cast<const mfxU8*>(response.mids[0]) + 32 + 96;
        // In mfxFrameData Y, U and V share storage with R, G and B, and UV with U, so the same
        // three comparisons serve every format in the table.
        EXPECT_EQ(data.Y - first, c.y) << c.fourcc;
        EXPECT_EQ(data.U - first, c.u) << c.fourcc;
        EXPECT_EQ(data.V - first, c.v) << c.fourcc;
        EXPECT_EQ(data.Pitch, c.pitch) << c.fourcc;
        if (c.fourcc == MFX_FOURCC_RGB4) {
            EXPECT_EQ(data.A - first, 3);
        }
        ASSERT_EQ(allocator.FreeFrames(&response), MFX_ERR_NONE);
    }
}

TEST(FrameAllocator, RequestsAndForeignIds)
{
    SysMemFrameAllocator allocator;
    mfxFrameAllocRequest request = Request(MFX_FOURCC_NV12, 64, 64, ENCODER_SYSTEM);
    mfxFrameAllocResponse response{};
    // Asked before Init, so the answer is about the allocator's state although the request itself
    // is valid.
    EXPECT_EQ(allocator.AllocResponse(&request, &response), MFX_ERR_NOT_INITIALIZED);
    ASSERT_EQ(allocator.Init(nullptr), MFX_ERR_NONE);

    // A type has to name both system memory and a user of the frames. 0x0140 is the value of
    // ENCODER_SYSTEM, and each of the other two lacks one half.
    struct Case {
        mfxU16 type;
        mfxStatus result;
    };
    const Case cases[] = {
        {0x0140, MFX_ERR_NONE},
        {0x0110, MFX_ERR_UNSUPPORTED},  // encoder frames, but not in system memory
        {0x0040, MFX_ERR_UNSUPPORTED},  // system memory for nobody
    };
    for (const Case& c : cases) {
        mfxFrameAllocRequest typed = Request(MFX_FOURCC_NV12, 64, 64, c.type);
        mfxFrameAllocResponse out{};
        EXPECT_EQ(allocator.AllocFrames(&typed, &out), c.result) << c.type;
        if (c.result == MFX_ERR_NONE) {
            allocator.FreeFrames(&out);
        }
    }
    // No frames are suggested, and the allocator reports that as a failed allocation, not as
    // success with an empty response.
    mfxFrameAllocRequest none = Request(MFX_FOURCC_NV12, 64, 64, ENCODER_SYSTEM, 0);
    EXPECT_EQ(allocator.AllocFrames(&none, &response), MFX_ERR_MEMORY_ALLOC);
    mfxFrameAllocRequest zeroWidth = Request(MFX_FOURCC_NV12, 0, 64, ENCODER_SYSTEM);
    EXPECT_EQ(allocator.AllocFrames(&zeroWidth, &response), MFX_ERR_INVALID_VIDEO_PARAM);
    mfxFrameAllocRequest uyvy = Request(MFX_FOURCC_UYVY, 64, 64, ENCODER_SYSTEM);
    EXPECT_EQ(allocator.AllocFrames(&uyvy, &response), MFX_ERR_UNSUPPORTED);

    // A buffer that was never written as a frame, and memory that is not ours at all.
    SysMemBufferAllocator buffers;
    mfxMemId plain = nullptr;
    // 200 bytes leave room for the 96-byte frame header, so the refusal below cannot be blamed on
    // a block too short to hold one.
    ASSERT_EQ(buffers.AllocBuffer(200, MFX_MEMTYPE_SYSTEM_MEMORY, &plain), MFX_ERR_NONE);
    mfxFrameData data{};
    EXPECT_EQ(allocator.LockFrame(plain, &data), MFX_ERR_INVALID_HANDLE);
    // Long enough and aligned for a 32-byte buffer header to be read from it, but all zero, so the
    // mark "BUFF" is missing.
    alignas(8) mfxU8 foreign[64] = {};
    EXPECT_EQ(allocator.LockFrame(foreign, &data), MFX_ERR_INVALID_HANDLE);
    // Blocks too small for the frame header, and for the planes that a frame header describes.
    for (const mfxU32 size : {8u, 96u + 100u}) {
        mfxMemId small = nullptr;
        ASSERT_EQ(buffers.AllocBuffer(size, MFX_MEMTYPE_SYSTEM_MEMORY, &small), MFX_ERR_NONE);
        mfxU8* bytes = nullptr;
        ASSERT_EQ(buffers.LockBuffer(small, &bytes), MFX_ERR_NONE);
        if (size >= 96) {
            const mfxU32 id = 0x454D5246;  // "FRME"
            mfxFrameInfo info{};
            info.FourCC = MFX_FOURCC_NV12;
            info.Width = info.Height = 64;
            // The mark and the description are written by hand so that the block passes for a
            // frame until its size is compared with its planes.
            std::memcpy(bytes, &id, 4);
            std::memcpy(bytes + 4, &info, sizeof(info));
        }
        EXPECT_EQ(allocator.LockFrame(small, &data), MFX_ERR_INVALID_HANDLE) << size;
        EXPECT_EQ(data.Y, nullptr);
        EXPECT_EQ(buffers.FreeBuffer(small), MFX_ERR_NONE);
    }
    // This id is refused as a frame above, so the result shows that the null record is reported
    // ahead of the bad id.
    EXPECT_EQ(allocator.LockFrame(plain, nullptr), MFX_ERR_NULL_PTR);
    EXPECT_EQ(buffers.FreeBuffer(plain), MFX_ERR_NONE);
    EXPECT_EQ(buffers.AllocBuffer(8, MFX_MEMTYPE_FROM_ENCODE, &plain), MFX_ERR_UNSUPPORTED);
    EXPECT_EQ(buffers.AllocBuffer(8, MFX_MEMTYPE_SYSTEM_MEMORY, nullptr), MFX_ERR_NULL_PTR);
}

TEST(FrameAllocator, SharedDecoderResponsesAreFreedWithTheirLastUser)
{
    SysMemFrameAllocator allocator;
    ASSERT_EQ(allocator.Init(nullptr), MFX_ERR_NONE);
    // Decoder frames marked external are shared: an equal request gets the frames already
    // allocated, and each response handed out counts as one user.
    constexpr mfxU16 shared =
        MFX_MEMTYPE_FROM_DECODE | MFX_MEMTYPE_EXTERNAL_FRAME | MFX_MEMTYPE_SYSTEM_MEMORY;
    mfxFrameAllocRequest request = Request(MFX_FOURCC_NV12, 32, 32, shared, 3);
    mfxFrameAllocResponse first{}, second{};
    ASSERT_EQ(allocator.AllocFrames(&request, &first), MFX_ERR_NONE);
    ASSERT_EQ(allocator.AllocFrames(&request, &second), MFX_ERR_NONE);
    EXPECT_EQ(first.mids[0], second.mids[0]);

    mfxFrameData data{};
    ASSERT_EQ(allocator.FreeFrames(&first), MFX_ERR_NONE);
    // Two users became one with the first free, so the frames must still lock through the second
    // response.
    EXPECT_EQ(allocator.LockFrame(second.mids[0], &data), MFX_ERR_NONE);  // still there
    ASSERT_EQ(allocator.FreeFrames(&second), MFX_ERR_NONE);
    EXPECT_EQ(allocator.FreeFrames(&second), MFX_ERR_INVALID_HANDLE);

    mfxFrameAllocRequest more = Request(MFX_FOURCC_NV12, 32, 32, shared, 3);
    mfxFrameAllocResponse a{};
    ASSERT_EQ(allocator.AllocFrames(&more, &a), MFX_ERR_NONE);
    // Only the minimum rises; the suggestion stays at 3. The allocator refuses instead of adding a
    // frame to the shared response.
    more.NumFrameMin = 4;  // the kept response holds fewer
    mfxFrameAllocResponse b{};
    EXPECT_EQ(allocator.AllocFrames(&more, &b), MFX_ERR_MEMORY_ALLOC);
    // The response in a has not been freed at this point, and Close is expected to succeed all the
    // same.
    EXPECT_EQ(allocator.Close(), MFX_ERR_NONE);
}

TEST(FrameAllocator, CallbacksReachTheObject)
{
    SysMemFrameAllocator allocator;
    ASSERT_EQ(allocator.Init(nullptr), MFX_ERR_NONE);
    // The record is the C form of the allocator: plain function pointers that get the object back
    // through pthis. The calls below go through it as the SDK would.
    mfxFrameAllocator* record = allocator.GetRecord();
    mfxFrameAllocRequest request = Request(MFX_FOURCC_YUY2, 8, 8, ENCODER_SYSTEM, 1);
    mfxFrameAllocResponse response{};
    ASSERT_EQ(record->Alloc(record->pthis, &request, &response), MFX_ERR_NONE);
    mfxFrameData data{};
    ASSERT_EQ(record->Lock(record->pthis, response.mids[0], &data), MFX_ERR_NONE);
    // YUY2 takes two bytes a pixel, so a row of 8 pixels is 16 bytes.
    EXPECT_EQ(data.Pitch, 16);
    EXPECT_EQ(record->Unlock(record->pthis, response.mids[0], &data), MFX_ERR_NONE);
    // With a null pthis there is no object to pass the call to, so the callback itself has to
    // answer with an error.
    EXPECT_EQ(record->Lock(nullptr, response.mids[0], &data), MFX_ERR_MEMORY_ALLOC);
    EXPECT_EQ(record->Free(record->pthis, &response), MFX_ERR_NONE);
}

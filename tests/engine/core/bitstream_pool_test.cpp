#include "engine/core/bitstream_pool.h"

#include <gtest/gtest.h>

TEST(BitstreamPool, HandsOutItemsByExactSizeUpToTheLimit)
{
    BitstreamPool pool;
    ASSERT_EQ(pool.SetMaxCount(3), MFX_ERR_NONE);
    BitstreamItem* a = nullptr;
    BitstreamItem* b = nullptr;
    BitstreamItem* c = nullptr;
    ASSERT_EQ(pool.Get(&a, 100), MFX_ERR_NONE);
    ASSERT_EQ(pool.Get(&b, 200), MFX_ERR_NONE);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->pBitstream->MaxLength, 100u);
    EXPECT_EQ(b->pBitstream->MaxLength, 200u);
    ASSERT_NE(a->pBitstream->Data, nullptr);
    ASSERT_NE(a->pSyncPoint, nullptr);

    ASSERT_EQ(pool.Release(a), MFX_ERR_NONE);
    EXPECT_EQ(pool.Find(200), nullptr);  // b is in use
    EXPECT_EQ(pool.Find(100), a);
    // A request of another size never takes an item of this one: a third item is made instead.
    ASSERT_EQ(pool.Get(&c, 200), MFX_ERR_NONE);
    EXPECT_NE(c, a);
    EXPECT_EQ(pool.GetCount(), 3u);

    BitstreamItem* d = nullptr;
    ASSERT_EQ(pool.Get(&d, 100), MFX_ERR_NONE);  // the free item of its size
    EXPECT_EQ(d, a);
    BitstreamItem* e = reinterpret_cast<BitstreamItem*>(1);
    ASSERT_EQ(pool.Get(&e, 300), MFX_ERR_NONE);  // limit reached, all in use: the caller waits
    EXPECT_EQ(e, nullptr);
    // Once the size changes (a new bit rate), a free item of the old one takes a buffer of the new size,
    // whether larger or smaller.
    for (const mfxU32 size : {300u, 50u}) {
        ASSERT_EQ(pool.Release(a), MFX_ERR_NONE);
        ASSERT_EQ(pool.Get(&e, size), MFX_ERR_NONE);
        ASSERT_EQ(e, a);
        EXPECT_EQ(e->pBitstream->MaxLength, size);
        e->pBitstream->Data[size - 1] = 1;  // the buffer holds it
    }
    EXPECT_EQ(pool.GetCount(), 3u);
    EXPECT_EQ(pool.SetMaxCount(2), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(pool.GetMaxCount(), 3u);
}

TEST(BitstreamPool, ReleaseClearsTheRecordButKeepsTheBuffer)
{
    BitstreamPool pool;
    BitstreamItem* item = nullptr;
    ASSERT_EQ(pool.Get(&item, 64), MFX_ERR_NONE);
    mfxU8* data = item->pBitstream->Data;
    item->pBitstream->DataLength = 10;
    item->pBitstream->DataOffset = 3;
    item->pBitstream->TimeStamp = 1234;
    item->pBitstream->FrameType = MFX_FRAMETYPE_I;
    ASSERT_EQ(pool.Release(item), MFX_ERR_NONE);
    EXPECT_EQ(item->pBitstream->DataLength, 0u);
    EXPECT_EQ(item->pBitstream->DataOffset, 0u);
    EXPECT_EQ(item->pBitstream->TimeStamp, 0u);
    EXPECT_EQ(item->pBitstream->FrameType, 0);
    EXPECT_EQ(item->pBitstream->Data, data);
    EXPECT_EQ(item->pBitstream->MaxLength, 64u);

    BitstreamItem stranger{};
    EXPECT_EQ(pool.Release(&stranger), MFX_ERR_UNDEFINED_BEHAVIOR);
    EXPECT_EQ(pool.ReleaseAll(), MFX_ERR_NONE);
    EXPECT_EQ(pool.GetCount(), 0u);
}

// The encoder core's output buffers: each item is an SDK bitstream with its own data buffer and the sync
// point of the encode task that fills it. Items are created on demand up to a limit, handed out by exact
// buffer size and reused, so that steady encoding allocates nothing; once the limit is reached, a free item
// of another size takes a buffer of the size asked for. The pool takes no lock; the core calls it under its
// own.
#pragma once

#include <mfxstructures.h>

#include <cstdint>
#include <vector>

struct BitstreamItem {
    mfxBitstream* pBitstream;
    mfxSyncPoint* pSyncPoint;
};

class BitstreamPool {
public:
    static constexpr mfxU32 DEFAULT_LIMIT = 15;

    BitstreamPool() = default;
    virtual ~BitstreamPool();
    BitstreamPool(const BitstreamPool&) = delete;
    BitstreamPool& operator=(const BitstreamPool&) = delete;

    // A free item of exactly this size, or a new one while the limit allows, or else a free item of another
    // size with a new buffer; 0 with a null item when every item is in use and the limit is reached.
    mfxStatus Get(BitstreamItem** ppItem, mfxU32 size);
    mfxStatus Release(BitstreamItem* pItem);
    mfxStatus ReleaseAll();
    mfxStatus SetMaxCount(mfxU32 n);
    BitstreamItem* Find(mfxU32 size) const;

    mfxU32 GetCount() const { return m_nCount; }
    mfxU32 GetMaxCount() const { return m_nLimit; }

private:
    mfxStatus ResizeFreeItem(BitstreamItem** ppItem, mfxU32 size);

    struct Entry {
        BitstreamItem* pItem;
        int32_t bInUse;
    };
    std::vector<Entry>
        m_Entries;  // in creation order; reserved to the limit, so steady use allocates nothing
    mfxU32 m_nCount = 0;
    mfxU32 m_nLimit = DEFAULT_LIMIT;
};

#include "engine/core/bitstream_pool.h"

#include <cstring>
#include <new>

namespace {

void FreeItem(BitstreamItem* item)
{
    if (item) {
        if (item->pBitstream) {
            delete[] item->pBitstream->Data;
        }
        delete item->pBitstream;
        delete item->pSyncPoint;
        delete item;
    }
}

BitstreamItem* CreateItem(mfxU32 size)
{
    BitstreamItem* item = new (std::nothrow) BitstreamItem{};
    if (!item) {
        return nullptr;
    }
    item->pBitstream = new (std::nothrow) mfxBitstream{};
    item->pSyncPoint = new (std::nothrow) mfxSyncPoint{};
    if (item->pBitstream) {
        item->pBitstream->Data = new (std::nothrow) mfxU8[size ? size : 1];
        item->pBitstream->MaxLength = size;
    }
    if (!item->pBitstream || !item->pSyncPoint || !item->pBitstream->Data) {
        FreeItem(item);
        return nullptr;
    }
    return item;
}

}  // namespace

BitstreamPool::~BitstreamPool()
{
    ReleaseAll();
}

BitstreamItem* BitstreamPool::Find(mfxU32 size) const
{
    for (const Entry& entry : m_Entries) {
        if (!entry.bInUse && entry.pItem->pBitstream->MaxLength == size) {
            return entry.pItem;
        }
    }
    return nullptr;
}

mfxStatus BitstreamPool::Get(BitstreamItem** ppItem, mfxU32 size)
{
    for (Entry& entry : m_Entries) {
        if (!entry.bInUse && entry.pItem->pBitstream->MaxLength == size) {
            entry.bInUse = 1;
            *ppItem = entry.pItem;
            return MFX_ERR_NONE;
        }
    }
    *ppItem = nullptr;
    if (m_nCount >= m_nLimit) {
        return ResizeFreeItem(ppItem, size);
    }
    BitstreamItem* item = CreateItem(size);
    if (!item) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    try {
        if (m_Entries.capacity() < m_nLimit) {
            m_Entries.reserve(m_nLimit);
        }
        m_Entries.push_back({item, 1});
    } catch (const std::bad_alloc&) {
        FreeItem(item);
        return MFX_ERR_MEMORY_ALLOC;
    }
    ++m_nCount;
    *ppItem = item;
    return MFX_ERR_NONE;
}

mfxStatus BitstreamPool::ResizeFreeItem(BitstreamItem** ppItem, mfxU32 size)
{
    // The bitstream size changed (a new bit rate): a full pool would otherwise wait for items of the new
    // size that it may never create.
    for (Entry& entry : m_Entries) {
        if (!entry.bInUse) {
            mfxU8* data = new (std::nothrow) mfxU8[size ? size : 1];
            if (!data) {
                return MFX_ERR_MEMORY_ALLOC;
            }
            mfxBitstream* bs = entry.pItem->pBitstream;
            delete[] bs->Data;
            bs->Data = data;
            bs->MaxLength = size;
            entry.bInUse = 1;
            *ppItem = entry.pItem;
            return MFX_ERR_NONE;
        }
    }
    return MFX_ERR_NONE;
}

mfxStatus BitstreamPool::Release(BitstreamItem* pItem)
{
    for (Entry& entry : m_Entries) {
        if (entry.pItem == pItem) {
            entry.bInUse = 0;
            mfxBitstream* bs = pItem->pBitstream;
            mfxU8* data = bs->Data;
            const mfxU32 maxLength = bs->MaxLength;
            std::memset(bs, 0, sizeof(*bs));
            bs->Data = data;
            bs->MaxLength = maxLength;
            return MFX_ERR_NONE;
        }
    }
    return MFX_ERR_UNDEFINED_BEHAVIOR;
}

mfxStatus BitstreamPool::ReleaseAll()
{
    for (Entry& entry : m_Entries) {
        FreeItem(entry.pItem);
    }
    m_Entries.clear();
    m_nCount = 0;
    return MFX_ERR_NONE;
}

mfxStatus BitstreamPool::SetMaxCount(mfxU32 n)
{
    if (n < m_nCount) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    m_nLimit = n;
    return MFX_ERR_NONE;
}

// A doubly linked list of COM pointers that holds one reference on each item, such as the Media Foundation
// engine's queue of encoded samples. The caller serialises changes; GetCount may be read from any thread
// without a lock, as one atomic 32-bit read.
#pragma once

#include <windows.h>

#include <atomic>
#include <new>

namespace MediaFoundationSamples {

template <class T>
class ComPtrList {
public:
    ComPtrList() = default;
    ~ComPtrList() { Clear(); }
    ComPtrList(const ComPtrList&) = delete;
    ComPtrList& operator=(const ComPtrList&) = delete;

    // The list takes a reference of its own on p.
    HRESULT InsertBack(T* p) { return Insert(m_Anchor.prev, p); }
    HRESULT InsertFront(T* p) { return Insert(&m_Anchor, p); }

    // The list's reference passes to the caller; an empty list gives E_FAIL and *pp NULL.
    HRESULT RemoveFront(T** pp) { return Remove(m_Anchor.next, pp); }
    HRESULT RemoveBack(T** pp) { return Remove(m_Anchor.prev, pp); }

    // A new reference for the caller; the item stays.
    HRESULT GetFront(T** pp) const { return Get(m_Anchor.next, pp); }
    HRESULT GetBack(T** pp) const { return Get(m_Anchor.prev, pp); }

    DWORD GetCount() const { return m_Count.load(std::memory_order_acquire); }
    bool IsEmpty() const { return GetCount() == 0; }

    // Releases every item.
    void Clear()
    {
        while (m_Anchor.next != &m_Anchor) {
            T* item = nullptr;
            Remove(m_Anchor.next, &item);
            item->Release();
        }
    }

private:
    struct Node {
        Node* prev;
        Node* next;
        T* item;
    };

    HRESULT Insert(Node* after, T* p)
    {
        if (!p)
            return E_POINTER;
        Node* node = new (std::nothrow) Node{after, after->next, p};
        if (!node)
            return E_OUTOFMEMORY;
        p->AddRef();
        after->next->prev = node;
        after->next = node;
        m_Count.fetch_add(1, std::memory_order_release);
        return S_OK;
    }

    HRESULT Remove(Node* node, T** pp)
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (node == &m_Anchor)
            return E_FAIL;
        node->prev->next = node->next;
        node->next->prev = node->prev;
        *pp = node->item;
        delete node;
        m_Count.fetch_sub(1, std::memory_order_release);
        return S_OK;
    }

    HRESULT Get(const Node* node, T** pp) const
    {
        if (!pp)
            return E_POINTER;
        *pp = nullptr;
        if (node == &m_Anchor)
            return E_FAIL;
        *pp = node->item;
        (*pp)->AddRef();
        return S_OK;
    }

    Node m_Anchor{&m_Anchor, &m_Anchor, nullptr};
    std::atomic<DWORD> m_Count{0};
};

}  // namespace MediaFoundationSamples

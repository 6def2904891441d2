// A critical section that knows which thread holds it, so that a thread can try it without waiting behind
// another. Recursive for its owner. Windows only.
#pragma once

#include <windows.h>

class COwnerCritSec {
public:
    COwnerCritSec();
    ~COwnerCritSec();
    COwnerCritSec(const COwnerCritSec&) = delete;
    COwnerCritSec& operator=(const COwnerCritSec&) = delete;

    void Lock();
    // FALSE at once when another thread is the owner; otherwise one attempt to enter.
    BOOL TryLock();
    void Unlock();

    void SetSpinCount(DWORD spinCount);
    // One attempt to enter, without the owner's bookkeeping.
    BOOL TryEnter();

    DWORD GetOwner() const { return m_dwOwner; }
    LONG GetLockCount() const { return m_nCount; }

private:
    void Entered();

    CRITICAL_SECTION m_cs;
    volatile DWORD m_dwOwner = 0;
    LONG m_nCount = 0;
};

// Holds a COwnerCritSec for one scope.
class COwnerLock {
public:
    explicit COwnerLock(COwnerCritSec& lock) : m_Lock(lock) { m_Lock.Lock(); }
    ~COwnerLock() { m_Lock.Unlock(); }
    COwnerLock(const COwnerLock&) = delete;
    COwnerLock& operator=(const COwnerLock&) = delete;

private:
    COwnerCritSec& m_Lock;
};

#include "common/trace/ownercritsec.h"

COwnerCritSec::COwnerCritSec()
{
    InitializeCriticalSection(&m_cs);
}

COwnerCritSec::~COwnerCritSec()
{
    DeleteCriticalSection(&m_cs);
}

void COwnerCritSec::Entered()
{
    if (++m_nCount == 1) {
        m_dwOwner = GetCurrentThreadId();
    }
}

void COwnerCritSec::Lock()
{
    EnterCriticalSection(&m_cs);
    Entered();
}

BOOL COwnerCritSec::TryLock()
{
    // The owner is read without the lock: a stale value only leads to the attempt, which decides.
    DWORD owner = m_dwOwner;
    if (owner != 0 && owner != GetCurrentThreadId()) {
        return FALSE;
    }
    if (!TryEnterCriticalSection(&m_cs)) {
        return FALSE;
    }
    Entered();
    return TRUE;
}

void COwnerCritSec::Unlock()
{
    if (--m_nCount == 0) {
        m_dwOwner = 0;
    }
    LeaveCriticalSection(&m_cs);
}

void COwnerCritSec::SetSpinCount(DWORD spinCount)
{
    SetCriticalSectionSpinCount(&m_cs, spinCount);
}

BOOL COwnerCritSec::TryEnter()
{
    return TryEnterCriticalSection(&m_cs);
}

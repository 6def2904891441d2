// The scoped guard of the encoder core's lock.
#pragma once

#include "engine/core/base_encoder.h"

class CBaseEncoder::Lock {
public:
    explicit Lock(CBaseEncoder* pCore) : m_pSection(&pCore->m_csLock) { EnterCriticalSection(m_pSection); }
    ~Lock() { LeaveCriticalSection(m_pSection); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* m_pSection;
};

// A reference time in 100-nanosecond units, as the DirectShow base classes pass it around.
#pragma once

#include <windows.h>

#include <strmif.h>

class CRefTime {
public:
    REFERENCE_TIME m_time = 0;

    CRefTime() = default;
    CRefTime(REFERENCE_TIME time) : m_time(time) {}
    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME time)
    {
        m_time = time;
        return *this;
    }
    LONG Millisecs() const { return static_cast<LONG>(m_time / 10000); }
};

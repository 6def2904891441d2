// The rotating text buffers of the name functions: a ring of `Count` buffers of `Size` characters per thread.
#pragma once

#include <cstdarg>
#include <cstdio>

template <typename Char, int Count, int Size>
class TextRing {
public:
    Char* Next()
    {
        m_nIndex = (m_nIndex + 1) % Count;
        return m_Buffers[m_nIndex];
    }
    static constexpr int size = Size;

private:
    Char m_Buffers[Count][Size] = {};
    int m_nIndex = 0;
};

// Formats into the next buffer of a thread's ring.
template <int Count, int Size>
const char* RingPrintf(TextRing<char, Count, Size>& ring, const char* format, ...)
{
    char* out = ring.Next();
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(out, Size, format, arguments);
    va_end(arguments);
    return out;
}

/*
 * Returns the table's own string for a known code, while an atomic counter gives each unknown code
 * the next slot of the ring.
 */
#include "engine/params/code_text.h"

#include <cstdio>

const char* CodeTexts::Text(int code, std::span<const CODE_NAME> table)
{
    if (const CODE_NAME* row =
            FindCodeName(static_cast<DWORD>(code), table.data(), static_cast<int>(table.size()))) {
        return row->name;
    }
    char* text = m_szTexts[m_nNext.fetch_add(1, std::memory_order_relaxed) % RING_SIZE];
    snprintf(text, TEXT_SIZE, m_szFormat, code, static_cast<unsigned>(code));
    return text;
}

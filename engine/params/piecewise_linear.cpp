#include "engine/params/piecewise_linear.h"

#include <algorithm>

void CPiecewiseLinear::AddPoint(double key, double value)
{
    const auto at = std::lower_bound(m_Keys.begin(), m_Keys.end(), key);
    if (at != m_Keys.end() && *at == key) {
        return;
    }
    const auto index = at - m_Keys.begin();
    m_Keys.insert(at, key);
    m_Values.insert(m_Values.begin() + index, value);
}

double CPiecewiseLinear::operator()(double x) const
{
    const size_t n = m_Keys.size();
    if (n < 2) {
        return 0;
    }
    // right = the smallest key above x; left = the one before it.
    size_t right = std::upper_bound(m_Keys.begin(), m_Keys.end(), x) - m_Keys.begin();
    size_t left;
    if (right == 0) {
        left = 0;
        right = 1;
    } else if (right == n) {
        left = n - 2;
        right = n - 1;
    } else {
        left = right - 1;
    }
    return m_Values[left] +
           (m_Values[right] - m_Values[left]) * (x - m_Keys[left]) / (m_Keys[right] - m_Keys[left]);
}

// A piecewise-linear function through a set of points, extrapolated beyond them. Used for the default
// bit-rate curves.
#pragma once

#include <cstddef>
#include <vector>

class CPiecewiseLinear {
public:
    // Adding a point whose key exists changes nothing.
    void AddPoint(double key, double value);
    double operator()(double x) const;

private:
    std::vector<double> m_Keys;  // ascending
    std::vector<double> m_Values;
};

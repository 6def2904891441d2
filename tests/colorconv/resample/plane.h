// A picture of `rows` rows of `rowBytes` bytes inside a larger block filled with a guard value, stored
// top-down or bottom-up, so that a test sees every byte written outside the pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class Plane {
public:
    static constexpr uint8_t kGuard = 0xA5;
    static constexpr int kMargin = 16;

    Plane(int rowBytes, int rows, bool bottomUp = false, int extraPitch = 8)
        : rowBytes_(rowBytes),
          rows_(rows),
          stride_(rowBytes + extraPitch),
          storage_(static_cast<size_t>(stride_) * rows + 2 * kMargin, kGuard)
    {
        pitch_ = bottomUp ? -stride_ : stride_;
        first_ = storage_.data() + kMargin + (bottomUp ? static_cast<ptrdiff_t>(rows - 1) * stride_ : 0);
    }

    uint8_t* Data() { return first_; }
    const uint8_t* Data() const { return first_; }
    int Pitch() const { return pitch_; }
    int RowBytes() const { return rowBytes_; }
    int Rows() const { return rows_; }
    uint8_t* Row(int r) { return first_ + static_cast<ptrdiff_t>(r) * pitch_; }
    const uint8_t* Row(int r) const { return first_ + static_cast<ptrdiff_t>(r) * pitch_; }
    std::vector<uint8_t> RowVector(int r) const { return {Row(r), Row(r) + rowBytes_}; }

    void Fill(uint8_t value)
    {
        for (int r = 0; r < rows_; ++r) {
            std::fill(Row(r), Row(r) + rowBytes_, value);
        }
    }

    // Whether every byte outside the rows' pixels still holds the guard value.
    testing::AssertionResult GuardsIntact() const
    {
        std::vector<bool> inside(storage_.size());
        for (int r = 0; r < rows_; ++r) {
            const size_t start = Row(r) - storage_.data();
            for (int i = 0; i < rowBytes_; ++i) {
                inside[start + i] = true;
            }
        }
        for (size_t i = 0; i < storage_.size(); ++i) {
            if (!inside[i] && storage_[i] != kGuard) {
                return testing::AssertionFailure() << "byte " << i << " outside the picture was written";
            }
        }
        return testing::AssertionSuccess();
    }

private:
    int rowBytes_;
    int rows_;
    int stride_;
    std::vector<uint8_t> storage_;
    int pitch_ = 0;
    uint8_t* first_ = nullptr;
};

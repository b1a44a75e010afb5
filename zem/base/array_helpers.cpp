/*
 * Sorts arrays in place and resamples curves to a new number of points, each family built on one
 * template. The array sorts turn a count into an inclusive range, the range sorts supply the
 * comparison, and QuickSort does the work. Both resampling entry points pick a sample type and a
 * 64-bit sum type for Resample, which fills the caller's vector.
 */
#include "zem/base/array_helpers.h"

#include <cmath>
#include <utility>

#include "zem/base/natural_compare.h"

namespace zem {

namespace {

// Partition around values[last] with two indexes moving toward each other; the
// smaller side is sorted by recursion, the larger one by the loop, so the depth
// stays logarithmic.
template <typename T, typename Less>
void QuickSort(T* values, int first, int last, Less less) {
    while (first < last) {
        // A reference is enough here: j drops before each read and swaps need i < j, so
        // values[last] stays put until the partition ends.
        T& pivot = values[last];
        int i = first - 1;
        int j = last;
        for (;;) {
            // Needs no bounds check because the pivot itself stops this scan at last. The downward
            // scan has no such stop, hence its j > first test.
            while (less(values[++i], pivot)) {
            }
            while (j > first && less(pivot, values[--j])) {
            }
            if (i >= j) break;
            std::swap(values[i], values[j]);
        }
        std::swap(values[i], values[last]);
        if (i - first < last - i) {
            QuickSort(values, first, i - 1, less);
            first = i + 1;
        } else {
            QuickSort(values, i + 1, last, less);
            last = i - 1;
        }
    }
}

bool StringLess(const std::string& a, const std::string& b) {
    return CompareNaturalCase(a.c_str(), b.c_str()) < 0;
}

}  // namespace

void QuickSortDoubleRange(double* values, int first, int last) {
    if (values) QuickSort(values, first, last, [](double a, double b) { return a < b; });
}

void QuickSortIntRange(int* values, int first, int last) {
    if (values) QuickSort(values, first, last, [](int a, int b) { return a < b; });
}

void QuickSortStringRange(std::string* values, int first, int last) {
    if (values) QuickSort(values, first, last, StringLess);
}

void SortDoubleArray(double* values, int n) {
    if (values && n > 0) QuickSortDoubleRange(values, 0, n - 1);
}

void SortIntArray(int* values, int n) {
    if (values && n > 0) QuickSortIntRange(values, 0, n - 1);
}

void SortStringArray(std::string* values, int n) {
    if (values && n > 0) QuickSortStringRange(values, 0, n - 1);
}

namespace {

// The resampling of both sample kinds; Wide holds a sum of count - 1 samples.
template <typename T, typename Wide>
bool Resample(const T* samples, int count, int n, std::vector<T>* result) {
    if (!samples || !result || count < 0 || n < 0) return false;
    result->assign(static_cast<size_t>(n), 0);
    if (count == n) {
        for (int i = 0; i < n; ++i) (*result)[static_cast<size_t>(i)] = samples[i];
        return true;
    }
    if (count < 2) {
        if (count == 1) result->assign(static_cast<size_t>(n), samples[0]);
        return true;
    }
    // Upsampled value p: segment i = p / n, step k = p % n.
    const size_t segments = static_cast<size_t>(count) - 1;
    const size_t steps = static_cast<size_t>(n);
    // p stays below steps * segments, so i + 1 never passes the last sample. Samples 0, 10, 20
    // with n = 2 give 0, 5, 10, 15, whose pairs average to 2 and 12.
    auto upsampled = [&](size_t p) -> Wide {
        const size_t i = p / steps;
        const size_t k = p % steps;
        const double from = samples[i];
        const double step = (static_cast<double>(samples[i + 1]) - from) / static_cast<double>(n);
        // The offset is added as a signed number because a falling segment makes it negative: from
        // 10 to 0 with n = 4, k = 1 gives 10 - 2 = 8.
        return static_cast<Wide>(static_cast<int64_t>(samples[i]) +
                                 static_cast<int64_t>(std::trunc(step * k)));
    };
    for (size_t j = 0; j < steps; ++j) {
        // At most 2^31 values of 32 bits are added, so Wide can't overflow.
        Wide sum = 0;
        for (size_t q = 0; q < segments; ++q) sum += upsampled(j * segments + q);
        (*result)[j] = static_cast<T>(sum / static_cast<Wide>(segments));
    }
    return true;
}

}  // namespace

bool ResampleCurve(const uint32_t* samples, int count, int n, std::vector<uint32_t>* result) {
    return Resample<uint32_t, uint64_t>(samples, count, n, result);
}

bool ResampleSignedCurve(const int32_t* samples, int count, int n, std::vector<int32_t>* result) {
    return Resample<int32_t, int64_t>(samples, count, n, result);
}

}  // namespace zem

// In-place sorts and curve resampling.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zem {

// Ascending, in place; nothing for a null array or n <= 0. Strings sort in
// natural order (CompareNaturalCase). Equal elements may change order.
void SortDoubleArray(double* values, int n);
void SortIntArray(int* values, int n);
void SortStringArray(std::string* values, int n);

// Quicksort over the inclusive range [first, last]; the pivot is the last element.
void QuickSortDoubleRange(double* values, int first, int last);
void QuickSortIntRange(int* values, int first, int last);
void QuickSortStringRange(std::string* values, int first, int last);

// Turns count samples into exactly n values in *result: a copy when count equals
// n, n copies of the one sample for count 1, n zeros for none; otherwise each
// segment is upsampled n times and groups of count-1 values are averaged.
// False when samples or result is null, or count or n is negative.
bool ResampleCurve(const uint32_t* samples, int count, int n, std::vector<uint32_t>* result);
// The same for signed samples (monitors whose curves dip below zero); the
// averages are truncated toward zero.
bool ResampleSignedCurve(const int32_t* samples, int count, int n, std::vector<int32_t>* result);

}  // namespace zem

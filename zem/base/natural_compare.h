// Natural-order comparison: digit runs compare by value, white space is
// ignored, case optionally folded. ASCII classes, independent of the locale.
#pragma once

namespace zem {

// -1 when a sorts first (also when a or b is null), +1 when b sorts first, 0 when equal.
int CompareNatural(const char* a, const char* b, bool foldCase);
int CompareNaturalCase(const char* a, const char* b);
int CompareNaturalNoCase(const char* a, const char* b);

// Digit runs as whole numbers (the longer run is larger).
int CompareDigitRunsRight(const char* a, const char* b);
// Digit runs as fractions (used when a run starts with "0").
int CompareDigitRunsLeft(const char* a, const char* b);

}  // namespace zem

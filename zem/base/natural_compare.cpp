/*
 * Walks two strings in step, skipping white space and comparing character by character. Where both
 * sides stand at a digit, a helper compares the whole runs, and only a tie lets the walk go on.
 */
#include "zem/base/natural_compare.h"

namespace zem {

namespace {

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
unsigned char Fold(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c;
}
unsigned char At(const char* s, int i) { return static_cast<unsigned char>(s[i]); }

}  // namespace

int CompareDigitRunsRight(const char* a, const char* b) {
    // Remembers the first differing digit, which counts only if both runs end together: 129 beats
    // 13 by length, while 129 against 131 is decided by 2 < 3.
    int bias = 0;
    for (int i = 0;; ++i) {
        const bool da = IsDigit(At(a, i));
        const bool db = IsDigit(At(b, i));
        if (!da && !db) return bias;
        if (!da) return -1;
        if (!db) return 1;
        if (bias == 0) {
            if (a[i] < b[i])
                bias = -1;
            else if (a[i] > b[i])
                bias = 1;
        }
    }
}

int CompareDigitRunsLeft(const char* a, const char* b) {
    for (int i = 0;; ++i) {
        const bool da = IsDigit(At(a, i));
        const bool db = IsDigit(At(b, i));
        if (!da && !db) return 0;
        if (!da) return -1;
        if (!db) return 1;
        // The first difference decides regardless of length, so 05 sorts before 1 and 015 before
        // 02.
        if (a[i] < b[i]) return -1;
        if (a[i] > b[i]) return 1;
    }
}

int CompareNatural(const char* a, const char* b, bool foldCase) {
    if (!a || !b) return -1;
    int i = 0;
    int j = 0;
    for (;;) {
        while (IsSpace(At(a, i))) ++i;
        while (IsSpace(At(b, j))) ++j;
        unsigned char ca = At(a, i);
        unsigned char cb = At(b, j);
        if (IsDigit(ca) && IsDigit(cb)) {
            // A leading zero on either side is enough to choose the fraction rule.
            const int r = (ca == '0' || cb == '0') ? CompareDigitRunsLeft(a + i, b + j)
                                                   : CompareDigitRunsRight(a + i, b + j);
            if (r != 0) return r;
        }
        // Tested after white space is skipped, so trailing blanks do not make strings differ.
        if (ca == 0 && cb == 0) return 0;
        if (foldCase) {
            ca = Fold(ca);
            cb = Fold(cb);
        }
        // As signed values, bytes from 0x80 on are negative and sort before ASCII characters.
        const signed char sa = static_cast<signed char>(ca);
        const signed char sb = static_cast<signed char>(cb);
        if (sa < sb) return -1;
        if (sa > sb) return 1;
        ++i;
        ++j;
    }
}

int CompareNaturalCase(const char* a, const char* b) { return CompareNatural(a, b, false); }
int CompareNaturalNoCase(const char* a, const char* b) { return CompareNatural(a, b, true); }

}  // namespace zem

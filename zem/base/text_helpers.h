// Free helpers for texts, standard strings, value texts with units and the
// text controls of dialogs. Texts are UTF-8; byte rules work on bytes.
#pragma once

#include <string>
#include <string_view>

namespace zem {

// ---- NUL-terminated texts ----
// Both non-null, a non-empty, and byte for byte equal.
bool StrEqual(const char* a, const char* b);
// Exactly one null, or both non-null and different. Two nulls do not differ.
bool StrDiffer(const char* a, const char* b);
bool HasText(const char* text);
bool IsEmptyText(const char* text);
// Frees *destination (delete[]) and stores a heap copy of the source (its first n
// characters when 0 < n < length), or null for a null source or a failed allocation.
void DuplicateText(const char* source, char** destination, int n = 0);

// ---- names ----
// Drops " * / < > ? \ | and leading blanks and dots. True when the result differs
// from the input, and for an empty or all-blank input (left unchanged). With
// apply set the text is replaced by the cleaned one.
bool RemoveInvalidNameChars(std::string& text, bool apply);
// Replaces characters that file names cannot hold; see the rules in the source.
std::string MakeSafeFileName(const std::string& text);

// ---- standard strings ----
void ToUpperStd(std::string& text);
std::string MidStd(const std::string& source, int position, int n = 0);
std::string LeftStd(const std::string& source, int n);
std::string RightStd(const std::string& source, int n);
// Replaces occurrences, searching again from the start after each replacement.
void ReplaceAllStd(std::string& text, const std::string& search, const std::string& replacement);
std::string FormatIntStd(int value, int width = 0);
std::string FormatUIntStd(unsigned value, int width = 0);
std::string FormatDoubleStd(double value, int width, int decimals);
std::string SprintfStd(const char* format, int value);
std::string SprintfStd(const char* format, unsigned value);
std::string SprintfStd(const char* format, double value);

// Bytes of the longest prefix of at most maxBytes that ends on a character boundary.
size_t FitBytes(const std::string& text, size_t maxBytes);

// ---- value texts ----
struct ValueTextParts {
    std::string number;
    std::string unit;
    std::string prefix;
};
// '-12,5 kN *' -> number '12,5', unit 'kN', prefix '-'.
ValueTextParts SplitValueText(const std::string& text);
// Reads a number text by the decimal-separator rule: once as it is and once with
// "," read as "."; the reading with the larger magnitude wins. 0 when not a number.
double ReadDecimalText(std::string_view text);
// 0 for a null or empty text (ok untouched); else prefix + number read, ok = true.
double ParseValueText(const char* text, bool* ok);
std::string DivideValueText(const std::string& text, double divisor);
std::string ScaleValueText(const std::string& text, double factor, int decimals,
                           const std::string& unit = "");
// Rounds down to n decimals, but up when the three dropped digits exceed 0.990.
double RoundToDecimals(double x, int n);
// floor(x * 10^n + 0.5) / 10^n, n from 0 to 8.
double RoundHalfUp(double x, int n);

// ---- text controls ----
class ITextControl {
public:
    virtual ~ITextControl() = default;
    virtual std::string GetText() const = 0;
    virtual void SetText(const std::string& text) = 0;
};

// A dialog's controls by id; null for an unknown id.
class ITextControlHost {
public:
    virtual ~ITextControlHost() = default;
    virtual ITextControl* GetTextControl(int id) = 0;
};

constexpr int kDlgItemTextMax = 254;

void SetWindowTextIfChanged(ITextControl* window, const std::string& text);
void SetDlgItemTextIfChanged(ITextControlHost* dialog, int id, const std::string& text);
void WriteDlgItemText(ITextControlHost* dialog, int id, const std::string& text);
void WriteDlgItemInt(ITextControlHost* dialog, int id, int value);
void WriteDlgItemDouble(ITextControlHost* dialog, int id, double value, int decimals);
void ReadDlgItemInt(ITextControlHost* dialog, int id, int* value);
void ReadDlgItemDouble(ITextControlHost* dialog, int id, double* value);
// Zero-fills n+1 bytes of the buffer and copies at most n bytes of the control
// text (whole characters). With a fill character the text is padded to n bytes.
void ReadDlgItemText(ITextControlHost* dialog, int id, char* buffer, int n, char fill = '\0');

}  // namespace zem

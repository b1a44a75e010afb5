// The texts of a report page that are made from row values: the value
// format of the curve value list, the serial number and temperature parts
// of the header and footer, and the cut of the notes.
#pragma once

#include <string>
#include <string_view>

namespace zem {

// The plot caption of a language text id; the language store's text when
// the caption table has none.
std::string CaptionOrText(int textId);

// The value format of a curve value list: "%-(5-d).(d)f" left-aligned
// (device 1's force and way), "%(5-d).(d)f" right-aligned (device 2).
std::string CurveListValueFormat(bool rightAligned, int decimals);

// " [SN:" serial "]" with every blank removed; "" when nothing is left.
std::string SerialNumberPart(std::string_view serial);

// A curve's temperature in the session's unit, "%5.1f"; "-----" when the
// unit is 0 (no quotient).
std::string TemperatureValueText(double temperature, double unit);

// At most maxBytes of the text, cut before a character that would not fit whole.
std::string CutToBytes(std::string_view text, size_t maxBytes);

}  // namespace zem

/*
 * Decodes what the device reports and turns it into usable numbers. Raw bytes land in the
 * little-endian image held by CalDeviceInfo, whose point accessors unpack the height, force and
 * position tables. The conversion methods of CCalDeviceData collect the valid points of one table,
 * interpolate linearly between two of them and cut the result to 16 bits. The image must therefore
 * be filled before any conversion, and BuildForcePositionTable must run before force and motor
 * position are converted into each other. Session storage, the copying of press definitions,
 * packed clock words and error texts are handled alongside.
 */
#include "zem/devices/control/cal/cal_device_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <utility>

#include "platform/user_prompt.h"
#include "zem/base/date_time.h"
#include "zem/base/hex_text.h"
#include "zem/base/lang_lookup.h"

namespace zem {

namespace {

// ZEM7200 error codes and the language texts that name them.
constexpr std::array<std::pair<uint32_t, int>, 38> kCalErrorTexts = {{
    {0xD101, 2270}, {0xD104, 2273}, {0xD202, 2278}, {0xD302, 2280}, {0xD999, 2307}, {0xE102, 2271},
    {0xE103, 2272}, {0xE105, 2274}, {0xE106, 2275}, {0xE107, 2276}, {0xE201, 2277}, {0xE301, 2279},
    {0xE401, 2281}, {0xE402, 2282}, {0xE403, 2283}, {0xE501, 2284}, {0xE502, 2285}, {0xE503, 2286},
    {0xE504, 2287}, {0xE505, 2288}, {0xE506, 2289}, {0xE507, 2290}, {0xE508, 2291}, {0xE509, 2292},
    {0xE50A, 2293}, {0xE50B, 2294}, {0xE601, 2295}, {0xE602, 2296}, {0xE701, 2297}, {0xE702, 2298},
    {0xE703, 2299}, {0xE801, 2300}, {0xE802, 2301}, {0xE803, 2302}, {0xE804, 2303}, {0xE805, 2304},
    {0xF900, 2305}, {0xF901, 2306},
}};

// Assembling the words byte by byte keeps the result independent of host byte order and of the
// alignment of p.
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Text of a zero-terminated field: the bytes before the first zero.
std::string FieldText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// The first size - 1 bytes of the text; the rest of the field zeroed.
void SetFieldText(char* field, size_t size, std::string_view text) {
    // Zeroing first and copying at most size - 1 bytes guarantees the terminator: a 22-byte
    // PressID keeps 21 bytes of a longer text. The size must be at least 1, or size - 1 wraps.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// Byte offsets of the tables in the image. They adjoin the fields around them: 10 height points of
// 8 bytes fill 44 to 123, 20 force points of 10 bytes fill 124 to 323.
constexpr size_t kHeightTable = 44, kForceTable = 124, kPositionTable = 332;

}  // namespace

// ---- CalDeviceInfo ----

CalDeviceInfo::Range CalDeviceInfo::FieldRange(int n) {
    // Offset and size of each field. The last entry spans the whole image, so writing field 10
    // replaces every other field too.
    static constexpr Range kFields[] = {{0, 8},     {8, 6},   {14, 12},  {28, 16},   {44, 80},
                                        {124, 200}, {324, 8}, {332, 80}, {412, 100}, {0, kSize}};
    if (n < 1 || n > 10) return {};
    return kFields[n - 1];
}

std::string CalDeviceInfo::SerialNumber() const {
    // Looks at 9 bytes only, so a field without a zero among them still ends there.
    return FieldText(reinterpret_cast<const char*>(bytes_.data() + 16), kSerialNumberBytes);
}

void CalDeviceInfo::SetSerialNumber(std::string_view text) {
    SetFieldText(reinterpret_cast<char*>(bytes_.data() + 16), kSerialNumberBytes + 1, text);
}

CalHeightPoint CalDeviceInfo::HeightPoint(int i) const {
    if (i < 0 || i >= kHeightPoints) return {};
    // With 8 bytes per point, point 2 starts at 44 + 16 = 60. The range check above keeps the
    // reads inside this table.
    const uint8_t* p = bytes_.data() + kHeightTable + 8 * i;
    return {LoadU16(p), LoadU16(p + 2), static_cast<int16_t>(LoadU16(p + 4)), LoadU16(p + 6)};
}

void CalDeviceInfo::SetHeightPoint(int i, const CalHeightPoint& v) {
    if (i < 0 || i >= kHeightPoints) return;
    uint8_t* p = bytes_.data() + kHeightTable + 8 * i;
    StoreU16(p, v.Force);
    StoreU16(p + 2, v.Raw);
    // Heights may be negative; the cast keeps the bit pattern, so -5 is stored as 0xFFFB and
    // HeightPoint casts it back to -5.
    StoreU16(p + 4, static_cast<uint16_t>(v.Height));
    StoreU16(p + 6, v.Valid);
}

CalForcePoint CalDeviceInfo::ForcePoint(int i) const {
    if (i < 0 || i >= kForcePoints) return {};
    // Force points take 10 bytes, not 8 as in the other two tables: point 3 starts at 124 + 30 =
    // 154.
    const uint8_t* p = bytes_.data() + kForceTable + 10 * i;
    return {LoadU16(p), LoadU16(p + 2), LoadU16(p + 4), LoadU16(p + 6), LoadU16(p + 8)};
}

void CalDeviceInfo::SetForcePoint(int i, const CalForcePoint& v) {
    if (i < 0 || i >= kForcePoints) return;
    uint8_t* p = bytes_.data() + kForceTable + 10 * i;
    StoreU16(p, v.RawA);
    StoreU16(p + 2, v.RawB);
    StoreU16(p + 4, v.Mantissa);
    StoreU16(p + 6, v.Exponent);
    StoreU16(p + 8, v.Valid);
}

CalPositionPoint CalDeviceInfo::PositionPoint(int i) const {
    if (i < 0 || i >= kPositionPoints) return {};
    const uint8_t* p = bytes_.data() + kPositionTable + 8 * i;
    return {LoadU16(p), LoadU16(p + 2), LoadU16(p + 4), LoadU16(p + 6)};
}

void CalDeviceInfo::SetPositionPoint(int i, const CalPositionPoint& v) {
    if (i < 0 || i >= kPositionPoints) return;
    uint8_t* p = bytes_.data() + kPositionTable + 8 * i;
    StoreU16(p, v.Force);
    StoreU16(p + 2, v.Position);
    StoreU16(p + 4, v.RawHeight);
    StoreU16(p + 6, v.Valid);
}

// ---- CalReadyLevel ----

void CalReadyLevel::Set(int32_t raw) {
    // Raw keeps the value as received while Level is capped. 10000 gives 100.0 and is not yet
    // ready; 10001 gives 100.01, which is cut to 100.0 with Ready set to 1.
    Raw = raw;
    Level = raw / 100.0;
    Ready = 0;
    if (Level > 100.0) {
        Level = 100.0;
        Ready = 1;
    }
}

// ---- CCalSession ----

std::string CCalSession::PressIDText() const { return FieldText(PressID, sizeof PressID); }
std::string CCalSession::DescriptionText() const { return FieldText(Description, sizeof Description); }
void CCalSession::SetPressID(std::string_view text) { SetFieldText(PressID, sizeof PressID, text); }
void CCalSession::SetDescription(std::string_view text) {
    SetFieldText(Description, sizeof Description, text);
}

void CCalSession::ClearSession() {
    Curves.clear();
    Curves.shrink_to_fit();
}

void CCalSession::ClearSessionData() {
    TransferCount = 0;
    SessionData.fill(0);
    TransferStates.clear();
    TransferStates.shrink_to_fit();
}

void CopyPressDefinition(CCalSession* target, CCalSession& from, PressDefinitionForm form) {
    if (!target) return;
    CCalSession& to = *target;
    // This is why the source is not const: it is the one field written back, and only when the
    // source has no project of its own.
    if (!from.PcProject) from.PcProject = to.PcProject;
    // memmove allows source and target to be the same session. The last byte is then forced to
    // zero, because a definition read from a block may arrive unterminated.
    std::memmove(to.PressID, from.PressID, sizeof to.PressID);
    to.PressID[sizeof to.PressID - 1] = 0;
    to.SpecificationLimitForce = from.SpecificationLimitForce;
    to.SpecificationLimitForceTORVA = from.SpecificationLimitForceTORVA;
    to.SpecificationLimitWay = from.SpecificationLimitWay;
    to.SpecificationLimitWayOffset = from.SpecificationLimitWayOffset;
    to.InUse = from.InUse;
    to.Number = from.Number;
    to.OptimumHeight = from.OptimumHeight;
    if (form == PressDefinitionForm::Full) {
        std::memmove(to.Description, from.Description, sizeof to.Description);
        to.Description[sizeof to.Description - 1] = 0;
        to.Sh_Mode = from.Sh_Mode;
    } else {
        // A short definition carries no description, so the old one is erased rather than left
        // beside the new PressID.
        std::memset(to.Description, 0, sizeof to.Description);
        to.Sh_Mode = 0;
    }
}

bool CopyPressDefinition(CCalSession& to, std::span<const uint8_t> block) {
    // The exact size check comes before any read: the fields up to Number end at byte 43, and
    // Description is read only from the 96-byte form.
    if (block.size() != CCalSession::kShortDefinition && block.size() != CCalSession::kFullDefinition)
        return false;
    const uint8_t* b = block.data();
    // The block is decoded into a temporary session and then passed through the other overload, so
    // both routes follow the same copying rules. The temporary has no PC project and borrows the
    // target's, which leaves the target's pointer unchanged.
    CCalSession from;
    std::memcpy(from.PressID, b, sizeof from.PressID);
    from.SpecificationLimitForce = LoadU16(b + 22);
    from.SpecificationLimitForceTORVA = LoadU16(b + 24);
    from.SpecificationLimitWay = LoadU16(b + 26);
    from.SpecificationLimitWayOffset = static_cast<int16_t>(LoadU16(b + 28));
    // The four bytes are the bit pattern of a float, so they are reinterpreted and not converted
    // as an integer.
    from.OptimumHeight = std::bit_cast<float>(LoadU32(b + 32));
    from.InUse = b[36];
    from.Sh_Mode = b[37];
    from.Number = static_cast<int32_t>(LoadU32(b + 40));
    const bool full = block.size() == CCalSession::kFullDefinition;
    if (full) std::memcpy(from.Description, b + 44, sizeof from.Description);
    CopyPressDefinition(&to, from, full ? PressDefinitionForm::Full : PressDefinitionForm::Short);
    return true;
}

// ---- CCalDeviceData: sessions, information fields, state ----

void CCalDeviceData::AllocSessions(int n) {
    FreeSessions();
    if (n < 0) n = 0;
    Sessions.reserve(static_cast<size_t>(n));
    // Each session is allocated separately, so a pointer such as CurrentSession stays valid when
    // the vector moves its elements.
    for (int i = 0; i < n; ++i) Sessions.push_back(std::make_unique<CCalSession>());
    SessionCount = n;
    SessionsFilled = 0;
    CurrentSession = nullptr;
}

void CCalDeviceData::FreeSessions() {
    for (auto& session : Sessions)
        if (session) session->Clear();
    Sessions.clear();
    Sessions.shrink_to_fit();
    SessionCount = 0;
    SessionsFilled = 0;
    // CurrentSession does not own its session and would dangle once the list is gone. Other
    // pointers held to these sessions become invalid here as well.
    CurrentSession = nullptr;
}

bool CCalDeviceData::SetInfoField(int n, std::string_view hex) {
    const CalDeviceInfo::Range range = CalDeviceInfo::FieldRange(n);
    // An unknown field has size 0 and is refused, which an empty text would otherwise pass. The
    // length check also keeps the loop inside both the text and the image: field 2 has 6 bytes and
    // needs 12 digits.
    if (range.Size == 0 || hex.size() != 2 * range.Size) return false;
    uint8_t* out = Info.Bytes().data() + range.Offset;
    for (size_t i = 0; i < range.Size; ++i)
        out[i] = static_cast<uint8_t>(ParseHexDigit(hex[2 * i]) << 4 | ParseHexDigit(hex[2 * i + 1]));
    return true;
}

void CCalDeviceData::ClearMeasurementState() {
    // The counters live in the image itself, so this overwrites the values at bytes 324 to 331
    // that a received field 7 put there.
    Info.SetTotalCycles(-1);
    Info.SetCyclesLeft(-1);
    ReadyLevel.Clear();
    FilledCurve = 0;
    TeachStored = 0;
}

int CCalDeviceData::UnitTemperature() const {
    const int64_t a = Info.TemperatureScaleA();
    const int64_t b = Info.TemperatureScaleB();
    if (a == 0 || b == 0) return 0;  // scale A of 0 would divide by zero
    // Integer division drops the fraction: B = 500 and A = 3000 give 500000 / 3000 = 166.
    return static_cast<int>(b * 1000 / a);
}

// ---- Clock words ----

int CCalDeviceData::ToBcd(int n) { return n < 0 ? 0 : n / 10 * 16 + n % 10; }
int CCalDeviceData::FromBcd(int b) { return (b >> 4 & 0xF) * 10 + (b & 0xF); }

CalTime CCalDeviceData::UnpackTime(uint32_t w) {
    // The hour mask of 0x3F leaves out bit 22, which is the flag and not part of the hour.
    return {FromBcd(w >> 16 & 0x3F), FromBcd(w >> 8 & 0x7F), FromBcd(w & 0x7F), (w >> 22 & 1) ? 64 : 0};
}

CalDate CCalDeviceData::UnpackDate(uint32_t w) {
    return {static_cast<int>(w >> 13 & 7), FromBcd(w >> 8 & 0x1F), FromBcd(w & 0x3F),
            FromBcd(w >> 16 & 0xFF)};
}

uint32_t CCalDeviceData::PackTime(const CalTime& t) {
    // 13:45:30 packs to 0x134530, and to 0x534530 with the flag. Any nonzero Flag sets the bit.
    return static_cast<uint32_t>(ToBcd(t.Hours) & 0x3F) << 16 | (t.Flag ? 1u << 22 : 0u) |
           static_cast<uint32_t>(ToBcd(t.Minutes) & 0x7F) << 8 |
           static_cast<uint32_t>(ToBcd(t.Seconds) & 0x7F);
}

uint32_t CCalDeviceData::PackDate(const CalDate& d) {
    // Weekday 3, month 12, day 24 and 55 years pack to 0x557224: the weekday's 0x6000 and the
    // month's 0x1200 share the middle byte.
    return static_cast<uint32_t>(ToBcd(d.Years) & 0xFF) << 16 | static_cast<uint32_t>(d.Weekday & 7) << 13 |
           static_cast<uint32_t>(ToBcd(d.Month) & 0x1F) << 8 | static_cast<uint32_t>(ToBcd(d.Day) & 0x3F);
}

void CCalDeviceData::GetPcDateTime(uint32_t* date, uint32_t* time) {
    // One reading of the clock serves both words, so they cannot fall on different sides of
    // midnight. Either pointer may be null.
    const SystemTime now = GetLocalTimeNow();
    if (date) *date = PackDate({now.wDayOfWeek, now.wMonth, now.wDay, now.wYear - 1970});
    if (time) *time = PackTime({now.wHour, now.wMinute, now.wSecond, 0});
}

CalDateTime CCalDeviceData::UnpackDateTime(uint32_t date, uint32_t time) {
    const CalDate d = UnpackDate(date);
    const CalTime t = UnpackTime(time);
    return {t.Seconds, t.Minutes, t.Hours, d.Day, d.Month, d.Years + 1970, d.Weekday};
}

uint32_t CCalDeviceData::GetPcTimeAhead(int seconds) {
    const SystemTime now = GetLocalTimeNow();
    constexpr int kDay = 24 * 3600;
    // Reducing seconds to less than a day first keeps the sum from overflowing. From 23:59:50, 20
    // seconds ahead is 86410, which wraps to 10, or 00:00:10.
    int t = ((now.wHour * 60 + now.wMinute) * 60 + now.wSecond + seconds % kDay) % kDay;
    // The remainder is negative when a negative argument reaches back past midnight: -5 becomes
    // 86395, or 23:59:55. The date is not carried.
    if (t < 0) t += kDay;
    return PackTime({t / 3600, t / 60 % 60, t % 60, 0});
}

namespace {

// Days since 1970-01-01 of a civil date; any field values give a number.
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, so January and February belong to the year before and the leap
    // day falls at its end. For 1970-01-01 this gives era 4, year 369 and day 306, and 584388 +
    // 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

int64_t SecondsOf(const CalDateTime& t) {
    // The 64-bit sum matters, since seconds since 1970 outgrow 32 bits in 2038.
    return DaysFromCivil(t.Year, t.Month, t.Day) * 86400 + (int64_t{t.Hour} * 60 + t.Minute) * 60 + t.Second;
}

}  // namespace

bool CCalDeviceData::ShowClockDifference() {
    constexpr int64_t kToleranceSeconds = 300;
    // ClockShown is set only when the message appears, so clocks within tolerance are compared
    // again on the next call.
    if (ClockShown) return false;
    uint32_t pcDate = 0, pcTime = 0;
    GetPcDateTime(&pcDate, &pcTime);
    const CalDateTime pc = UnpackDateTime(pcDate, pcTime);
    const CalDateTime zem = UnpackDateTime(DeviceDate, DeviceTime);
    // The clocks as seconds: packed BCD words are no numbers to subtract.
    const int64_t difference = SecondsOf(pc) - SecondsOf(zem);
    if (difference >= -kToleranceSeconds && difference <= kToleranceSeconds) return false;
    // Set before the box opens, so a call made while it is on screen returns false instead of
    // opening a second one.
    ClockShown = 1;
    const std::string differs = LookupLangText(2413, "ZEM Device date/time differs from PC date/time!");
    const std::string pcText = LookupLangText(2414, "PC date and time");
    const std::string question = LookupLangText(2415, "Synchronize ZEM clock with PC date/time?");
    char text[512];
    std::snprintf(text, sizeof text,
                  "%s\n\nZEM: %02d:%02d:%02d - %d/%d/%d\n\n%s: %02d:%02d:%02d - %d/%d/%d\n\n%s",
                  differs.c_str(), zem.Hour, zem.Minute, zem.Second, zem.Day, zem.Month, zem.Year,
                  pcText.c_str(), pc.Hour, pc.Minute, pc.Second, pc.Day, pc.Month, pc.Year, question.c_str());
    // Only the answer is returned; setting the device clock is left to the caller.
    return vexo::UserPrompt().MessageBox(text, "", vexo::MB_OKCANCEL) == vexo::IDOK;
}

// ---- Interpolations ----

namespace {

struct Point {
    double x, y;
};

// The valid points of a table, in table order.
struct Points {
    // Room for the largest table, the 20 force points. Add does not check the bound, and entries
    // from n on are uninitialised.
    std::array<Point, 20> p;
    int n = 0;
    void Add(const Point& q) { p[static_cast<size_t>(n++)] = q; }
};

Point Xy(double x, double y) { return {x, y}; }

// None means fewer than two valid points, Inside a value between two points, First one before the
// first point, and Extended one that no point lies beyond.
enum class Fit { None, Inside, First, Extended };

// The line is not limited to the segment, so the same formula extrapolates. Through (100, 10) and
// (200, 30), x = 150 gives 20 and x = 250 gives 40.
double Line(const Point& a, const Point& b, double x) {
    if (a.x == b.x) return a.y;  // a degenerate segment gives its first point's value
    return a.y + (x - a.x) * (b.y - a.y) / (b.x - a.x);
}

struct Fitted {
    Fit fit = Fit::None;
    double y = 0.0;
};

// Walks the points and stops at the first one lying beyond x: the line
// through it and the point before (the first two when it is the first);
// beyond the last, the line through the last two.
template <typename Beyond>
Fitted Interpolate(const Points& pts, double x, Beyond beyond) {
    if (pts.n < 2) return {};
    for (int k = 0; k < pts.n; ++k) {
        // The points must already run in the direction that beyond expects, as nothing sorts them.
        // With x values 3000, 2000, 1000 falling, 1500 stops at 1000 and uses the last pair, while
        // 3500 stops at the first point. An x equal to the last point gives that point's y but
        // counts as Extended.
        if (!beyond(pts.p[static_cast<size_t>(k)].x, x)) continue;
        if (k == 0) return {Fit::First, Line(pts.p[0], pts.p[1], x)};
        return {Fit::Inside, Line(pts.p[static_cast<size_t>(k - 1)], pts.p[static_cast<size_t>(k)], x)};
    }
    return {Fit::Extended,
            Line(pts.p[static_cast<size_t>(pts.n - 2)], pts.p[static_cast<size_t>(pts.n - 1)], x)};
}

// Truncated toward zero, held to the int32 range, then its low 16 bits.
int Low16(double v) {
    if (!std::isfinite(v)) return 0;
    v = std::clamp(std::trunc(v), double{std::numeric_limits<int32_t>::min()},
                   double{std::numeric_limits<int32_t>::max()});
    // Negative values come out in two's complement: -5.7 is cut to -5 and returned as 65531, which
    // a caller wanting a signed value must cast to int16_t.
    return static_cast<int>(static_cast<int64_t>(v) & 0xFFFF);
}

// Negative gives 0, then 15 bits.
int NonNegative15(double v) {
    if (!std::isfinite(v) || v < 0) return 0;
    // Bit 15 is masked off and the value is not capped, so 40000 gives 7232.
    return Low16(v) & 0x7FFF;
}

int NonNegative16(double v) { return v < 0 ? 0 : Low16(v); }

double ForceReading(int mantissa, int exponent) {
    // The casts read int arguments as the 16-bit words of the table. Mantissa 3000 with exponent 4
    // is 3000 / 16 = 187.5.
    return std::ldexp(static_cast<double>(static_cast<uint16_t>(mantissa)),
                      -static_cast<int>(static_cast<uint16_t>(exponent)));
}

// The direction must match the column used as x. Down the height table, callers take Raw and
// Height as falling and Force as rising.
const auto kBelow = [](double point, double x) { return point < x; };  // along falling values
const auto kAbove = [](double point, double x) { return point > x; };  // along rising values

// The valid points of the height table as the (x, y) that xy picks.
template <typename XY>
Points HeightPoints(const CalDeviceInfo& info, XY xy) {
    Points pts;
    for (int i = 0; i < CalDeviceInfo::kHeightPoints; ++i)
        if (const CalHeightPoint p = info.HeightPoint(i); p.Valid) pts.Add(xy(p));
    return pts;
}

// The force table's points by reading; strict takes only Valid 1 and RawB.
Points ForcePoints(const CalDeviceInfo& info, bool strict) {
    Points pts;
    for (int i = 0; i < CalDeviceInfo::kForcePoints; ++i) {
        const CalForcePoint p = info.ForcePoint(i);
        // The two forms differ in both the filter and the column: the lenient one accepts any
        // nonzero Valid and reads RawA.
        if (strict ? p.Valid == 1 : p.Valid != 0)
            pts.Add(Xy(ForceReading(p.Mantissa, p.Exponent), strict ? p.RawB : p.RawA));
    }
    return pts;
}

template <typename XY>
Points PositionPoints(const std::array<CalPositionPoint, CCalDeviceData::kForcePositionPoints>& table,
                      XY xy) {
    Points pts;
    for (const CalPositionPoint& p : table)
        if (p.Valid) pts.Add(xy(p));
    return pts;
}

}  // namespace

int CCalDeviceData::RawToHeight(int raw, bool* found) const {
    if (found) *found = false;
    const Points pts = HeightPoints(Info, [](const CalHeightPoint& p) { return Xy(p.Raw, p.Height); });
    // The branch below uses the first two points directly, so they must exist. Without them the
    // result is a plain 0, with no zero offset added.
    if (pts.n < 2) return 0;
    double h = 0.0;
    // Readings from MaxRawHeight up extend the line of the first two points and leave found false.
    // MaxRawHeight starts at 0, and until it is set every reading from 0 up goes this way.
    if (raw >= MaxRawHeight) {
        h = Line(pts.p[0], pts.p[1], raw);
    } else {
        h = Interpolate(pts, raw, kBelow).y;
        if (found) *found = true;
    }
    // The fraction is dropped before the signed offset is added: 1234.9 with offset -20 gives
    // 1214.
    return Low16(std::trunc(h) + Info.HeightZeroOffset());
}

int CCalDeviceData::RawToForce(int raw) const {
    const auto xy = [](const CalHeightPoint& p) { return Xy(p.Raw, p.Force); };
    return NonNegative15(Interpolate(HeightPoints(Info, xy), raw, kBelow).y);
}

int CCalDeviceData::HeightToRaw(int height, bool* inside) const {
    const int offset = Info.HeightZeroOffset();
    // Shifting the table heights by the zero offset mirrors the offset added in RawToHeight, so
    // both work on the same corrected scale: a point at 1000 with offset -20 is found at 980.
    const auto xy = [offset](const CalHeightPoint& p) { return Xy(p.Height + offset, p.Raw); };
    const Fitted r = Interpolate(HeightPoints(Info, xy), height, kBelow);
    if (inside) *inside = r.fit == Fit::Inside;
    return Low16(r.y);
}

int CCalDeviceData::ForceToRaw(int force) const {
    const auto xy = [](const CalHeightPoint& p) { return Xy(p.Force, p.Raw); };
    return Low16(Interpolate(HeightPoints(Info, xy), force, kAbove).y);
}

int CCalDeviceData::ForceValueToRaw(int mantissa, int exponent) const {
    // A line extended below zero gives 0 here, whereas the strict form returns the wrapped low 16
    // bits.
    return NonNegative16(Interpolate(ForcePoints(Info, false), ForceReading(mantissa, exponent), kAbove).y);
}

int CCalDeviceData::ForceValueToRawStrict(int mantissa, int exponent) const {
    return Low16(Interpolate(ForcePoints(Info, true), ForceReading(mantissa, exponent), kAbove).y);
}

int CCalDeviceData::ForceToMotorPosition(int force) const {
    const auto xy = [](const CalPositionPoint& p) { return Xy(p.Force, p.Position); };
    const Fitted r = Interpolate(PositionPoints(ForcePositionTable, xy), force, kAbove);
    // With fewer than two valid points the current motor position is returned, not 0, which would
    // be a position of its own.
    return Low16(r.fit == Fit::None ? MotorPosition : r.y);
}

int CCalDeviceData::MotorPositionToForce(int position) const {
    const auto xy = [](const CalPositionPoint& p) { return Xy(p.Position, p.Force); };
    return NonNegative15(Interpolate(PositionPoints(ForcePositionTable, xy), position, kAbove).y);
}

void CCalDeviceData::BuildForcePositionTable() {
    // Needs the position table, the height table and the zero offset in Info, since HeightToRaw(0)
    // supplies the raw height of the new point. Run it again when any of them changes.
    const uint16_t at = Info.Position8000N();
    size_t out = 0;
    bool inserted = false;
    for (int i = 0; i < CalDeviceInfo::kPositionPoints; ++i) {
        const CalPositionPoint p = Info.PositionPoint(i);
        // The new point goes before the first one not below it, which keeps positions rising as
        // the interpolation requires: 500 put into 400, 600 gives 400, 500, 600.
        if (!inserted && p.Position >= at) {
            ForcePositionTable[out++] = {8000, at, static_cast<uint16_t>(HeightToRaw(0)), 1};
            inserted = true;
        }
        ForcePositionTable[out++] = p;
    }
}

int CCalDeviceData::ErrorTextId(uint32_t code) {
    for (const auto& [c, id] : kCalErrorTexts)
        if (c == code) return id;
    // No entry uses id 0, so GetErrorText can take 0 as "no text".
    return 0;
}

std::string CCalDeviceData::GetErrorText() {
    // Cleared first so that an unknown code, or a missing text, does not leave the previous
    // error's text behind.
    ErrorText.clear();
    if (const int id = ErrorTextId(ErrorCode)) {
        ILanguageTexts* texts = LanguageTexts();
        const char* text = texts ? texts->GetText(id) : nullptr;
        if (text) ErrorText = text;
    }
    return ErrorText;
}

}  // namespace zem

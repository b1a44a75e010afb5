// The data packages of a ZEM7200 (command 245 by kind: result, measured
// curve, teach result, teach curve, tables, logbook size, session transfer)
// and the commands that copy the sessions it keeps into the project.
#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/debug_sink.h"
#include "platform/encoding.h"
#include "zem/base/hex_text.h"
#include "zem/base/text_helpers.h"
#include "zem/db/data_record.h"
#include "zem/devices/comm/cal/cal_line.h"
#include "zem/devices/control/cal/cal_packages.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/curve_blob.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// Teach curves that arrive within this gap count as one curve. With the last one counted at 1,000
// ms, a package at 1,300 ms adds nothing to CurveCount, while one at 1,301 ms does.
constexpr int64_t kTeachCurveGapMs = 300;
constexpr int32_t kFullScale = 4095;
constexpr int32_t kCurvePoints = 450;  // points of a transferred curve
constexpr size_t kHeaderDigits = 64;   // 32 header bytes as radix-64 pairs
// Three words a point, two digits a word: 450 * 3 * 2 = 2,700. A change of kCurvePoints has to be
// carried through here, or the curve lines fail the length check in StoreTransferredCurve.
constexpr size_t kCurveDigits = 2700;  // 1,350 words as radix-64 pairs
constexpr size_t kCurveHeaderTextBytes = 12;
constexpr size_t kAuthorBytes = 32;
constexpr size_t kExternalInfoBytes = 20;
// The whole array, so a text has to be shorter than this to keep its terminating zero.
constexpr size_t kCurveEntryTextBytes = sizeof(CalCurveEntry::Text);

// Little-endian and signed: the bytes FE FF give 0xFFFE, which is -2. The caller vouches that at +
// 1 lies within the bytes; the same holds for U16, and for I32 with at + 3.
int16_t S16(const uint8_t* b, size_t at) { return static_cast<int16_t>(b[at] | b[at + 1] << 8); }
uint16_t U16(const uint8_t* b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
int32_t I32(const uint8_t* b, size_t at) {
    // Each byte is widened to unsigned before the shift, so a top byte of 80 hex or more does not
    // shift into the sign bit of an int.
    return static_cast<int32_t>(uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
                                uint32_t{b[at + 3]} << 24);
}
// Device words are any int32: differences are held within int32.
int32_t Saturated(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// The k-th double of the summary, little-endian at byte 8 * k: k = 3 starts at byte 24, and k = 29
// ends at byte 239, just before the words at 240. The bits are put together byte by byte, so the
// result does not depend on the host's byte order.
double D(const std::array<uint8_t, 280>& summary, int k) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits |= uint64_t{summary[8 * k + i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

// Device bytes up to a zero, at most max, as UTF-8.
std::string DeviceText(const uint8_t* bytes, size_t max) {
    // The limit is tested before the byte, so a field filled to its last byte needs no zero behind
    // it.
    size_t n = 0;
    while (n < max && bytes[n]) ++n;
    return vexo::Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
}
std::string DeviceText(const char* bytes, size_t max) {
    return DeviceText(reinterpret_cast<const uint8_t*>(bytes), max);
}

// Cut to max bytes into a zero-terminated array of max + 1 bytes or more.
template <size_t N>
void CopyText(std::array<char, N>& to, std::string_view text, size_t max) {
    // Clearing first supplies the terminating zero and removes the rest of a longer earlier text.
    // For the same reason text must not point into the array it is copied to.
    to.fill(0);
    std::memcpy(to.data(), text.data(), std::min({text.size(), max, N - 1}));
}

// The fields of a device text: separated by ";" or LF, the end ends the last.
std::vector<std::string_view> Fields(std::string_view text) {
    // The result is never empty: "a;b;" gives "a", "b" and "", and an empty text gives one empty
    // field, so callers may read fields[0] unchecked. The views point into text, which has to
    // outlive them.
    std::vector<std::string_view> fields;
    size_t from = 0;
    for (size_t at; (at = text.find_first_of(";\n", from)) != std::string_view::npos; from = at + 1)
        fields.push_back(text.substr(from, at - from));
    fields.push_back(text.substr(from));
    return fields;
}

// Decimal conversion of the leading digits (0 for none), held in int64.
int64_t Whole(std::string_view field) {
    // strtoll needs a terminated string, which a view does not promise, hence the copy. "12ab"
    // gives 12, and a number too large stops at the int64 limit instead of wrapping.
    const std::string s(field);
    return std::strtoll(s.c_str(), nullptr, 10);
}
double Real(std::string_view field) {
    const std::string s(field);
    const double v = std::strtod(s.c_str(), nullptr);
    // strtod returns infinity on overflow and also reads words such as "nan"; neither may reach
    // the arithmetic or the rows, so both become 0.
    return std::isfinite(v) ? v : 0.0;
}

// Exactly digits hex digits as bytes; empty otherwise.
std::vector<uint8_t> HexBlock(const CCalValue& v, size_t digits) {
    // Callers take an empty vector as a refused line. The resize fixes the length at digits / 2
    // whatever the conversion returned, so callers can copy and index by that size.
    if (v.Type != kCalHex || v.Text.size() != digits) return {};
    std::vector<uint8_t> bytes = CalHexToBytes(v.Text);
    bytes.resize(digits / 2);
    return bytes;
}

// Looks for the number the session carries, which ReadPressDefinition takes from the device's
// text, and not for the position in Sessions; the two may differ. The pointer returned remains
// owned by Sessions.
CCalSession* SessionByNumber(CCalDeviceData& c, int32_t number) {
    for (auto& s : c.Sessions)
        if (s && s->Number == number) return s.get();
    return nullptr;
}

// The session's first curve row, appended when the list is empty.
CDataObject* FirstCurveRow(CDataObject* session) {
    DBChildren* list = session->GetChildListByName(curve_fields::kTable);
    if (!list) return nullptr;
    // Rows count from 1, so GetItem(1) is the first.
    return list->GetCount() > 0 ? list->GetItem(1) : list->AddTempChild();
}

// The first DEVICES row of the kind.
CDataObject* FirstDeviceOfKind(DBChildren* devices, int32_t kind) {
    if (!devices) return nullptr;
    for (int32_t k = 1; k <= devices->GetCount(); ++k) {
        CDataObject* row = devices->GetItem(k);
        CDataRecord* r = row ? row->GetRecord() : nullptr;
        if (!r || !r->HasField("DeviceType")) continue;
        vexo::Variant v = r->GetValue("DeviceType");
        // ChangeType returns 0 on success, so a row whose DeviceType does not convert to an
        // integer is passed over and the search goes on.
        if (v.ChangeType(vexo::VT_I4) == 0 && v.lVal == kind) return row;
    }
    return nullptr;
}

}  // namespace

// True only when an external CFM is reported, the partner is a hosted CFM and its task state is
// not negative. It also proves that device_.Partner is set, and callers dereference the pointer on
// the strength of that.
bool CALPackages::ExternalPartner() const {
    const CHardware* p = device_.Partner;
    return cal_.ExternalCfm != 0 && p && IsHostedCfm(p->DeviceType) && p->TaskState >= 0;
}

// ---- command 245 ----

void CALPackages::ProcessPackage(const CCalRequest& r) {
    CHardware& d = device_;
    if (r.Value->Type != kCalInteger) return;
    // Only the low 16 bits of the announced count are kept: 65,537 would become 1.
    cal_.PackageLineCount = static_cast<uint16_t>(r.Value->Integer);
    cal_.PackageKind = r.Index;
    // Compares the lines counted since the last package with the announced number: 4 pushed for 3
    // announced is complete, 3 for 4 is not. An incomplete package is logged but still goes
    // through the switch, where only the sync kinds and FinishTransfer look at the flag.
    cal_.PackageComplete = cal_.PushedLineCount >= cal_.PackageLineCount;
    if (!cal_.PackageComplete) vexo::DebugOutput("PACKAGE DATA ERROR!\n");
    // Cleared after the comparison and for incomplete packages too, so the lines of one package
    // are not counted towards the next.
    cal_.PushedLineCount = 0;

    CDataObject* session = nullptr;
    // The test covers result, measured curve, teach result and teach curve as one range, so these
    // constants have to stay adjacent. They need a session row to write to and are dropped without
    // one; the other kinds work without it.
    if (cal_.PackageKind >= kCalPackageResult && cal_.PackageKind <= kCalPackageTeachCurve) {
        session = context_ ? context_->GetNewestSession() : nullptr;
        if (!session) return;
    }
    switch (cal_.PackageKind) {
        case kCalPackageResult:
            StoreResult(session);
            break;
        case kCalPackageCurve:
            StoreMeasuredCurve(session);
            break;
        case kCalPackageTeachResult:
            StoreTeachResult(session);
            break;
        case kCalPackageTeachCurve:
            StoreTeachCurve(session);
            break;
        case kCalPackageForcePositions:
        case kCalPackagePositionTable:
            cal_.BuildForcePositionTable();
            break;
        case kCalPackageLogbook:
            cal_.LogbookCount = cal_.PackageLineCount;
            break;
        case kCalPackageSyncSessions:
        case kCalPackageSyncProjects:
            if (!cal_.PackageComplete) d.LastCommand = 0;
            break;
        case kCalPackageTransferDone:
            FinishTransfer();
            break;
        default:
            break;
    }
}

void CALPackages::StorePeaks(CDataObject* session, CDataObject* row) {
    CHardware& d = device_;
    const CCalDeviceData& c = cal_;
    rowfield::SetInt(session, session_fields::kRemainingCurves, c.Info.CyclesLeft());
    // The way is stored relative to the device's offset: a peak of 3,000 with an offset of -200
    // gives 3,200. The subtraction runs in 64 bits and is clamped, since both operands can be any
    // int32.
    rowfield::SetInt(row, curve_fields::kMaxWay, Saturated(int64_t{c.PeakValues[1]} - c.WayOffset));
    rowfield::SetDouble(row, curve_fields::kAbsoluteWay, 1000.0);
    rowfield::SetInt(row, curve_fields::kTemperature, c.Temperature);
    // The column names come from the device's FieldSet, so the same code can fill different
    // columns of a row for different devices.
    rowfield::SetInt(row, d.FieldSet.MaxForce, c.PeakValues[0]);
    rowfield::SetFlag(row, d.FieldSet.CurveFlag, true);
    if (ExternalPartner()) {
        rowfield::SetDouble(row, curve_fields::kTemperatureTORVA, c.Temperature);
        rowfield::SetDouble(row, curve_fields::kMaxTORVAForce, c.PeakValues[2]);
        rowfield::SetFlag(row, curve_fields::kTORVACurveFlag, true);
    }
}

void CALPackages::StoreResult(CDataObject* session) {
    CHardware& d = device_;
    rowfield::SetInt(session, d.FieldSet.Gain, cal_.Word157[0]);
    DBChildren* list = session->GetChildListByName(curve_fields::kTable);
    if (!list) return;
    // CurveIndex is the row number, from 1, that StoreMeasuredCurve or StoreTeachCurve left
    // behind. When it does not fit the list, for instance 0, or 5 with 4 rows, the result goes to
    // the first row and the index is set to 1.
    CDataObject* row =
        d.CurveIndex >= 1 && d.CurveIndex <= list->GetCount() ? list->GetItem(d.CurveIndex) : nullptr;
    if (!row) {
        d.CurveIndex = 1;
        row = FirstCurveRow(session);
    }
    StorePeaks(session, row);
    if (ExternalPartner()) rowfield::SetInt(session, session_fields::kMaxDigiPeakForceDevice2, kFullScale);
}

void CALPackages::StoreMeasuredCurve(CDataObject* session) {
    CHardware& d = device_;
    // Counts each measured-curve package that found a session, even if no row receives it below.
    ++d.CurveCount;
    const bool external = ExternalPartner();
    if (external) d.Partner->CurveCount = d.CurveCount;
    rowfield::SetInt(session, d.FieldSet.NumCurveValues, cal_.LivePointCount);

    CDataObject* row = nullptr;
    SessionSelection* selection = context_ ? &context_->Selection() : nullptr;
    DBChildren* list = session->GetChildListByName(curve_fields::kTable);
    // Outside a measurement, or without a curve list, row stays null; StoreCurveArrays then
    // returns at once and neither writes nor releases the live arrays.
    if (selection && selection->Measuring && list) {
        ++d.CurveIndex;
        // Flips with each step of the index. Two devices that fill the same rows compare index and
        // toggle below to find out whether they are at the same curve.
        d.CurveToggle = !d.CurveToggle;
        // An external partner takes over index and toggle right here, so the comparison further
        // down finds them equal and changes nothing. It matters for a partner that keeps its own
        // count.
        if (external) {
            d.Partner->CurveToggle = d.CurveToggle;
            d.Partner->CurveIndex = d.CurveIndex;
        }
        if (list->GetCount() < d.CurveIndex) {
            row = list->AddTempChild();
            selection->NewSessionCurves = list->GetCount();
        } else {
            if (CHardware* p = d.Partner) {
                // A device that is behind catches up: at index 2 with the partner at 4 it goes on
                // with row 4.
                if (d.CurveIndex < p->CurveIndex) {
                    d.CurveIndex = p->CurveIndex;
                } else if (d.CurveIndex == p->CurveIndex && d.CurveToggle != p->CurveToggle) {
                    // Same index but different toggles: a new row is appended and becomes the
                    // current one. The toggle is turned back so that it matches the partner's
                    // again.
                    list->AddTempChild();
                    selection->NewSessionCurves = list->GetCount();
                    d.CurveIndex = list->GetCount();
                    d.CurveToggle = !d.CurveToggle;
                }
            }
            row =
                d.CurveIndex >= 1 && d.CurveIndex <= list->GetCount() ? list->GetItem(d.CurveIndex) : nullptr;
        }
    }
    StoreCurveArrays(row);
}

void CALPackages::StoreTeachResult(CDataObject* session) {
    CHardware& d = device_;
    const CCalDeviceData& c = cal_;
    rowfield::SetInt(session, d.FieldSet.Gain, c.Word157[0]);
    CDataObject* row = FirstCurveRow(session);
    // Teach results carry no scaling of their own: units and full scale are fixed values, the same
    // ones FinishTransfer writes for a transferred session.
    rowfield::SetDouble(session, d.FieldSet.Unit, 1000.0);
    rowfield::SetDouble(session, session_fields::kUnitWay, 10.0);
    rowfield::SetInt(session, d.FieldSet.DigiPeakForce, kFullScale);
    rowfield::SetInt(session, session_fields::kMaxDigiPeakWay, kFullScale);
    // Stored with the opposite sign. Widening before the negation matters because the negative of
    // INT32_MIN does not fit in int32.
    rowfield::SetInt(session, session_fields::kOffsetWay, Saturated(-int64_t{c.WayOffset}));
    rowfield::SetInt(session, session_fields::kWayRange, c.WayRange);
    StorePeaks(session, row);
    if (ExternalPartner()) {
        rowfield::SetDouble(session, session_fields::kUnitTORVA, 0.001);
        rowfield::SetInt(session, session_fields::kMaxDigiPeakForceDevice2, kFullScale);
    }
    // The saves come after StorePeaks, which still changes both rows. TeachStored is set last, so
    // it is not reached if a save throws.
    if (row) row->Save(true, true);
    session->Save(false, true);
    cal_.TeachStored = 1;
}

void CALPackages::StoreTeachCurve(CDataObject* session) {
    CHardware& d = device_;
    CCalDeviceData& c = cal_;
    const int64_t now = d.Clock.GetElapsedMs();
    // One teach run may deliver several curve packages; only one that comes later than the gap
    // after the last counted curve raises the count. LastCurveTime moves only when a curve is
    // counted, so the gap is measured from that one.
    if (now - c.LastCurveTime > kTeachCurveGapMs) {
        ++d.CurveCount;
        c.LastCurveTime = now;
    }
    const bool external = ExternalPartner();
    rowfield::SetInt(session, d.FieldSet.NumCurveValues, cal_.LivePointCount);
    if (external) rowfield::SetInt(session, session_fields::kNumCurveValuesTORVA, cal_.LivePointCount);
    DBChildren* list = session->GetChildListByName(curve_fields::kTable);
    CDataObject* row = nullptr;
    if (list && list->GetCount() > 0) {
        // Teaching works on the first curve row and writes over what an earlier teach curve left
        // there; a row is added only to an empty list.
        row = list->GetItem(1);
        d.CurveIndex = row ? row->GetIndexInParent() : 1;
    } else if (list) {
        d.CurveIndex = 1;
        row = list->AddTempChild();
    }
    if (external) {
        // Copied after the index has been settled above, so the partner gets the final row number.
        d.Partner->CurveCount = d.CurveCount;
        d.Partner->CurveIndex = d.CurveIndex;
    }
    StoreCurveArrays(row);
}

void CALPackages::StoreCurveArrays(CDataObject* row) {
    CHardware& d = device_;
    if (!row) return;
    // The length is 0 when one of the three arrays is missing or the count is negative, so the
    // blob writes and the sum below do not touch a null array.
    const size_t n = cal_.LiveForce && cal_.LiveWay && cal_.LiveExternalForce
                         ? static_cast<size_t>(std::max(cal_.LivePointCount, 0))
                         : 0;
    rowfield::SetText(row, curve_fields::kCreateDate, GetNowText());
    curve_blob::Write(row, d.FieldSet.CurveValues, cal_.LiveForce.get(), n);
    curve_blob::Write(row, curve_fields::kWayValues, cal_.LiveWay.get(), n);
    if (ExternalPartner())
        curve_blob::Write(row, curve_fields::kTORVAValues, cal_.LiveExternalForce.get(), n);

    SessionSelection* selection = context_ ? &context_->Selection() : nullptr;
    // Looks for the first curve outside a measurement whose force and way values do not add up to
    // 0. The flag is then set and not tested again here. The sum is 64 bits wide, as many int32
    // values could overflow a smaller one.
    if (selection && !selection->Measuring && !cal_.FilledCurve) {
        // Over the session's point count, which is the live curve's.
        int64_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += int64_t{cal_.LiveForce[i]} + cal_.LiveWay[i];
        if (sum != 0) {
            cal_.FilledCurve = 1;
            vexo::DebugOutput("FILLED CURVE\n");
        }
    }
    if (selection) selection->MeasuredCurve = row->GetIndexInParent();
    // The arrays are gone with their count.
    cal_.LiveForce.reset();
    cal_.LiveWay.reset();
    cal_.LiveExternalForce.reset();
    cal_.LivePointCount = 0;
}

// ---- session transfer ----

void CALPackages::FinishTransfer() {
    CHardware& d = device_;
    CCalDeviceData& c = cal_;
    // Set by the transfer-count command. From there the path is: description, summary and external
    // info, one line for each curve, the end command, and then this package, which writes the
    // session row.
    CCalSession* s = c.CurrentSession;
    // Everything has to be in: all package lines, a transfer of at least one curve with none left
    // open (Transferred), the summary, the external info and a target row. Otherwise nothing is
    // written, the collected data is dropped and the state becomes -2.
    if (!cal_.PackageComplete || !s || s->TransferStates.empty() || !s->Transferred || !c.SummaryReceived ||
        !c.ExternalInfoReceived || !s->PcSession) {
        d.LastCommand = 0;
        c.TransferState = -2;
        if (s) s->ClearSessionData();
        return;
    }
    // TransferState is 1 while the rows are written, 2 when done and -1 after an exception; -2
    // means the transfer was refused.
    c.TransferState = 1;
    // A temporary device made only for the column names of its FieldSet. g points into it, so it
    // has to live until the last write through g.
    std::unique_ptr<CHardware> external;
    try {
        CDataObject* target = s->PcSession;
        const std::array<uint8_t, 280>& m = c.SessionSummary;
        const CCurveFieldSet& f = d.FieldSet;
        rowfield::SetText(target, session_fields::kDescription,
                          DeviceText(c.SessionDescription.data(), c.SessionDescription.size() - 1));
        // Joins the date text with the first 12 bytes of SessionData, the header of the curve
        // stored last. It therefore has to run before ClearSessionData below.
        rowfield::SetText(target, session_fields::kCreateDate,
                          DeviceText(c.SessionDateText.data(), c.SessionDateText.size() - 1) + " " +
                              DeviceText(s->SessionData.data(), kCurveHeaderTextBytes));
        // The author occupies bytes 248 to 279, which only the long summary fills. After a short
        // one byte 248 is zero and the text comes out empty.
        rowfield::SetText(target, session_fields::kAuthor, DeviceText(m.data() + 248, kAuthorBytes));
        if (CDataObject* row = d.GetDeviceRow())
            rowfield::SetInt(target, session_fields::kHardwareDevice1, row->GetID());
        rowfield::SetInt(target, "DeviceType", d.DeviceType);

        // A non-zero first word of the block means the session has values of an external CFM. If
        // no such device is listed or Init fails, external stays null and the transfer goes on
        // without the second set of columns.
        if (I32(c.ExternalCfmBlock.data(), 0) != 0) {
            if (CDataObject* cfm =
                    FirstDeviceOfKind(context_ ? context_->Devices() : nullptr, kDeviceExternalCfm)) {
                external = std::make_unique<CHardware>();
                if (external->Init(cfm->GetID(), kDeviceExternalCfm, context_, nullptr, 2)) {
                    rowfield::SetInt(target, session_fields::kHardwareDevice2, cfm->GetID());
                    rowfield::SetText(target, session_fields::kExternalCFMInfo,
                                      DeviceText(c.ExternalCfmBlock.data() + 8, kExternalInfoBytes));
                } else {
                    external.reset();
                }
            }
        }
        const CCurveFieldSet* g = external ? &external->FieldSet : nullptr;

        rowfield::SetDouble(target, f.Unit, 1000.0);
        rowfield::SetDouble(target, f.Gain, S16(m.data(), 2));
        if (g) {
            rowfield::SetDouble(target, g->Unit, 0.001);
            rowfield::SetDouble(target, g->Gain, S16(m.data(), 4));
            rowfield::SetInt(target, g->DigiPeakForce, kFullScale);
        }
        rowfield::SetDouble(target, session_fields::kUnitWay, 10.0);
        rowfield::SetInt(target, f.DigiPeakForce, kFullScale);
        rowfield::SetInt(target, session_fields::kMaxDigiPeakWay, kFullScale);
        // The value is promoted to int before the sign changes, so even -32,768 becomes 32,768
        // without overflow.
        rowfield::SetInt(target, session_fields::kOffsetWay, -S16(m.data(), 240));
        rowfield::SetInt(target, session_fields::kWayRange, S16(m.data(), 242));
        rowfield::SetInt(target, session_fields::kRemainingCurves, I32(m.data(), 12));
        const int32_t points = U16(m.data(), 16);
        rowfield::SetInt(target, f.NumCurveValues, points);
        // A sample period of 0 leaves the rate unwritten.
        if (g) {
            rowfield::SetInt(target, g->NumCurveValues, points);
            if (const uint16_t period = U16(m.data(), 8))
                rowfield::SetDouble(target, g->SampleRate, 1000000 / period);
        }
        // Turns the period into a rate by integer division, dropping the fraction: 250 gives 4,000
        // and 300 gives 3,333.
        if (const uint16_t period = U16(m.data(), 6))
            rowfield::SetDouble(target, f.SampleRate, 1000000 / period);
        rowfield::SetInt(target, f.Version, d.FirmwareValue);
        rowfield::SetText(target, session_fields::kSerialNumber, vexo::Cp1252ToUtf8(c.Info.SerialNumber()));
        rowfield::SetInt(target, session_fields::kUnitTemp, c.UnitTemperature());

        // The states are copied and the list pointer is taken before the session is cleared,
        // because the loop at the end still needs both.
        const std::vector<int32_t> states = s->TransferStates;
        DBChildren* curves = s->PcCurves;
        s->ClearSessionData();

        // The doubles lie in threes: force, way, external force. The average maximum is 18, 19 and
        // 20, the start value 27, 28 and 29. m refers to the device's data block and not to the
        // session, so it can still be read after the clear.
        auto d_ = [&](int k) { return D(m, k); };
        rowfield::SetDouble(target, f.AverageMaximum, d_(18));
        rowfield::SetDouble(target, f.StartValue, d_(27));
        rowfield::SetDouble(target, f.Maximum, d_(15));
        rowfield::SetDouble(target, f.Minimum, d_(12));
        rowfield::SetDouble(target, f.StandardTolerance, d_(3));
        rowfield::SetDouble(target, f.Cmk, d_(9));
        rowfield::SetDouble(target, f.Cm, d_(6));
        // The limits are stored as a ratio to the start value: a limit of 4,200 with a start of
        // 4,000 gives 1.05. With a start of 0 the limit is written as it came, which avoids the
        // division.
        rowfield::SetDouble(target, f.UpperLimit, d_(27) != 0.0 ? d_(21) / d_(27) : d_(21));
        rowfield::SetDouble(target, f.LowerLimit, d_(27) != 0.0 ? d_(24) / d_(27) : d_(24));
        rowfield::SetDouble(target, session_fields::kWayAverageMax, d_(19));
        rowfield::SetDouble(target, session_fields::kWayStartValue, d_(28));
        rowfield::SetDouble(target, session_fields::kWayMaximum, d_(16));
        rowfield::SetDouble(target, session_fields::kWayMinimum, d_(13));
        rowfield::SetDouble(target, session_fields::kForceWayStandardTolerance, d_(4));
        rowfield::SetDouble(target, session_fields::kCMKWay, d_(10));
        rowfield::SetDouble(target, session_fields::kCMWay, d_(7));
        if (g) {
            rowfield::SetDouble(target, g->AverageMaximum, d_(20));
            rowfield::SetDouble(target, g->StartValue, d_(29));
            rowfield::SetDouble(target, g->Maximum, d_(17));
            rowfield::SetDouble(target, g->Minimum, d_(14));
            rowfield::SetDouble(target, g->StandardTolerance, d_(5));
            rowfield::SetDouble(target, g->Cmk, d_(11));
            rowfield::SetDouble(target, g->Cm, d_(8));
            // The external limits become ratios only if the start value lies between them: 900,
            // 1,000 and 1,100 give 0.9 and 1.1. Limits that arrive as 0.9 and 1.1 do not enclose a
            // start of 1,000 and are kept as they are.
            const bool scaled = d_(29) != 0.0 && d_(26) <= d_(29) && d_(29) <= d_(23);
            rowfield::SetDouble(target, g->UpperLimit, scaled ? d_(23) / d_(29) : d_(23));
            rowfield::SetDouble(target, g->LowerLimit, scaled ? d_(26) / d_(29) : d_(26));
        }
        external.reset();

        // Removes the rows of curves marked 2, whose points were not stored. Going from the last
        // to the first keeps the lower row numbers valid when a row leaves the list. State i
        // belongs to row i + 1.
        for (size_t i = states.size(); i-- > 0;) {
            if (states[i] != 2 || !curves) continue;
            const int32_t item = static_cast<int32_t>(i) + 1;
            if (item > curves->GetCount()) continue;
            if (CDataObject* row = curves->GetItem(item)) row->Delete(true);
        }
        c.TransferState = 2;
    } catch (...) {
        c.TransferState = -1;
    }
}

void CALPackages::SessionCommand(const CCalRequest& r) {
    CCalDeviceData& c = cal_;
    const CCalValue& v = *r.Value;
    const int32_t i = r.Index;
    switch (r.Command) {
        case kCalSessionCount:
            // No session index from 1,000 on can be acknowledged.
            if (v.Type != kCalInteger || v.Integer < 0 || v.Integer > kMaxDeviceSessions) break;
            // A repeated count keeps the sessions already read; only a different one allocates
            // them anew.
            if (c.SessionCount != v.Integer) c.AllocSessions(v.Integer);
            break;
        case kCalSessionDefinition:
        case kCalSessionDefinitionText:
        case kCalSessionDefinitionFull:
            if (v.Type == kCalText && i >= 0 && i < c.SessionCount &&
                i < static_cast<int32_t>(c.Sessions.size()))
                ReadPressDefinition(*c.Sessions[i], i, r.Command, v.Text);
            break;
        case kCalSessionBlocks:
        case kCalSessionBlocksFull: {
            const size_t size =
                r.Command == kCalSessionBlocks ? CCalSession::kShortDefinition : CCalSession::kFullDefinition;
            // One line carries ten blocks of size bytes, two hex digits a byte; a line of another
            // length is ignored as a whole.
            const std::vector<uint8_t> bytes = HexBlock(v, 2 * 10 * size);
            const int32_t count = std::min<int32_t>(c.SessionCount, static_cast<int32_t>(c.Sessions.size()));
            if (bytes.empty() || count <= 0) break;
            for (size_t k = 0; k < 10; ++k) {
                const std::span<const uint8_t> block(bytes.data() + k * size, size);
                if (k == 0 && i == 0) {
                    CopyPressDefinition(*c.Sessions[0], block);
                    ++c.SessionsFilled;
                } else if (block[36] == 1 && c.SessionsFilled >= 0 && c.SessionsFilled < count) {
                    CopyPressDefinition(*c.Sessions[c.SessionsFilled], block);
                    ++c.SessionsFilled;
                }
            }
            break;
        }
        case kCalSessionCurveList: {
            CCalSession* s = v.Type == kCalText ? SessionByNumber(c, i) : nullptr;
            if (!s) break;
            // Cleared before the text is checked, so a list with a bad count leaves no earlier
            // entries behind.
            s->ClearSession();
            const std::vector<std::string_view> fields = Fields(v.Text);
            const int64_t n = Whole(fields[0]);
            if (n <= 0 || n > kMaxTransferCurves) break;
            // No more entries than the text holds pairs.
            const size_t pairs = fields.size() / 2;
            s->Curves.resize(std::min<size_t>(static_cast<size_t>(n), pairs));
            size_t entry = 0;
            for (size_t k = 1; k < fields.size() && entry < s->Curves.size(); ++k) {
                if (fields[k].size() >= kCurveEntryTextBytes) break;
                CalCurveEntry& e = s->Curves[entry];
                // After the count, odd fields are texts and even ones values: "2;A;5;B;7" gives A
                // with 5 and B with 7. The entry advances only on its value, so both halves end up
                // in the same entry.
                if (k % 2 == 1) {
                    if (!fields[k].empty()) {
                        std::memset(e.Text, 0, sizeof e.Text);
                        std::memcpy(e.Text, fields[k].data(), fields[k].size());
                    }
                } else {
                    e.Value = static_cast<int32_t>(Whole(fields[k]));
                    ++entry;
                }
            }
            break;
        }
        case kCalSessionDescription: {
            if (v.Type != kCalText) break;
            const size_t semicolon = v.Text.find(';');
            const std::string_view description = semicolon == std::string::npos
                                                     ? std::string_view(v.Text)
                                                     : std::string_view(v.Text).substr(semicolon + 1);
            CopyText(c.SessionDescription, description, kSessionDescriptionBytes);
            // A new description voids the external info and summary received before it. Both have
            // to follow it, or FinishTransfer refuses the transfer.
            c.ExternalInfoReceived = 0;
            c.SummaryReceived = 0;
            // The date text is the description up to its first "." (all of it without one).
            const std::string_view stored(c.SessionDescription.data());
            CopyText(c.SessionDateText, stored.substr(0, stored.find('.')), c.SessionDateText.size() - 1);
            break;
        }
        case kCalSessionExternalInfo: {
            const std::vector<uint8_t> bytes = HexBlock(v, 2 * c.ExternalCfmBlock.size());
            if (bytes.empty()) break;
            std::copy(bytes.begin(), bytes.end(), c.ExternalCfmBlock.begin());
            c.ExternalInfoReceived = 1;
            break;
        }
        case kCalSessionSummary: {
            const std::vector<uint8_t> bytes = HexBlock(v, 2 * 248);
            if (bytes.empty()) break;
            // The short summary ends before the author text at byte 248. The zero there keeps the
            // author of an earlier long summary from being read as part of this one.
            c.SessionSummary[248] = 0;
            std::copy(bytes.begin(), bytes.end(), c.SessionSummary.begin());
            c.SummaryReceived = 1;
            break;
        }
        case kCalSessionSummaryLong: {
            const std::vector<uint8_t> bytes = HexBlock(v, 2 * c.SessionSummary.size());
            if (bytes.empty()) break;
            std::copy(bytes.begin(), bytes.end(), c.SessionSummary.begin());
            c.SummaryReceived = 1;
            break;
        }
        case kCalTransferCount: {
            if (v.Type != kCalInteger) break;
            // Selects the session for the curve lines, the end command and FinishTransfer. An
            // unknown number leaves it null, and the curve lines that follow are then ignored.
            c.CurrentSession = SessionByNumber(c, i);
            if (v.Integer < 0 || v.Integer > kMaxTransferCurves) {
                c.CurrentSession = nullptr;
                c.TransferState = -2;
                break;
            }
            if (CCalSession* s = c.CurrentSession) {
                // The old data is cleared before the new states are laid out, one 0 (not received)
                // for each curve. A count of 0 leaves the states empty, which FinishTransfer
                // treats as a failed transfer.
                s->ClearSessionData();
                s->Transferred = 0;
                s->TransferCount = v.Integer;
                s->TransferStates.assign(static_cast<size_t>(v.Integer), 0);
            }
            break;
        }
        case kCalTransferCurve:
            StoreTransferredCurve(r);
            break;
        case kCalTransferEnd:
            if (CCalSession* s = c.CurrentSession; s && !s->TransferStates.empty()) {
                s->Transferred = 1;
                // One state still at 0 means a curve is outstanding. The result is worked out
                // afresh on each end command, so curves sent later can still complete the
                // transfer.
                if (std::find(s->TransferStates.begin(), s->TransferStates.end(), 0) !=
                    s->TransferStates.end())
                    s->Transferred = 0;
            }
            break;
        default:
            break;
    }
}

void CALPackages::ReadPressDefinition(CCalSession& s, int32_t index, int32_t command,
                                      const std::string& text) {
    s.Description[0] = 0;
    s.Number = index;
    if (command != kCalSessionDefinition) s.Sh_Mode = 0;
    // The fields in order; "" for PressID, "D" Description, "S" Sh_Mode.
    enum Field {
        kNumber,
        kPressId,
        kDescription,
        kForce,
        kForceTorva,
        kWay,
        kHeight,
        kOffset,
        kShMode,
        kInUse
    };
    // The short form has 8 fields. The other two add the description as the third field, and the
    // full form also puts Sh_Mode before the last one, which makes 10. The positions count from
    // the list as it stands at that moment, so the order of the inserts matters to anyone adding a
    // field.
    std::vector<Field> order = {kNumber, kPressId, kForce, kForceTorva, kWay, kHeight, kOffset, kInUse};
    if (command != kCalSessionDefinition) order.insert(order.begin() + 2, kDescription);
    if (command == kCalSessionDefinitionFull) order.insert(order.end() - 1, kShMode);
    const std::vector<std::string_view> fields = Fields(text);
    // Stops at the shorter of the two lists: surplus fields are ignored, and members whose field
    // is absent keep their value.
    for (size_t k = 0; k < fields.size() && k < order.size(); ++k) {
        const std::string_view field = fields[k];
        switch (order[k]) {
            case kNumber:
                s.Number = static_cast<int32_t>(Whole(field));
                break;
            case kPressId:
                s.SetPressID(field);
                break;
            case kDescription:
                s.SetDescription(field);
                break;
            case kForce:
                // Only the low 16 bits remain, so 65,536 would be stored as 0.
                s.SpecificationLimitForce = static_cast<uint16_t>(Whole(field));
                break;
            case kForceTorva:
                s.SpecificationLimitForceTORVA = static_cast<uint16_t>(Whole(field));
                break;
            case kWay:
                s.SpecificationLimitWay = static_cast<uint16_t>(Whole(field));
                break;
            case kHeight:
                s.OptimumHeight = static_cast<float>(RoundToDecimals(Real(field), 3));
                break;
            case kOffset:
                s.SpecificationLimitWayOffset = static_cast<int16_t>(Whole(field));
                break;
            case kShMode:
                s.Sh_Mode = static_cast<uint8_t>(Whole(field));
                break;
            case kInUse:
                s.InUse = static_cast<uint8_t>(Whole(field));
                break;
        }
    }
}

void CALPackages::StoreTransferredCurve(const CCalRequest& r) {
    CCalDeviceData& c = cal_;
    const CCalValue& v = *r.Value;
    CCalSession* s = c.CurrentSession;
    // The header of 64 digits and the curve of 2,700: nothing else is read.
    if (!r.Put || v.Type != kCalRadix64 || v.Text2.empty() || !s || !s->PcCurves || r.Index < 0 ||
        r.Index >= s->TransferCount || static_cast<size_t>(r.Index) >= s->TransferStates.size() ||
        v.Text.size() != kHeaderDigits || v.Text2.size() != kCurveDigits)
        return;
    uint8_t* data = s->SessionData.data();
    // Two digits give one byte here, but one 16-bit word in the curve below. Bytes 0 to 31 hold
    // the header and word k follows at 32 + 2 * k, so the last word, 1,349, ends at byte 2,731.
    for (size_t k = 0; k < kHeaderDigits / 2; ++k)
        data[k] = static_cast<uint8_t>(CalRadix64Pair(v.Text.data() + 2 * k));
    std::vector<int32_t> words(kCurveDigits / 2);
    for (size_t k = 0; k < words.size(); ++k) {
        words[k] = CalRadix64Pair(v.Text2.data() + 2 * k);
        data[32 + 2 * k] = static_cast<uint8_t>(words[k]);
        data[33 + 2 * k] = static_cast<uint8_t>(words[k] >> 8);
    }
    const int32_t item = r.Index + 1;
    // Rows are not added here; the list must already have one for each curve. Without it the state
    // stays 0 and the end command does not report the transfer as complete.
    if (item > s->PcCurves->GetCount()) return;
    CDataObject* row = s->PcCurves->GetItem(item);
    if (!row) return;

    const CHardware& d = device_;
    const uint8_t* m = c.SessionSummary.data();
    const bool external = I32(c.ExternalCfmBlock.data(), 0) != 0;
    // The header holds the peaks: force at byte 26, way at 28, external force at 30. The offset
    // comes from the summary, as do the point count and the gain below, so the summary has to
    // arrive before the curves.
    rowfield::SetInt(row, curve_fields::kMaxWay, S16(data, 28) - S16(m, 240));
    rowfield::SetInt(row, d.FieldSet.MaxForce, S16(data, 26));
    rowfield::SetInt(row, curve_fields::kTemperature, U16(data, 12));
    rowfield::SetFlag(row, d.FieldSet.CurveFlag, true);
    rowfield::SetDouble(row, curve_fields::kAbsoluteWay, 1000.0);
    rowfield::SetDouble(row, curve_fields::kMaxTORVAForce, S16(data, 30));
    rowfield::SetFlag(row, curve_fields::kTORVACurveFlag, external);
    rowfield::SetText(row, curve_fields::kCreateDate,
                      DeviceText(c.SessionDateText.data(), c.SessionDateText.size() - 1) + " " +
                          DeviceText(data, kCurveHeaderTextBytes));

    // Only curves of 450 points can be unpacked. With another count the curve is marked 2, which
    // counts as received, and FinishTransfer deletes its row later.
    if (U16(m, 16) != kCurvePoints) {
        s->TransferStates[r.Index] = 2;
        return;
    }
    std::vector<int32_t> force(kCurvePoints), way(kCurvePoints), torva(kCurvePoints);
    for (int p = 0; p < kCurvePoints; ++p) {
        // The words are interleaved as force, way, external force: point 0 takes words 0 to 2 and
        // point 1 words 3 to 5.
        force[p] = words[3 * p];
        way[p] = words[3 * p + 1];
        torva[p] = words[3 * p + 2];
    }
    // Scales force and way in place; the external force is written as received. SessionData keeps
    // the unscaled words, as it was filled before.
    ScaleCurve(c, S16(m, 2), force.data(), way.data(), kCurvePoints);
    curve_blob::Write(row, d.FieldSet.CurveValues, force.data(), force.size());
    if (external) curve_blob::Write(row, curve_fields::kTORVAValues, torva.data(), torva.size());
    curve_blob::Write(row, curve_fields::kWayValues, way.data(), way.size());
    // Set only after all the writes, so an exception on the way leaves the curve at 0, not
    // received.
    s->TransferStates[r.Index] = 1;
}

}  // namespace zem

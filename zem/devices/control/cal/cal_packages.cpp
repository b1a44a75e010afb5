/*
 * Prepares requests to the CAL device and stores its answers. SetRequest or SetRequestData creates
 * the current request and FillRequest turns its value into the form for the line. ProcessReceived
 * works on the same request_ member: it handles checksum errors, counts pushed lines and passes
 * the rest to Dispatch, which writes each value to the device data, the project, the session or
 * the device row. Some answers build on earlier ones: a live curve is scaled with the gain already
 * stored, and a sample period needs the point count of a curve.
 */
#include "zem/devices/control/cal/cal_packages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/debug_sink.h"
#include "platform/encoding.h"
#include "platform/variant.h"
#include "zem/base/text_helpers.h"
#include "zem/db/data_record.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/record_fields.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// These limits count bytes in the device's code page: the first two cut texts sent in the press
// definition, the third bounds the name received with kCalChannelName.
constexpr size_t kPressIdBytes = 21;
constexpr size_t kDescriptionBytes = 51;
constexpr size_t kText142Bytes = 55;

// The project text as the device's bytes: Windows-1252, cut to max bytes,
// with the line's separators (double quote, CR, LF, ";") made "_".
std::string DeviceText(CDataObject* project, const char* name, size_t max) {
    const std::optional<std::string> stored = rowfield::Text(project, name);
    // Conversion comes before cutting, so max counts the device's single-byte characters and the
    // cut cannot split one. A missing field gives an empty text.
    std::string text = stored ? vexo::Utf8ToCp1252(*stored, '_') : std::string();
    if (text.size() > max) text.resize(max);
    // The press definition is split at ";", so one left inside a text would shift every field
    // after it: "A;B" becomes "A_B".
    for (char& c : text)
        if (c == '"' || c == '\r' || c == '\n' || c == ';') c = '_';
    return text;
}

// Rounded half up to whole numbers and held within [low, high].
int32_t ClampedWhole(CDataObject* project, const char* name, int32_t low, int32_t high) {
    double v = rowfield::Double(project, name).value_or(0.0);
    // A stored value that is not finite gives 0, not low, which matters for the offset, whose low
    // is -32768. A missing value also starts as 0.
    if (!std::isfinite(v)) return 0;
    v = RoundHalfUp(v, 0);
    // Limits are compared as doubles before the cast, since converting a double outside the
    // int32_t range is undefined. For 0 to 65535, -5 gives 0 and 70000 gives 65535.
    if (!std::isfinite(v) || v <= low) return low;
    if (v >= high) return high;
    return static_cast<int32_t>(v);
}

// A scaled live value: negative and non-finite results are 0.
int32_t LiveValue(double v) {
    if (!std::isfinite(v) || v <= 0.0) return 0;
    // Capped before the cast, which would be undefined for larger values. The cast drops the
    // fraction, so 12.9 gives 12.
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

}  // namespace

// Replaces the current request, so pointers into the old one become invalid. Without hasValue the
// request has no value object, and ProcessReceived ignores it until one is attached.
void CALPackages::SetRequest(int32_t command, int32_t index, int32_t value, bool hasValue, int32_t mode) {
    auto request = std::make_unique<CCalRequest>();
    request->Command = command;
    request->Index = index;
    // Mode 3 marks a write to the device, any other mode a query.
    request->Put = mode == 3;
    if (hasValue) {
        request->Value = std::make_unique<CCalValue>();
        request->Value->Type = kCalInteger;
        request->Value->Integer = value;
    }
    request_ = std::move(request);
}

void CALPackages::SetRequestData(int32_t command, int32_t index, const uint8_t* bytes, int32_t length,
                                 int32_t mode) {
    // The value is attached after SetRequest because that call replaces the whole request.
    SetRequest(command, index, 0, false, mode);
    request_->Value = std::make_unique<CCalValue>();
    request_->Value->Type = kCalText;
    // The bytes are copied with their length, so zero bytes survive and the caller's buffer is not
    // needed afterwards. Null bytes or a length of 0 or less leave an empty text.
    if (bytes && length > 0) request_->Value->Text.assign(reinterpret_cast<const char*>(bytes), length);
}

// Builds one line of fields separated by ";", whose layout depends on the firmware build: below 2
// it has no description, from 2 to 59 it has one, and from 60 it also has the sh field before the
// last. For build 60 a line may read "0;P1;Press;120;0;500;1.250;-3;1;0".
std::string CALPackages::PressDefinitionLine(CDataObject* project, int32_t build) {
    const std::string pressId = DeviceText(project, "PressID", kPressIdBytes);
    const std::string description = DeviceText(project, "Description", kDescriptionBytes);
    double optimum = rowfield::Double(project, "OptimumHeight").value_or(0.0);
    if (!std::isfinite(optimum)) optimum = 0.0;
    // Rounded half up to the three decimals that "%.3f" prints, so the rounding is decided here
    // and not by the formatting.
    const float height = static_cast<float>(RoundHalfUp(optimum, 3));
    const int32_t force = ClampedWhole(project, "SpecificationLimitForce", 0, 65535);
    const int32_t forceTorva = ClampedWhole(project, "SpecificationLimitForceTORVA", 0, 65535);
    const int32_t way = ClampedWhole(project, "SpecificationLimitWay", 0, 65535);
    const int32_t offset = ClampedWhole(project, "SpecificationLimitWayOffset", -32768, 32767);
    const double shMode = rowfield::Double(project, "Sh_Mode").value_or(0.0);
    // Any stored value other than 0 is sent as 1.
    const int32_t sh = shMode != 0.0 ? 1 : 0;
    const int32_t number = 0, inUse = 0;  // those of a fresh record

    // The texts are cut to 21 and 51 bytes and the numbers are bounded, so even the longest line
    // fits.
    char line[256];
    if (build < 2)
        std::snprintf(line, sizeof line, "%d;%s;%d;%d;%d;%.3f;%d;%d", number, pressId.c_str(), force,
                      forceTorva, way, static_cast<double>(height), offset, inUse);
    else if (build < 60)
        std::snprintf(line, sizeof line, "%d;%s;%s;%d;%d;%d;%.3f;%d;%d", number, pressId.c_str(),
                      description.c_str(), force, forceTorva, way, static_cast<double>(height), offset,
                      inUse);
    else
        std::snprintf(line, sizeof line, "%d;%s;%s;%d;%d;%d;%.3f;%d;%d;%d", number, pressId.c_str(),
                      description.c_str(), force, forceTorva, way, static_cast<double>(height), offset, sh,
                      inUse);
    return line;
}

// Encodes the value in place, so it must run once for each request: a second call would turn the
// hex text of a bypass or firmware request into hex again. Commands without a case keep their
// value as set.
void CALPackages::FillRequest() {
    if (!request_) return;
    CCalValue* value = request_->Value.get();
    // Points into the text that the cases below replace, so it is valid only until that
    // assignment.
    const auto* bytes = value ? reinterpret_cast<const uint8_t*>(value->Text.data()) : nullptr;
    switch (request_->Command) {
        case kCalBypassSend:
            if (!value) return;
            value->Text = CalBytesToHex(bytes, value->Text.size());
            value->Type = kCalHex;
            break;
        case kCalFirmwareData:
            if (!value) return;
            value->Text = CalBytesToHexCrc(bytes, value->Text.size());
            value->Type = kCalHex;
            break;
        case kCalPressDefinition:
            // The line is built before the value is touched, so an exception while building it
            // leaves the request as it was.
            try {
                std::string line =
                    PressDefinitionLine(context_ ? context_->Project() : nullptr, device_.FirmwareBuild);
                // The caller need not supply a value for this command; one that exists is
                // overwritten.
                if (!value) request_->Value = std::make_unique<CCalValue>();
                request_->Value->Text = std::move(line);
                request_->Value->Type = kCalText;
            } catch (...) {
            }
            break;
        default:
            break;
    }
}

// Relay settings live in the project and the selection, which are not kept per device. They are
// therefore taken from the device in slot 1, and only if no partner has the relay count feature.
bool CALPackages::SlotOneRule() const {
    return device_.Slot == 1 && (!device_.Partner || !device_.Partner->HasFeature(kFeatureRelayCount));
}

void CALPackages::ProcessReceived() {
    // A request without a value changes nothing, not even LastCommand.
    if (!request_ || !request_->Value) return;
    const CCalRequest& r = *request_;
    device_.LastCommand = r.Command;
    // A damaged answer is asked for again with the same command and index. It returns before the
    // counting and Dispatch, so its content is neither counted nor stored, and LastCommand goes
    // back to 0.
    if (r.Value->CrcMismatch) {
        if (CDeviceLink* link = device_.GetLink()) link->SendCommand(r.Command, r.Put ? 3 : 0, r.Index, 0, 0);
        device_.LastCommand = 0;
        asksAgain_ = true;
        char text[80];
        std::snprintf(text, sizeof text, "CRC ERROR ASK CAL: C => CMD %d INDEX %d\n", r.Command, r.Index);
        vexo::DebugOutput(text);
        return;
    }
    // Counts the lines written since the last package start: a start followed by three lines
    // leaves 3.
    if (r.Put) {
        if (r.Command == kCalPackageStart)
            cal_.PushedLineCount = 0;
        else
            ++cal_.PushedLineCount;
    }
    // Placed after the counting, so commands outside the range still count as pushed lines.
    if (r.Command < kCalWord8 || r.Command > kCalServiceMode) return;
    // An exception while storing ends here and is traced. Values stored before it remain.
    try {
        Dispatch(r);
    } catch (...) {
        vexo::DebugOutput("CAL: Fatal FillPackageDATA Error!\n");
    }
}

void CALPackages::StoreLiveCurve(const std::string& text) {
    // A point takes six characters, two each for force, way and external force. An incomplete
    // point at the end is dropped: 20 characters give 3 points. An empty text gives 0 points,
    // which makes StoreSampleRate leave the session unchanged.
    const int32_t n = static_cast<int32_t>(text.size() / 6);
    cal_.LivePointCount = n;
    cal_.LiveForce = std::make_unique<int32_t[]>(n);
    cal_.LiveWay = std::make_unique<int32_t[]>(n);
    cal_.LiveExternalForce = std::make_unique<int32_t[]>(n);
    for (int32_t i = 0; i < n; ++i) {
        const char* p = text.data() + 6 * i;
        cal_.LiveForce[i] = CalRadix64Pair(p);
        cal_.LiveWay[i] = CalRadix64Pair(p + 2);
        cal_.LiveExternalForce[i] = CalRadix64Pair(p + 4);
    }
    // Uses the gain stored by kCalGain with index 0 at this moment; a gain arriving later does not
    // rescale the curve. The external force keeps its raw values.
    ScaleCurve(cal_, static_cast<uint16_t>(cal_.Word157[0]), cal_.LiveForce.get(), cal_.LiveWay.get(),
               static_cast<size_t>(n));
}

// Converts raw values through the calibration tables and stretches the result so that raw 0 stays
// 0 and raw 4095 stays 4095, which removes the curvature but keeps the range. It overwrites the
// arrays, so it may run only once on a curve.
void CALPackages::ScaleCurve(const CCalDeviceData& c, int gain, int32_t* force, int32_t* way, size_t n) {
    const double h0 = c.RawToHeight(0), h1 = c.RawToHeight(4095);
    const double f0 = c.ForceValueToRawStrict(0, gain), f1 = c.ForceValueToRawStrict(4095, gain);
    // Flat or empty tables: the raw values stay.
    const bool scaleWay = h1 != h0, scaleForce = f1 != f0;
    // With end values of 100 and 8290 the factor is 4095 / 8190 = 0.5, and a table result of 2100
    // becomes (2100 - 100) * 0.5 = 1000. A falling table also works, because the difference and
    // the factor are then both negative.
    const double wayFactor = scaleWay ? 4095.0 / (h1 - h0) : 1.0;
    const double forceFactor = scaleForce ? 4095.0 / (f1 - f0) : 1.0;
    for (size_t i = 0; i < n; ++i) {
        // Each axis is scaled on its own, so a flat force table does not stop the way from being
        // scaled.
        if (scaleForce) force[i] = LiveValue((c.ForceValueToRawStrict(force[i], gain) - f0) * forceFactor);
        if (scaleWay) way[i] = LiveValue((c.RawToHeight(way[i]) - h0) * wayFactor);
    }
}

void CALPackages::StoreSampleRate(int32_t index, int32_t value) {
    CDataObject* session = context_ ? context_->GetNewestSession() : nullptr;
    if (!session || cal_.LivePointCount <= 0) return;  // no live curve yet: unchanged
    const std::optional<double> stored = rowfield::Double(session, device_.FieldSet.NumCurveValues);
    if (!stored) return;
    const double points = *stored;
    // Spreads the period over the session's points instead of the received ones. A value of 1000
    // with 200 stored points and 400 live points gives 500, and the rate becomes 1000000 / 500 =
    // 2000.
    const double x = static_cast<double>(value) * points / cal_.LivePointCount;
    // A zero would make the division below infinite; the session then keeps its rate.
    if (!std::isfinite(x) || x == 0.0) return;
    const double rate = std::trunc(1000000.0 / x);
    // Checked before the casts below, which need a value that fits int32_t.
    if (!std::isfinite(rate) || std::fabs(rate) > std::numeric_limits<int32_t>::max()) return;
    // Index 0 is the device's own rate. Any other index is stored as the TORVA rate, and only
    // while the external CFM is in use and the partner is a hosted one.
    if (index == 0)
        rowfield::SetInt(session, device_.FieldSet.SampleRate, static_cast<int32_t>(rate));
    else if (cal_.ExternalCfm && device_.Partner && IsHostedCfm(device_.Partner->DeviceType))
        rowfield::SetInt(session, session_fields::kSampleRateTORVA, static_cast<int32_t>(rate));
}

// Stores one answer by its command. The value must exist, which ProcessReceived has checked. Most
// cases test the value type first and ignore an answer of the wrong type, so the earlier value
// stays.
void CALPackages::Dispatch(const CCalRequest& r) {
    CHardware& d = device_;
    CCalDeviceData& c = cal_;
    CalDeviceInfo& info = c.Info;
    const CCalValue& v = *r.Value;
    const bool isInt = v.Type == kCalInteger;
    const int32_t x = v.Integer;
    // Keeps the low 16 bits. Cases with signed fields cast it once more, so 65535 is stored as -1.
    const auto u16 = static_cast<uint16_t>(x);
    const int32_t i = r.Index;
    // The index comes from the device, so it is checked before it selects an array element.
    const bool in3 = i >= 0 && i < 3;
    CDataObject* project = context_ ? context_->Project() : nullptr;
    CDataObject* deviceRow = d.GetDeviceRow();
    auto newest = [&] { return context_ ? context_->GetNewestSession() : nullptr; };

    switch (r.Command) {
        case kCalWord8:
            if (isInt) c.Word8 = x;
            break;
        // The partner's traffic travels inside this device's answers. The decoded bytes go to the
        // partner's link as if they had arrived on its own socket.
        case kCalBypassReceive: {
            if (v.Type != kCalHex || !d.Partner) break;
            std::vector<uint8_t> bytes = CalHexToBytes(v.Text);
            // Counts whole pairs of hex digits. Nothing is passed on unless the decoder produced
            // at least that many bytes.
            const size_t count = v.Text.size() / 2;
            if (count > 0 && bytes.size() >= count)
                if (CDeviceLink* link = d.Partner->GetLink())
                    link->OnSocketReceive(bytes.data(), static_cast<int32_t>(count));
            break;
        }
        case kCalRelayOnTime:
            if (isInt && SlotOneRule()) rowfield::SetInt(project, "RelayOnTime", x);
            break;
        case kCalRelayOffTime:
            if (isInt && SlotOneRule()) rowfield::SetInt(project, "RelayOffTime", x);
            break;
        case kCalRelayState:
            if (SlotOneRule() && context_) {
                context_->Selection().RelayStateKnown = 1;
                // 0 and 6 count as off, every other value as on.
                context_->Selection().RelayOn = x != 0 && x != 6;
            }
            break;
        case kCalRelayCycles:
            if (isInt && SlotOneRule()) rowfield::SetInt(project, "RelayCycles", x);
            break;
        case kCalRelaySettingsChanged:
            // The device has answered, so SwitchRelay no longer needs to announce changed
            // settings.
            if (d.Slot == 1 && context_) context_->Selection().RelaySettingsChanged = 0;
            break;
        case kCalWord30:
            if (isInt) c.Word30 = x;
            break;
        case kCalStableAD:
            if (isInt && in3) c.Word39[i] = x;
            break;
        case kCalLiveAD:
            if (isInt && in3) c.Word40[i] = x;
            break;
        case kCalPeakAD:
            if (isInt && in3) c.Word41[i] = x;
            break;
        case kCalClearResults: {
            // Entry 5, written by kCalTestForce, outlives the clearing; all others become 0.
            const int32_t keep = c.ResultBlock[5];
            c.ResultBlock.fill(0);
            c.ResultBlock[5] = keep;
            break;
        }
        // Result block: the index, then 43, 47, 44, 46, 45, 50, 49, 51, 52.
        case kCalTestRefHeight:
            // This and the next three cases also note the index in entry 0, so it holds that of
            // the latest one to arrive. The later entries are stored without it.
            if (isInt) {
                c.ResultBlock[0] = i;
                c.ResultBlock[1] = x;
            }
            break;
        case kCalTestHeightAD:
            if (isInt) {
                c.ResultBlock[0] = i;
                c.ResultBlock[2] = x;
            }
            break;
        case kCalTestRefForce:
            if (isInt) {
                c.ResultBlock[0] = i;
                c.ResultBlock[3] = x;
            }
            break;
        case kCalTestForceAD:
            if (isInt) {
                c.ResultBlock[0] = i;
                c.ResultBlock[4] = x;
            }
            break;
        case kCalTestForce:
            if (isInt) c.ResultBlock[5] = x;
            break;
        case kCalResultRefHeight:
            if (isInt) c.ResultBlock[6] = x;
            break;
        case kCalResultRefForce:
            if (isInt) c.ResultBlock[7] = x;
            break;
        case kCalLiveForceAD:
            if (isInt) c.ResultBlock[8] = x;
            break;
        case kCalLiveForceHeightAD:
            if (isInt) c.ResultBlock[9] = x;
            break;
        case kCalPeakWay:
            // The same element that kCalPeakValues writes with index 1, so the later answer wins.
            if (isInt) c.PeakValues[1] = x;
            break;
        case kCalLogbookCount:
            if (isInt) c.LogbookCount = x;
            break;
        case kCalLogbookEntry:
            // An entry is accepted only at its exact length, two hex digits a byte, so the substr
            // calls stay inside the text: byte 1 comes from characters 2 and 3.
            if (v.Type == kCalHex && i >= 0 && i < CCalDeviceData::kLogbookEntries &&
                v.Text.size() == 2 * CCalDeviceData::kLogbookEntrySize)
                for (size_t k = 0; k < CCalDeviceData::kLogbookEntrySize; ++k)
                    c.Logbook[i][k] = static_cast<uint8_t>(CalHexToInt(v.Text.substr(2 * k, 2)));
            break;
        case kCalClock:
            // Index 0 carries the date, any other index the time.
            if (isInt) (i == 0 ? c.DeviceDate : c.DeviceTime) = static_cast<uint32_t>(x);
            break;
        case kCalMode:
            // The captions and the sync checks in the family row depend on this mode.
            if (isInt) d.DeviceMode = static_cast<int16_t>(u16);
            break;
        case kCalModeEnd:
            if (isInt) cal_.Word101 = static_cast<int16_t>(u16);
            break;
        case kCalPartnerMode:
            // The partner's mode is reported by this device and written straight to the partner.
            if (isInt && d.Partner) d.Partner->DeviceMode = static_cast<int16_t>(u16);
            break;
        case kCalExternalCfm:
            if (isInt) c.ExternalCfm = x;
            break;
        case kCalWord141:
            if (isInt) c.Word141 = x;
            break;
        case kCalChannelName:
            if (v.Type == kCalText) {
                // Cleared first, so a shorter name leaves no rest of a longer one behind it.
                c.Text142.fill(0);
                std::copy_n(v.Text.begin(), std::min(v.Text.size(), kText142Bytes), c.Text142.begin());
            }
            break;
        case kCalForceFactor:
            // Sent in thousandths: 1250 is stored as 1.25.
            if (isInt) c.Value143 = x / 1000.0;
            break;
        case kCalWayOffset:
            if (isInt) c.WayOffset = x;
            break;
        case kCalWayRange:
            if (isInt) c.WayRange = x;
            break;
        case kCalWord153:
            if (isInt && in3) c.Word153[i] = x;
            break;
        case kCalGain:
            if (isInt && in3) c.Word157[i] = x;
            break;
        case kCalPeakValues:
            if (isInt && in3) c.PeakValues[i] = x;
            break;
        case kCalLiveCurve:
            if (v.Type == kCalRadix64) StoreLiveCurve(v.Text);
            break;
        case kCalSamplePeriod:
            if (isInt) StoreSampleRate(i, x);
            break;
        case kCalTemperature:
            if (!isInt) break;
            // Kept in the device data and also in the newest session, if there is one. While a
            // hosted CFM is in use, the session's TORVA temperature gets the same value.
            c.Temperature = x;
            if (CDataObject* s = newest()) {
                rowfield::SetInt(s, d.FieldSet.Temperature, x);
                if (c.ExternalCfm && d.Partner && IsHostedCfm(d.Partner->DeviceType))
                    rowfield::SetInt(s, session_fields::kTemperatureTORVA, x);
            }
            break;
        case kCalBatteryAD:
            if (isInt) c.Word162 = x;
            break;
        case kCalReadyLevel:
            if (isInt) c.ReadyLevel.Set(x);
            break;
        case kCalCorrection:
            if (!isInt) break;
            // Index 1 is a switch, any other index a number; they are kept in separate members.
            if (i == 1)
                c.Flag165 = x != 0;
            else
                c.Word165 = x;
            break;
        case kCalHeightAD:
            if (!isInt) break;
            // Any index but 0 sets the largest raw height, the limit that HeightText compares
            // with.
            if (i == 0)
                c.Word166 = x;
            else
                c.MaxRawHeight = x;
            break;
        case kCalMotorPosition:
            if (isInt) c.MotorPosition = x;
            break;
        case kCalMotorMaximum:
            if (isInt) c.Word183 = x;
            break;
        case kCalPositionForce:
        case kCalPositionRawHeight:
        case kCalPositionPosition:
        case kCalPositionValid: {
            if (!isInt || i < 0 || i >= CalDeviceInfo::kPositionPoints) break;
            // An answer carries a single field of a point, so the point is read, changed in that
            // field and written back; the other fields stay.
            CalPositionPoint p = info.PositionPoint(i);
            (r.Command == kCalPositionForce       ? p.Force
             : r.Command == kCalPositionPosition  ? p.Position
             : r.Command == kCalPositionRawHeight ? p.RawHeight
                                                  : p.Valid) = u16;
            info.SetPositionPoint(i, p);
            break;
        }
        case kCalHeightForce:
        case kCalHeightRaw:
        case kCalHeightHeight:
        case kCalHeightValid: {
            if (!isInt || i < 0 || i >= CalDeviceInfo::kHeightPoints) break;
            // Works like the position points above, except that the height is signed: 65436 is
            // stored as -100.
            CalHeightPoint p = info.HeightPoint(i);
            if (r.Command == kCalHeightForce)
                p.Force = u16;
            else if (r.Command == kCalHeightRaw)
                p.Raw = u16;
            else if (r.Command == kCalHeightHeight)
                p.Height = static_cast<int16_t>(u16);
            else
                p.Valid = u16;
            info.SetHeightPoint(i, p);
            break;
        }
        case kCalForceRawA:
        case kCalForceRawB:
        case kCalForceMantissa:
        case kCalForceExponent:
        case kCalForceValid: {
            if (!isInt || i < 0 || i >= CalDeviceInfo::kForcePoints) break;
            CalForcePoint p = info.ForcePoint(i);
            // The command's distance from kCalForceRawA selects the field, so the five command
            // numbers must be consecutive and in the order of this array.
            uint16_t* fields[] = {&p.RawA, &p.RawB, &p.Mantissa, &p.Exponent, &p.Valid};
            *fields[r.Command - kCalForceRawA] = u16;
            info.SetForcePoint(i, p);
            break;
        }
        case kCalSpringRate:
            if (!isInt) break;
            // Sent in thousandths, like the force factor, and saved to the device row at once if
            // there is one.
            c.SpringRate = x / 1000.0;
            if (deviceRow) {
                rowfield::SetDouble(deviceRow, "SpringRate", c.SpringRate);
                deviceRow->Save(false, true);
            }
            break;
        case kCalHeightZeroOffset:
            if (isInt) info.SetHeightZeroOffset(static_cast<int16_t>(u16));
            break;
        case kCalPosition8000N:
            if (isInt) info.SetPosition8000N(u16);
            break;
        case kCalCalibrationTemperature:
            if (isInt) info.SetCalibrationTemperature(x);
            break;
        case kCalReferenceRawHeight:
            if (isInt) info.SetReferenceRawHeight(u16);
            break;
        case kCalServiceMode:
            if (isInt) info.SetServiceMode(u16);
            break;
        case kCalTemperatureScaleA:
            if (isInt) info.SetTemperatureScaleA(x);
            break;
        case kCalTemperatureScaleB:
            if (isInt) info.SetTemperatureScaleB(u16);
            break;
        case kCalTemperatureOffset:
            if (isInt) info.SetTemperatureOffset(static_cast<int16_t>(u16));
            break;
        case kCalVoltageScaleA:
            if (isInt) info.SetVoltageScaleA(u16);
            break;
        case kCalVoltageScaleB:
            if (isInt) info.SetVoltageScaleB(u16);
            break;
        case kCalVoltageOffset:
            if (isInt) info.SetVoltageOffset(static_cast<int16_t>(u16));
            break;
        case kCalCycles:
            if (!isInt) break;
            // Index 0 is the cycles left and index 1 the total; other indexes are ignored.
            if (i == 0)
                info.SetCyclesLeft(x);
            else if (i == 1)
                info.SetTotalCycles(x);
            break;
        case kCalModelNumber:
            if (isInt) info.SetModelNumber(u16);
            break;
        case kCalSerialNumber: {
            if (v.Type != kCalText) break;
            info.SetSerialNumber(v.Text);
            // Read back after storing, so the database gets the number as the device data holds
            // it, converted to UTF-8.
            const std::string serial = vexo::Cp1252ToUtf8(info.SerialNumber());
            if (deviceRow) {
                rowfield::SetText(deviceRow, "SerialNumber", serial);
                deviceRow->Save(false, true);
            }
            rowfield::SetText(newest(), session_fields::kSerialNumber, serial);
            break;
        }
        case kCalFirmwareVersion: {
            if (!isInt) break;
            d.FirmwareValue = x;
            // The value packs version, revision and build. The long form splits 2345 into 2, 3 and
            // 45; the short form splits 234 into 2, 3 and 4. A short form's build is therefore at
            // most 9, so the press definition layout for build 60 and above needs the long form.
            const bool longForm = x >= 1000;
            const int32_t base = longForm ? 1000 : 100;
            d.FirmwareVersion = x / base;
            d.InterfaceRevision = (x % base) / (base / 10);
            d.FirmwareBuild = x % (base / 10);
            cal_.FirmwareLongForm = longForm;
            rowfield::SetInt(newest(), d.FieldSet.Version, x);
            break;
        }
        case kCalCalibrationStep:
            // The step is carried in the index; the value is not looked at.
            c.CalibrationStep = i;
            break;
        case kCalInfoField:
            if (v.Type == kCalHex) c.SetInfoField(i, v.Text);
            break;
        case kCalPackageEnd:
            ProcessPackage(r);
            break;
        // Stored sessions read from the device are handled apart from the single values above;
        // SessionCommand gets the whole request.
        case kCalSessionCount:
        case kCalSessionDefinition:
        case kCalSessionCurveList:
        case kCalSessionDescription:
        case kCalSessionExternalInfo:
        case kCalTransferCount:
        case kCalTransferCurve:
        case kCalSessionSummary:
        case kCalTransferEnd:
        case kCalSessionSummaryLong:
        case kCalSessionBlocks:
        case kCalSessionBlocksFull:
        case kCalSessionDefinitionText:
        case kCalSessionDefinitionFull:
            SessionCommand(r);
            break;
        default:  // kCalPackageStart: counted above
            break;
    }
}

}  // namespace zem

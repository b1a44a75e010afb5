// The device texts of the dialog bars: setup mode, connection, channel and
// state texts, the motor bar's force position and height, and the ZEM7200
// error texts.

#include <array>
#include <cstdio>
#include <utility>

#include "zem/base/lang_lookup.h"
#include "zem/db/data_record.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/slpc/slpc_messages.h"
#include "zem/devices/control/external_cfm/external_cfm_task.h"
#include "zem/devices/control/hardware.h"
#include "zem/devices/control/sle/sle_task.h"
#include "zem/devices/control/zem/zem_task.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"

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

constexpr int kNotReadyText = 10036;
constexpr int kNotConnectedText = 10037;
constexpr int kRunningText = 10032;
constexpr int kTeachInText = 10034;
constexpr int kDeviceErrorText = 10152;
constexpr int kBypassText = 2262;

std::string Format(const char* format, auto... values) {
    char buffer[256];
    const int n = std::snprintf(buffer, sizeof buffer, format, values...);
    return n < 0 ? std::string() : std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

// A 16-bit result of the conversion tables, read as signed.
int Signed16(int value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

// ---- CCalDeviceData ----

int CCalDeviceData::ErrorTextId(uint32_t code) {
    for (const auto& [c, id] : kCalErrorTexts)
        if (c == code) return id;
    return 0;
}

std::string CCalDeviceData::GetErrorText() {
    ErrorText.clear();
    if (const int id = ErrorTextId(ErrorCode)) {
        ILanguageTexts* texts = LanguageTexts();
        const char* text = texts ? texts->GetText(id) : nullptr;
        if (text) ErrorText = text;
    }
    return ErrorText;
}

// ---- CHardware ----

bool CHardware::IsInSetupMode() const {
    const int mode = DeviceMode;
    switch (DeviceType) {
        case kDeviceZem7101:
        case kDeviceZem7102:
        case kDeviceZem7103:
        case kDeviceZem710x:
            return mode == 2;
        case kDeviceTorva:
        case kDeviceRz58:
            return mode == 3;
        case kDeviceSle: {
            const CSleTask* sle = SleTaskOf(*this);
            return sle && sle->ErrorCode > 0;
        }
        case kDeviceZem7200:
            return mode == 4 || mode == 1;
        case kDeviceExternalCfm:
            return mode == 1 || mode == 4 || mode == 5 || mode == 6;
        case kDeviceCfmVela:
            return mode == 8;
        default:
            return false;
    }
}

double CHardware::AccuLevelPercent() const {
    if (const CZemTask* zem = ZemTaskOf(*this)) return zem->Exchange.Accu.Percent();
    if (const CCalDeviceData* cal = CalData()) return cal->ReadyLevel.Level;
    return 0.0;
}

std::string CHardware::GetConnectionText() const {
    if (!link_) return {};
    try {
        const CDataRecord* record = deviceRow_ ? deviceRow_->GetRecord() : nullptr;
        switch (link_->ConnectionKind()) {
            case kLinkSerial:
                return record ? Format("%s: %s", "Port", record->GetString("Port").c_str()) : std::string();
            case kLinkTcp: {
                if (!record) return {};
                vexo::Variant port = record->GetValue("TCPIPPORT");
                const int number = port.ChangeType(vexo::VT_I4) == 0 ? port.lVal : 0;
                return Format("%s:%d", record->GetString("TCPIPURL").c_str(), number);
            }
            case kLinkBypass:
                return CaptionText(2265);
            case kLinkRemoteApp:
                return "IPC";
            case kLinkExternalCfm:
                return CaptionText(2264);
            default:
                return {};
        }
    } catch (...) {
        return {};
    }
}

std::string CHardware::GetChannelText() const {
    const CCalDeviceData* cal = CalData();
    if (!cal) return {};
    const std::string name(cal->Text142.data(), strnlen(cal->Text142.data(), cal->Text142.size()));
    if (cal->ExternalCfm == 0) return Format("%s %s", CaptionText(2266).c_str(), name.c_str());
    return name;
}

bool CHardware::GetStateText(std::string* text, bool blink) {
    if (!text) return false;
    text->clear();
    const int mode = DeviceMode;
    int id = 0;
    switch (DeviceType) {
        case kDeviceZem7200:
            switch (mode) {
                case kCalDeviceNotReady:
                    id = kNotReadyText;
                    break;
                case kCalDevicePositioning:
                    id = 10157;
                    break;
                case kCalDeviceReady:
                    id = IsTeachingIn() ? kTeachInText : kNotReadyText;
                    break;
                case kCalDeviceRunning:
                    id = kRunningText;
                    break;
                case kCalDeviceSlowMotion:
                    id = 10132;
                    break;
                case kCalDeviceCalibration:
                    id = 10158;
                    break;
                case kCalDeviceDataSync:
                    id = 10161;
                    break;
                case kCalDeviceFirmwareUpdate:
                    id = 32129;
                    break;
                case kCalDeviceSelfTest:
                    id = 10159;
                    break;
                case kCalDeviceError:
                    // No answer of the device carries its error code: without
                    // a known code the text stays "Device Error!", not blank.
                    if (CCalDeviceData* cal = CalData(); blink && cal && !cal->GetErrorText().empty()) {
                        *text = cal->ErrorText;
                        return true;
                    }
                    id = kDeviceErrorText;
                    break;
                default:
                    break;
            }
            break;
        case kDeviceSlpc:
            switch (mode) {
                case kSlpcOperation:
                    id = kRunningText;
                    break;
                case kSlpcStandby:
                    id = 2263;
                    break;
                case kSlpcBypass:
                    id = kBypassText;
                    break;
                case kSlpcLearn:
                    id = kTeachInText;
                    break;
                default:
                    break;
            }
            break;
        case kDeviceExternalCfm:
            switch (mode) {
                case kExternalCfmNotConnected:
                    id = kNotConnectedText;
                    break;
                case kExternalCfmNotReady:
                    id = kNotReadyText;
                    break;
                case kExternalCfmReady:
                    id = IsTeachingIn() ? kTeachInText : kNotReadyText;
                    break;
                case kExternalCfmRunning:
                    id = kRunningText;
                    break;
                case kExternalCfmParameterMode:
                    id = 10133;
                    break;
                case kExternalCfmBypass:
                    id = kBypassText;
                    break;
                case kExternalCfmError:
                    id = kDeviceErrorText;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    if (!id) return false;
    *text = CaptionText(id);
    return true;
}

bool CHardware::GetForcePositionText(int32_t* position, int32_t* maximum, std::string* text) const {
    if (!position || !maximum || !text) return false;
    const CCalDeviceData* cal = CalData();
    if (!cal) {
        *position = 0;
        *maximum = 0;
        return true;
    }
    if (*position == cal->MotorPosition && *maximum == cal->Word183) return false;
    *position = cal->MotorPosition;
    *maximum = cal->Word183;
    const int force = Signed16(cal->MotorPositionToForce(static_cast<uint16_t>(*position)));
    *text = Format("%.2fKN (%d)", force / 1000.0, *position);
    return true;
}

bool CHardware::GetHeightText(std::string* text) const {
    const CCalDeviceData* cal = CalData();
    if (!text || !cal) return false;
    if (DeviceMode != kCalDeviceSlowMotion) {
        *text = CaptionText(2261);
        return true;
    }
    // Heights whose raw value lies within 10 of the largest raw value are out of range.
    auto inRange = [&](int height) {
        return Signed16(cal->HeightToRaw(static_cast<uint16_t>(height))) + 5 < cal->MaxRawHeight - 5;
    };
    const int height = cal->PeakValues[1];
    const int second = cal->ResultBlock[1];
    const std::string first = inRange(height) ? Format("%d\u00b5m", height) : CaptionText(2260);
    const std::string bracket = inRange(second) ? Format(" [%d\u00b5m]", second) : std::string();
    *text = first + bracket;
    return true;
}

}  // namespace zem

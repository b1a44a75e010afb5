// The device texts of the dialog bars: the connection text, and the setup
// mode, state, accumulator, channel, force-position and height texts as the
// device's family row answers them.

#include "zem/db/data_record.h"
#include "zem/devices/control/device_texts.h"
#include "zem/devices/control/hardware.h"
#include "zem/model/caption_table.h"
#include "zem/model/data_object.h"

namespace zem {

// Id 0 stands for no caption: the answer is false and the text stays untouched.
bool CaptionStateText(int id, std::string* text) {
    if (!id) return false;
    *text = CaptionText(id);
    return true;
}

int ReadyCaption(const CHardware& device) {
    return device.IsTeachingIn() ? kCaptionTeachIn : kCaptionNotReady;
}

bool CHardware::IsInSetupMode() const {
    const DeviceFamilyRow* family = Family();
    return family && family->InSetupMode && family->InSetupMode(*this);
}

// 0.0 can mean an empty accumulator or a family without one; the result does not tell them apart.
double CHardware::AccuLevelPercent() const {
    const DeviceFamilyRow* family = Family();
    return family && family->AccuLevel ? family->AccuLevel(*this) : 0.0;
}

std::string CHardware::GetConnectionText() const {
    if (!link_) return {};
    try {
        // Only the serial and TCP texts need the record; the other kinds answer without a row.
        const CDataRecord* record = deviceRow_ ? deviceRow_->GetRecord() : nullptr;
        switch (link_->ConnectionKind()) {
            case kLinkSerial:
                return record ? FormatText("%s: %s", "Port", record->GetString("Port").c_str())
                              : std::string();
            case kLinkTcp: {
                if (!record) return {};
                vexo::Variant port = record->GetValue("TCPIPPORT");
                // A port value that does not convert to a number is shown as 0, as in "host:0",
                // instead of dropping the whole text.
                const int number = port.ChangeType(vexo::VT_I4) == 0 ? port.lVal : 0;
                return FormatText("%s:%d", record->GetString("TCPIPURL").c_str(), number);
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
    const DeviceFamilyRow* family = Family();
    return family && family->ChannelText ? family->ChannelText(*this) : std::string();
}

bool CHardware::GetStateText(std::string* text, bool blink) {
    if (!text) return false;
    // Cleared before the family is asked, so no text of an earlier state survives a false answer.
    text->clear();
    const DeviceFamilyRow* family = Family();
    return family && family->StateText && family->StateText(*this, blink, text);
}

// True does not promise a text: a kind without this entry returns true with both numbers 0 and the
// text as it was. False comes from a null pointer or from the family's function.
bool CHardware::GetForcePositionText(int32_t* position, int32_t* maximum, std::string* text) const {
    if (!position || !maximum || !text) return false;
    const DeviceFamilyRow* family = Family();
    if (family && family->ForcePositionText) return family->ForcePositionText(*this, position, maximum, text);
    *position = 0;
    *maximum = 0;
    return true;
}

// A null text answers false before the family is asked, so its function can write without a check.
bool CHardware::GetHeightText(std::string* text) const {
    const DeviceFamilyRow* family = Family();
    return text && family && family->HeightText && family->HeightText(*this, text);
}

}  // namespace zem

/*
 * Carries one device row from the database into the settings dialog and back. SetDevice stores the
 * row and the mode, LoadControls builds the choice lists and reads the row into the public
 * members, the handlers adjust those members, and Ok checks them and writes the row. The chosen
 * kind's table entry decides the description, whether a network link may stay selected and what
 * IsEnabled allows. The index members point into the lists, so an index has to be found again
 * whenever its list is refilled. Ports and baud rates appear only if SetPorts was called before
 * LoadControls.
 */
#include "zem/devices/control/device_settings_model.h"

#include <charconv>
#include <cstdio>
#include <exception>

#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/base/lang_lookup.h"
#include "zem/devices/comm/com_port_list.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"

namespace zem {

namespace {
constexpr int kTextError = 10001;
constexpr int kTextEnterName = 10007;
constexpr int kTextNotReady = 10036;
constexpr int kTextNotConnected = 10037;
constexpr int kTextNone = 10091;
constexpr int kTextChannel1 = 10092;
constexpr int kTextChannel2 = 10093;
constexpr int kTextSerialUsed = 10140;
constexpr int kTextNoDatabase = 10300;

// A kind without a table entry gets a static value-initialised entry, so callers can read its
// fields without a null check. The reference outlives the call.
const DeviceTypeEntry& EntryOf(int32_t kind) {
    static const DeviceTypeEntry none{};
    const DeviceTypeEntry* e = DeviceTypeTable().Entry(kind);
    return e ? *e : none;
}

// The first `limit` code points of a UTF-8 text.
std::string FirstCodePoints(const std::string& text, size_t limit) {
    // Counts the code points begun so far and cuts where the one after the limit begins, so a
    // multi-byte character is never split. With "aäb" (bytes 61 C3 A4 62) and limit 2, the third
    // start is at index 3 and the first three bytes are returned.
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a code point and are not counted.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count++ == limit) return text.substr(0, i);
    }
    return text;
}

// A null row, a missing record and a missing field all read as empty text, which lets the loading
// code run without a row.
std::string Text(CDataObject* row, const char* field) {
    if (!row || !row->GetRecord() || !row->GetRecord()->FindField(field)) return {};
    return row->GetRecord()->GetString(field);
}

// Keeps "no usable number" apart from a stored 0, so that each caller can choose its own fallback.
std::optional<double> Number(CDataObject* row, const char* field) {
    if (!row || !row->GetRecord() || !row->GetRecord()->FindField(field)) return std::nullopt;
    vexo::Variant value = row->GetRecord()->GetValue(field);
    // ChangeType converts in place and answers a negative code on failure; dblVal may be read only
    // after it succeeded.
    if (value.vt == vexo::VT_EMPTY || value.vt == vexo::VT_NULL || value.ChangeType(vexo::VT_R8) < 0)
        return std::nullopt;
    return value.dblVal;
}

// The fraction is dropped (2.9 gives 2), and a missing value cannot be told from a stored 0.
int32_t Int(CDataObject* row, const char* field) {
    const std::optional<double> n = Number(row, field);
    return n ? static_cast<int32_t>(*n) : 0;
}

// The number of a "COM%d" port name; nothing for another text.
std::optional<int> PortNumber(const std::string& name) {
    if (name.size() < 4 || name.compare(0, 3, "COM") != 0) return std::nullopt;
    int n = 0;
    const char* end = name.data() + name.size();
    auto [p, ec] = std::from_chars(name.data() + 3, end, n);
    // The number must reach the end of the text: "COM12" gives 12, while "COM3x" stops at the x
    // and gives nothing.
    if (ec != std::errc() || p != end) return std::nullopt;
    return n;
}

// The first match wins. The -1 for a missing value is what the index members use for "nothing
// selected".
int IndexOfValue(const std::vector<ChoiceEntry>& list, int32_t value) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].value == value) return static_cast<int>(i);
    return -1;
}

void Message(int textId, const char* text) {
    vexo::UserPrompt().MessageBox(LookupLangText(textId, text), LookupLangText(kTextError, "Error"),
                                  vexo::MB_ICONINFORMATION);
}
}  // namespace

std::vector<PresentPort> ComPortListPorts::PresentPorts() {
    std::vector<PresentPort> ports;
    const int n = list_.GetPresentCount();
    // Null entries are skipped, so the result can be shorter than the present count.
    for (int i = 0; i < n; ++i)
        if (const ComPortEntry* e = list_.GetPresentPort(i))
            ports.push_back({e->number, e->inUse, e->unavailable});
    return ports;
}

std::vector<std::pair<std::string, int32_t>> ComPortListPorts::BaudRates() {
    std::vector<std::pair<std::string, int32_t>> rates;
    const auto& table = list_.Settings().baudRates;
    // Names and values are matched by position and must have the same length.
    for (size_t i = 0; i < table.size(); ++i) rates.emplace_back(table.names[i], table.values[i]);
    return rates;
}

void CDeviceSettingsModel::SetDevice(CDataObject* row, DBChildren* list, bool newDevice, int listMode,
                                     bool selectorLocked) {
    row_ = row;
    list_ = list;
    newDevice_ = newDevice;
    listMode_ = listMode;
    selectorLocked_ = selectorLocked;
    // Without a row the three texts keep their former contents, which is why SelectDevice clears
    // them first. Lists and indices still belong to the previous row until LoadControls runs.
    if (row_) {
        name = Text(row_, "Name");
        description = Text(row_, "Description");
        serialNumber = Text(row_, "SerialNumber");
    }
}

// An index outside the list, such as the initial -1, counts as kind 0.
int32_t CDeviceSettingsModel::SelectedKind() const {
    return kindIndex >= 0 && kindIndex < static_cast<int>(kinds_.size()) ? kinds_[kindIndex].value : 0;
}

// The order matters: bauds, channels and the connection states must be set before OnKindChanged,
// because it looks up the row's values in those lists and may take back the network choice.
void CDeviceSettingsModel::LoadControls() {
    const int32_t k = Int(row_, "DeviceType");
    kinds_.clear();
    for (DeviceType kind : DeviceTypeTable().ListedKinds(true))
        kinds_.push_back({TextOrEmpty(EntryOf(kind).Name), kind, kind});
    // A row of a kind that is not offered (UVO, SLE Carline, BB07) shows and
    // keeps its own kind, in its place of the order.
    if (const DeviceTypeEntry* own = DeviceTypeTable().Entry(k);
        own && k != kDeviceNone && !own->Hidden && IndexOfValue(kinds_, k) < 0) {
        // Walks past every entry whose Order is not greater. SLE Carline with Order 12 lands
        // behind QMV (10) and before RZ58 (14).
        auto at = kinds_.begin();
        while (at != kinds_.end() && EntryOf(at->value).Order <= own->Order) ++at;
        kinds_.insert(at, {TextOrEmpty(own->Name), k, k});
    }
    // Any other kind shows "(no device)", the first entry.
    kindIndex = IndexOfValue(kinds_, k);
    if (kindIndex < 0 && !kinds_.empty()) kindIndex = 0;

    bauds_.clear();
    if (ports_)
        for (auto& [text, value] : ports_->BaudRates()) bauds_.push_back({text, value, 0});
    // The stored channel values are 1 and 10, not list positions; Ok writes the value of the
    // selected entry.
    channels_ = {{LookupLangText(kTextChannel1, "Channel 1"), 1, 0},
                 {LookupLangText(kTextChannel2, "Channel 2"), 10, 0}};
    FillComPorts();

    // Leaves exactly one of the three connection states true. BYPASSUSE wins over TCPIPUSE when
    // both are set, and a row with neither is serial.
    if (Int(row_, "BYPASSUSE")) {
        bypass = true;
        serial = network = false;
    } else {
        bypass = false;
        network = Int(row_, "TCPIPUSE") != 0;
        serial = !network;
    }
    // Passing false keeps the mere opening of the dialog from writing defaults into a new row.
    OnKindChanged(false);
    FillDeviceSelector();
}

void CDeviceSettingsModel::OnKindChanged(bool chosen) {
    const int32_t k = SelectedKind();
    // The description follows the kind: it replaces the text SetDevice read from the row, and Ok
    // stores this one.
    description = TextOrEmpty(EntryOf(k).BracketName);
    // A new row gets the defaults of the kind the user chose, not before.
    if (chosen && newDevice_ && row_ && k != kDeviceNone) DeviceSetDefaults(row_, k, false);
    // Has to follow the defaults, so that the members show what the row holds now. Unsaved edits
    // of these settings are replaced.
    LoadDeviceSettings();
    // Only a kind with a network link keeps the network connection.
    if (network && !EntryOf(k).Network) {
        serial = true;
        network = false;
    }
}

void CDeviceSettingsModel::LoadDeviceSettings() {
    machineId = Text(row_, "MachineID");
    remoteAppName = Text(row_, "RemoteAppName");
    tcpUrl = Text(row_, "TCPIPURL");
    // A missing port becomes "0", which passes the range check in Ok.
    tcpPort = std::to_string(static_cast<uint32_t>(Number(row_, "TCPIPPORT").value_or(0)));
    springRate = Number(row_, "SpringRate").value_or(0);
    // A missing spring rate reads as 0 and so becomes 40 as well; 1 is the smallest stored value
    // that is kept.
    if (springRate < 1) springRate = 40.0;
    // With a row, a stored value that is not in the list gives -1 and nothing is selected. Without
    // a row the first entries are shown.
    if (row_) {
        baudIndex = IndexOfValue(bauds_, Int(row_, "BaudRate"));
        channelIndex = IndexOfValue(channels_, Int(row_, "Channel"));
    } else {
        baudIndex = bauds_.empty() ? -1 : 0;
        channelIndex = 0;
    }
    // Repeated here because the row's port may have changed with the defaults; it also finds
    // comIndex again.
    FillComPorts();
}

void CDeviceSettingsModel::FillDeviceSelector() {
    devices_.clear();
    // The entry carries ID 0, which SelectDevice turns into a null row.
    if (listMode_ == 2) devices_.push_back({TextOrEmpty(EntryOf(kDeviceNone).BracketName), 0, kDeviceNone});
    const int32_t count = list_ ? list_->GetCount() : 0;
    // One pass over the rows for each Order value sorts them by kind, and rows of equal Order keep
    // their sequence in the list. An Order above 18 would never be shown; the built-in kinds end
    // at 17.
    for (int order = 0; order <= 18; ++order) {
        // The database list counts its items from 1.
        for (int32_t i = 1; i <= count; ++i) {
            CDataObject* row = list_->GetItem(i);
            if (!row) continue;
            const int32_t kind = Int(row, "DeviceType");
            const DeviceTypeEntry* e = DeviceTypeTable().Entry(kind);
            if (!e || e->Order != order) continue;
            // Mode 1 keeps only press analysers and mode 2 only the other kinds; mode 0 filters
            // nothing.
            if ((listMode_ == 1 && !e->PressAnalyser) || (listMode_ == 2 && e->PressAnalyser)) continue;
            devices_.push_back({row->GetDisplayName(true, false), row->GetID(), kind});
        }
    }
    // A null row is looked up as ID 0 and so finds the "no device" entry of mode 2. Where nothing
    // matches, the first entry is selected.
    deviceIndex = IndexOfValue(devices_, row_ ? row_->GetID() : 0);
    if (deviceIndex < 0 && !devices_.empty()) deviceIndex = 0;
}

// Entry 0 is "(none)" with value 0, so the list is never empty and comIndex ends on a valid entry.
void CDeviceSettingsModel::FillComPorts() {
    comPorts_.clear();
    comPorts_.push_back({LookupLangText(kTextNone, "(none)"), 0, 0});
    const std::optional<int> own = PortNumber(Text(row_, "Port"));
    // Starts true when there is nothing to add: no readable port name, or COM0. While it is false,
    // own holds a number and may be dereferenced.
    bool ownListed = !own || *own == 0;
    char text[64];
    // The row's own port stays listed while it is absent, so that OK keeps it.
    auto addAbsentOwn = [&] {
        std::snprintf(text, sizeof text, "COM %d (%s)", *own,
                      LookupLangText(kTextNotConnected, "not Connected").c_str());
        comPorts_.push_back({text, *own, 0});
        ownListed = true;
    };
    for (const PresentPort& port : ports_ ? ports_->PresentPorts() : std::vector<PresentPort>{}) {
        // Puts the absent port in its numeric place, given ports in ascending order. With own port
        // 5 and 3, 4 and 7 present, it is added just before 7.
        if (!ownListed && port.number > *own) addAbsentOwn();
        std::string suffix;
        // The row's own port is shown without a suffix, whatever its state. For the others, in use
        // takes precedence over hanging.
        if (!(own && port.number == *own)) {
            if (port.inUse)
                suffix = " (" + LookupLangText(kTextNotReady, "not Ready") + ")";
            else if (port.hanging)
                suffix = " (" + LookupLangText(kTextNotConnected, "not Connected") + ")";
        }
        std::snprintf(text, sizeof text, "COM %d%s", port.number, suffix.c_str());
        comPorts_.push_back({text, port.number, 0});
        if (own && port.number == *own) ownListed = true;
    }
    // Reached when the own port is higher than every present one, or when no port is present.
    if (!ownListed) addAbsentOwn();
    comIndex = own ? IndexOfValue(comPorts_, *own) : -1;
    if (comIndex < 0) comIndex = 0;
}

// An index outside the list is ignored. Unlike LoadControls, this counts as the user's choice, so
// a new row takes the kind's defaults.
void CDeviceSettingsModel::SelectKind(int index) {
    if (index < 0 || index >= static_cast<int>(kinds_.size())) return;
    kindIndex = index;
    OnKindChanged(true);
}

void CDeviceSettingsModel::SelectDevice(int index) {
    if (index < 0 || index >= static_cast<int>(devices_.size())) return;
    // Copied out first, because LoadControls rebuilds devices_.
    const int32_t id = devices_[index].value;
    CDataObject* row = id != 0 && list_ ? list_->GetItemByID(id) : nullptr;
    if (!row) name.clear(), description.clear(), serialNumber.clear();
    // The row now shown comes from the list, so the dialog no longer treats it as a new device.
    SetDevice(row, list_, false, listMode_, selectorLocked_);
    LoadControls();
}

// The three Use handlers work as radio buttons: each sets its own state and clears the other two,
// then lets ConnectionClicked check the result against the kind.
void CDeviceSettingsModel::UseSerial() {
    serial = true;
    network = bypass = false;
    ConnectionClicked();
}
void CDeviceSettingsModel::UseNetwork() {
    network = true;
    serial = bypass = false;
    ConnectionClicked();
}
void CDeviceSettingsModel::UseSerialOverCal() {
    bypass = true;
    serial = network = false;
    ConnectionClicked();
}
// A kind without a network link falls back to serial, the same rule OnKindChanged applies when the
// kind changes.
void CDeviceSettingsModel::ConnectionClicked() {
    if (network && !EntryOf(SelectedKind()).Network) {
        serial = true;
        network = false;
    }
}

bool CDeviceSettingsModel::IsEnabled(int id) const {
    const int32_t k = SelectedKind();
    const DeviceTypeEntry& e = EntryOf(k);
    // Bypass does not clear this, so baud rate and serial group can stay enabled while the COM
    // port is disabled.
    const bool serialLink = e.Serial && !network;
    switch (id) {
        case kIdDevice:
            return !newDevice_ && !selectorLocked_;
        case kIdKind:
            return newDevice_;
        case kIdDescription:
            return false;  // shown, never edited
        case kIdName:
        case kIdSerialNumber:
            return row_ != nullptr;
        case kIdRemoteApp:
            return e.RemoteApp;
        case kIdBaudRate:
            return serialLink && e.BaudRate;
        case kIdChannel:
            return e.Channel;
        case kIdMachineId:
            return e.MachineId;
        // Without a row the station is left without the device.
        case kIdOk:
            return (k != kDeviceNone || !row_) && !external_;
        case kIdComPort:
            return !bypass && (serialLink || e.RemoteApp);
        case kIdSerialGroup:
            return serialLink;
        case kIdUseSerial:
            return e.Serial;
        case kIdIpAddress:
        case kIdTcpPort:
        case kIdNetworkGroup:
            return e.Network && network;
        case kIdUseNetwork:
            return e.Network;
        case kIdUseCal:
            // Bypass needs a device 2 dialog, a device 1 kind that can host it, a kind that
            // supports it, and no network link. A TORVA beside a ZEM7200 meets the first three.
            return listMode_ == 2 && device1Kind_ && EntryOf(*device1Kind_).BypassHost && e.Bypass &&
                   !network;
        case kIdSpringRate: {
            // Offered only for a kind tagged exactly "ZEM" other than the ZEM7200;
            // no kind of the table is, so the field stays disabled.
            const std::string tag = TextOrEmpty(e.ShortTag);
            return tag == "ZEM" && k != kDeviceZem7200;
        }
        default:
            // Controls not named above, such as Cancel, are enabled at all times.
            return true;
    }
}

// Checks first and writes afterwards, so a refused input leaves the row untouched. Each false
// return after the first is preceded by a message.
bool CDeviceSettingsModel::Ok() {
    try {
        if (!IsEnabled(kIdOk)) return false;
        // The texts are cut in the members themselves, so after a refusal the dialog shows the
        // shortened text.
        name = FirstCodePoints(name, kNameLimit);
        serialNumber = FirstCodePoints(serialNumber, kSerialLimit);
        machineId = FirstCodePoints(machineId, kMachineIdLimit);
        remoteAppName = FirstCodePoints(remoteAppName, kRemoteAppLimit);
        tcpUrl = FirstCodePoints(tcpUrl, kUrlLimit);
        uint32_t port = 0;
        {
            const std::string t = tcpPort;
            auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), port);
            // Accepts digits only: "80a" stops before the end, "-1" does not parse as unsigned,
            // "65536" is out of range and "000080" is over five characters. The check also runs
            // without a row.
            if (t.empty() || t.size() > kTcpPortLimit || ec != std::errc() || p != t.data() + t.size() ||
                port > 65535) {
                vexo::UserPrompt().MessageBox("Please enter an integer between 0 and 65535.", "",
                                              vexo::MB_ICONEXCLAMATION);
                return false;
            }
        }
        if (row_) {
            if (name.empty()) {
                Message(kTextEnterName, "Please enter a name!");
                return false;
            }
            if (IsSerialNumberUsed(list_, row_, serialNumber)) {
                Message(kTextSerialUsed, "A device alreay exists with the specified serial number!");
                return false;
            }
            CDataRecord* r = row_->GetRecord();
            r->SetString("Name", name, false);
            r->SetString("Description", description, false);
            r->SetString("SerialNumber", serialNumber, false);
            r->SetIntValue("DeviceType", SelectedKind(), false);
            r->SetString("MachineID", machineId, false);
            r->SetString("TCPIPURL", tcpUrl, false);
            r->SetValue("TCPIPPORT", vexo::Variant(port), false);
            // Must come before the two writes below, as it compares the new states with the ones
            // still stored. A different COM port or address alone does not count as a changed
            // connection.
            connectionChanged_ =
                (Int(row_, "TCPIPUSE") != 0) != network || (Int(row_, "BYPASSUSE") != 0) != bypass;
            r->SetIntValue("TCPIPUSE", network ? 1 : 0, false);
            r->SetIntValue("BYPASSUSE", bypass ? 1 : 0, false);
            // No entry selected (a stored value not in the list): the stored value stays.
            if (baudIndex >= 0 && baudIndex < static_cast<int>(bauds_.size()))
                r->SetIntValue("BaudRate", bauds_[baudIndex].value, false);
            if (channelIndex >= 0 && channelIndex < static_cast<int>(channels_.size()))
                r->SetIntValue("Channel", channels_[channelIndex].value, false);
            const int portNumber = comIndex >= 0 && comIndex < static_cast<int>(comPorts_.size())
                                       ? comPorts_[comIndex].value
                                       : 0;
            // "(none)" is stored as "COM0", which FillComPorts reads back as no port.
            r->SetString("Port", "COM" + std::to_string(portNumber), false);
            r->SetString("RemoteAppName", remoteAppName, false);
            r->SetValue("SpringRate", vexo::Variant(springRate), false);
            r->SetString("CreateDate", GetNowText(), false);
            // By now the record holds the new values; if saving fails the dialog stays open and Ok
            // can be tried again.
            if (!row_->Save(false, true)) {
                Message(kTextNoDatabase, "Could not access database.");
                return false;
            }
        }
        // Also reached without a row: nothing is written, and the caller finds GetRow() null.
        accepted_ = true;
        return true;
    } catch (const std::exception&) {
        // An exception from any step above ends here and is reported as a database failure.
        Message(kTextNoDatabase, "Could not access database.");
        return false;
    }
}

}  // namespace zem

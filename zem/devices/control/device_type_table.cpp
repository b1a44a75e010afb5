/*
 * Keeps one row of fixed properties for each built-in device kind and answers questions about a
 * kind from it. The constructor fills the rows through MakeEntry, which spreads texts, a version
 * window and a word of flags over an entry. Other code reaches the one shared, constant table
 * through DeviceTypeTable. Entry is the central lookup: it passes kinds beyond the built-in range
 * to the family table and answers null for unknown ones, so its callers have to check. The list
 * functions walk the built-in rows only.
 */
#include "zem/devices/control/device_type_table.h"

#include <type_traits>

#include "zem/devices/control/device_families.h"

namespace zem {

// With a trivial destructor nothing is torn down at exit, so code that runs during static
// destruction can still read the table. A std::string member in an entry would break this.
static_assert(std::is_trivially_destructible_v<CDeviceTypeTable>,
              "the program-wide table must stay usable until the process ends");

namespace {

// One bit for each yes/no property of an entry. A new property needs a free bit here and its own
// line in MakeEntry, or the flag has no effect.
enum Flag : uint32_t {
    kPressAnalyser = 1u << 0,
    kHidden = 1u << 1,
    kSerial = 1u << 2,
    kRemoteApp = 1u << 3,
    kNetwork = 1u << 4,
    kBypass = 1u << 5,
    kHostedCfm = 1u << 6,
    kBypassHost = 1u << 7,
    kMotorBar = 1u << 8,
    kBaudRate = 1u << 9,
    kMachineId = 1u << 10,
    kChannel = 1u << 11,
    kAreaUnit = 1u << 12,
    kNoUnit = 1u << 13,
    kAngleCurve = 1u << 14,
    kLoadSignalAdapter = 1u << 15,
    kRelay = 1u << 16,
};

// The rows fill these by position, so the order must match the legend in the constructor. Entries
// keep no copy of the characters, so the texts have to be literals.
struct RowText {
    const char* name;
    const char* bracketName;
    const char* shortTag;
    const char* forceCaption;
    const char* heightCaption;
    const char* longName;
};

struct Window {
    int32_t firmwareMin, firmwareMax, interfaceRevision, modelMin, modelMax;
};

// A row that passes features replaces the default instead of adding to it, and must name
// kCommonFeatures itself if it wants them.
DeviceTypeEntry MakeEntry(int32_t order, const RowText& t, const Window& w, bool listed, uint32_t flags,
                          uint32_t features = kCommonFeatures) {
    DeviceTypeEntry e{};
    e.Order = order;
    e.Name = t.name;
    e.BracketName = t.bracketName;
    e.ShortTag = t.shortTag;
    e.FirmwareMin = w.firmwareMin;
    e.FirmwareMax = w.firmwareMax;
    e.InterfaceRevision = w.interfaceRevision;
    e.ModelMin = w.modelMin;
    e.ModelMax = w.modelMax;
    // From here each property takes its bit of the flag word; any non-zero result counts as set.
    e.PressAnalyser = flags & kPressAnalyser;
    e.Hidden = flags & kHidden;
    e.Serial = flags & kSerial;
    e.RemoteApp = flags & kRemoteApp;
    e.Network = flags & kNetwork;
    e.Bypass = flags & kBypass;
    e.HostedCfm = flags & kHostedCfm;
    e.BypassHost = flags & kBypassHost;
    e.MotorBar = flags & kMotorBar;
    e.BaudRate = flags & kBaudRate;
    e.MachineId = flags & kMachineId;
    e.Channel = flags & kChannel;
    e.AreaUnit = flags & kAreaUnit;
    e.NoUnit = flags & kNoUnit;
    e.AngleCurve = flags & kAngleCurve;
    e.LoadSignalAdapter = flags & kLoadSignalAdapter;
    e.Relay = flags & kRelay;
    e.ForceCaption = t.forceCaption;
    e.HeightCaption = t.heightCaption;
    e.LongName = t.longName;
    e.Listed = listed;
    e.Features = features;
    return e;
}

// Press analysers share this set, the force monitors the next one. Only the monitors carry
// kBypass, and only the analysers are stored as device 1.
constexpr uint32_t kAnalyser = kPressAnalyser | kSerial | kNetwork;
constexpr uint32_t kMonitor = kSerial | kNetwork | kBypass;

// Turns a feature into its mask, so that sets can be joined with | and reduced with & ~.
constexpr uint32_t F(EvaluatedFeature feature) { return FeatureBit(feature); }
// The press relay's cycles: counted, stepped.
constexpr uint32_t kRelayFeatures = F(kFeatureRelayCount) | F(kFeatureRelayStep);
// Series and gauges of a press analyser.
constexpr uint32_t kAnalyserFeatures = F(kFeatureSwitchOff) | F(kFeatureAccuGauge) | F(kFeatureHeightSeries) |
                                       F(kFeatureTemperatureSeries) | kRelayFeatures;
// Firmware update and calibration through the ZEM telegrams.
constexpr uint32_t kZemService = F(kFeatureFirmwareUpdate) | F(kFeatureCalibration);
constexpr uint32_t kZemFeatures = kCommonFeatures | kZemService | kAnalyserFeatures;
constexpr uint32_t kForceCalibration = kCommonFeatures | F(kFeatureForceCalibration);

}  // namespace

// Rows are placed by their kind index, so their sequence in this function has no effect; the first
// argument gives the place in the lists. Order 7 belongs to no row, which leaves a harmless gap.
CDeviceTypeTable::CDeviceTypeTable() {
    auto& r = rows_;
    // clang-format off
    //                   order  name, bracket name, short tag, force caption, height caption, long name
    //                          firmware min/max/revision, model min/max                         listed  flags  features
    r[kDeviceNone] = MakeEntry(0,
        {"(no device)", "[no device]", "N/A", "no device", "no device", "[no device]"},
        {0, 0, 0, 0, 0}, true, 0);
    r[kDeviceZem7101] = MakeEntry(2,
        {"ZEM7101", "[VEXO ZEM7101]", "ZEM7101", "f ZEM7101", "h ZEM7101", "Press Analyser ZEM7101"},
        {1, 1, 1, 0, 0}, true, kAnalyser | kRelay, kZemFeatures);
    r[kDeviceTorva] = MakeEntry(6,
        {"TORVA", "[KALDRONET TORVA]", "TORVA", "f TORVA", "", "Crimp Force Monitor TORVA"},
        {0, 0, 0, 0, 0}, true, kMonitor | kBaudRate | kMachineId | kChannel,
        kForceCalibration | F(kFeatureTorvaPartner));
    // Takes the partner lag check out of the common features and adds relay counting without relay
    // stepping. It has neither serial nor network link, only the remote application.
    r[kDeviceQmv] = MakeEntry(10,
        {"QMV", "[VARIX QMV over VEK]", "QMV", "f QMV", "", "Crimp Force Analyser QMV"},
        {0, 0, 0, 0, 0}, true, kRemoteApp | kAreaUnit | kRelay,
        (kCommonFeatures & ~F(kFeaturePartnerLagCheck)) | F(kFeatureRelayCount));
    r[kDeviceZem7103Lsa] = MakeEntry(8,
        {"ZEM7103 with integrated LSA", "[VEXO ZEM7103 (LSA)]", "ZEM(LSA)", "f ZEM7103 with LSA",
         "h ZEM7103 with LSA", "ZEM7103 with integrated LSA"},
        {3, 3, 1, 0, 0}, true, kMonitor | kLoadSignalAdapter, kForceCalibration | kZemService);
    // Built on the monitor flags, so it is stored as device 2, yet it has a relay and the
    // switch-off and accuracy gauge features like an analyser.
    r[kDeviceLsa] = MakeEntry(9,
        {"LSA", "[Load Signal Adapter]", "LSA", "f LSA", "h LSA", "Load Signal Adapter"},
        {4, 4, 1, 0, 0}, true, kMonitor | kLoadSignalAdapter | kRelay,
        kForceCalibration | kZemService | F(kFeatureSwitchOff) | F(kFeatureAccuGauge));
    // All texts are null here, so readers must go through TextOrEmpty or check first. kHidden also
    // stops the settings dialog from showing the kind for a row that already has it.
    r[kDeviceHidden] = MakeEntry(0,
        {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {0, 0, 0, 0, 0}, false, kHidden);
    r[kDeviceZem7102] = MakeEntry(3,
        {"ZEM7102", "[VEXO ZEM7102]", "ZEM7102", "f ZEM7102", "h ZEM7102", "Press Analyser ZEM7102"},
        {2, 2, 1, 0, 0}, true, kAnalyser | kRelay, kZemFeatures);
    r[kDeviceZem7103] = MakeEntry(4,
        {"ZEM7103", "[VEXO ZEM7103]", "ZEM7103", "f ZEM7103", "h ZEM7103", "Press Analyser ZEM7103"},
        {2, 2, 1, 0, 0}, true, kAnalyser | kRelay, kZemFeatures);
    // The firmware window from 1 to 2 covers that of the ZEM7101 (1) as well as those of the
    // ZEM7102 and ZEM7103 (2).
    r[kDeviceZem710x] = MakeEntry(1,
        {"ZEM710x", "[VEXO ZEM710x]", "ZEM710x", "f ZEM710x", "h ZEM710x", "Press Analyser ZEM710x"},
        {1, 2, 1, 0, 0}, true, kAnalyser | kRelay, kZemFeatures);
    // Not listed but not hidden either: the kind is not offered for new rows, while existing rows
    // still show it. SLE and BB07 below work the same way.
    r[kDeviceUvo] = MakeEntry(11,
        {"RWT UVO", "[RWT UVO]", "UVO 05", "f UVO", "", "RWT Crimp Force Monitor UVO"},
        {0, 0, 0, 0, 0}, false, kMonitor | kBaudRate | kMachineId);
    r[kDeviceSle] = MakeEntry(12,
        {"SLE Carline", "[Carline]", "CARLINE", "f Carline", "", "SLE Crimp Force Monitor Carline"},
        {0, 0, 0, 0, 0}, false, kMonitor | kBaudRate | kMachineId | kAreaUnit,
        kCommonFeatures & ~F(kFeaturePartnerLagCheck));
    r[kDeviceBb07] = MakeEntry(13,
        {"BB07", "[BB07]", "BB07", "area BB07", "", "Engberts BB07"},
        {0, 0, 0, 0, 0}, false, kMonitor | kMachineId | kAreaUnit);
    r[kDeviceRz58] = MakeEntry(14,
        {"RZ58", "[MORVEL RZ58]", "RZ58", "f RZ58", "", "Crimp Force Monitor RZ58"},
        {0, 0, 0, 0, 0}, true, kMonitor | kBaudRate | kMachineId | kChannel, kForceCalibration);
    // The only row with kBypassHost, so a bypass connection needs this kind as device 1. It gets
    // the analyser features without kZemService.
    r[kDeviceZem7200] = MakeEntry(5,
        {"ZEM7200", "[VEXO ZEM7200]", "ZEM7200", "f ZEM7200", "h ZEM7200", "Press Analyser ZEM7200"},
        {1, 1, 0, 7101, 7200}, true, kAnalyser | kBypassHost | kMotorBar | kRelay,
        kCommonFeatures | kAnalyserFeatures);
    r[kDeviceSlpc] = MakeEntry(15,
        {"Schleuniger PressCOM", "[S-PressCOM]", "S-PC", "f S-PressCOM", "",
         "Schleuniger Crimp Force Monitor PressCOM"},
        {0, 0, 0, 0, 0}, true, kNetwork | kNoUnit | kAngleCurve);
    // Has no serial, network or bypass flag, so the settings dialog disables every connection
    // choice. Its version window equals that of the ZEM7200.
    r[kDeviceExternalCfm] = MakeEntry(16,
        {"ZEM7200 CFM", "[external CFM]", "ZEM-CFM", "f CFM (ZEM7200)", "", "external CFM via ZEM7200"},
        {1, 1, 0, 7101, 7200}, true, kHostedCfm, kForceCalibration & ~F(kFeatureInformation));
    r[kDeviceCfmVela] = MakeEntry(17,
        {"CFM-Vantix", "[VEXO CFM-Vantix]", "CFM-Vantix", "f CFM-Vantix", "", "Crimp Force Monitor CFM-Vantix"},
        {0, 0, 0, 0, 0}, true, kMonitor | kBaudRate | kMachineId | kChannel, kForceCalibration);
    // clang-format on
}

// The pointer for a built-in kind leads into the shared table and needs no release. Null means a
// negative kind or one that no family claims.
const DeviceTypeEntry* CDeviceTypeTable::Entry(int32_t kind) const {
    if (kind >= kCount) {
        // A kind of a family added at run time brings its own entry.
        const DeviceFamilyRow* family = FamilyRowOfKind(kind);
        return family ? family->Type : nullptr;
    }
    if (kind < 0) return nullptr;
    return &rows_[kind];
}

// Sorts by searching all rows once for each Order value, with equal orders following the kind
// number. A listed row needs an Order below kCount, or it is never found.
std::vector<DeviceType> CDeviceTypeTable::ListedKinds(bool withNoDevice) const {
    std::vector<DeviceType> kinds;
    for (int32_t order = 0; order < kCount; ++order) {
        for (int32_t k = 0; k < kCount; ++k) {
            if (rows_[k].Order != order || !rows_[k].Listed) continue;
            if (k == kDeviceNone && !withNoDevice) continue;
            kinds.push_back(static_cast<DeviceType>(k));
        }
    }
    return kinds;
}

std::vector<DeviceType> CDeviceTypeTable::DefaultDeviceKinds() const {
    std::vector<DeviceType> kinds;
    // Starts at 1 to leave out kind 0. The result follows the kind numbers, not Order.
    for (int32_t k = 1; k < kCount; ++k) {
        if (rows_[k].Listed && !rows_[k].Hidden) kinds.push_back(static_cast<DeviceType>(k));
    }
    return kinds;
}

// Answers 0 for no device and for unknown kinds, 1 for a ZEM7200 and 2 for a TORVA.
int CDeviceTypeTable::FieldSetSlot(int32_t kind) const {
    const DeviceTypeEntry* entry = kind > kDeviceNone ? Entry(kind) : nullptr;
    if (!entry) return 0;
    // The press analysers store as device 1; every other kind as device 2,
    // the LSA kinds 4 and 5 too although they are ZEM devices.
    return entry->PressAnalyser ? 1 : 2;
}

const CDeviceTypeTable& DeviceTypeTable() {
    // Built on the first call, so static initialisers elsewhere may use it too; C++ makes this
    // first construction thread-safe.
    static const CDeviceTypeTable table;
    return table;
}

// True for the ZEM7103 with integrated LSA and for the LSA itself; an unknown kind gives false
// instead of a null access.
bool IsLoadSignalAdapter(int32_t kind) {
    const DeviceTypeEntry* entry = DeviceTypeTable().Entry(kind);
    return entry && entry->LoadSignalAdapter;
}

// Among the built-in rows only the external CFM carries this flag.
bool IsHostedCfm(int32_t kind) {
    const DeviceTypeEntry* entry = DeviceTypeTable().Entry(kind);
    return entry && entry->HostedCfm;
}

// A fixed list, not a table flag: a new kind has to be added here by hand. The ZEM7200 and its
// external CFM are not members despite their names, and kinds added at run time give false.
bool IsZemFamily(int32_t kind) {
    switch (kind) {
        case kDeviceZem7101:
        case kDeviceZem7103Lsa:
        case kDeviceLsa:
        case kDeviceZem7102:
        case kDeviceZem7103:
        case kDeviceZem710x:
            return true;
        default:
            return false;
    }
}

}  // namespace zem

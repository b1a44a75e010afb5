// The one constant table of the device kinds that the system can drive:
// names and captions, which links and settings a kind allows, the firmware
// and model-number windows its task sequence accepts, the features it has,
// and the order of the kinds in selection lists.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "zem/devices/comm/device_kinds.h"
#include "zem/stats/evaluated_device.h"

namespace zem {

// A feature of HasFeature as a bit of a feature set.
constexpr uint32_t FeatureBit(EvaluatedFeature feature) { return 1u << feature; }

// The features of every kind but where its entry says otherwise.
constexpr uint32_t kCommonFeatures = FeatureBit(kFeatureAlways) | FeatureBit(kFeatureInformation) |
                                     FeatureBit(kFeatureForceSeries) | FeatureBit(kFeaturePartnerLagCheck);

// One row of the table. Texts are null where a kind has none (not the empty
// text); use TextOrEmpty where a text is printed.
struct DeviceTypeEntry {
    int32_t Order;  // position in device-kind lists, 0 first
    const char* Name;
    const char* BracketName;
    const char* ShortTag;
    int32_t FirmwareMin;  // firmware window of a ZEM-family device
    int32_t FirmwareMax;
    int32_t InterfaceRevision;
    int32_t ModelMin;  // model-number window of a ZEM7200 (0 = no check)
    int32_t ModelMax;
    bool PressAnalyser;  // may only be device 1; every other kind only device 2
    bool Hidden;         // never offered, never created
    bool Serial;
    bool RemoteApp;  // through the press program over the inter-process link
    bool Network;
    bool Bypass;      // through the serial link of a ZEM7200 (device 1)
    bool HostedCfm;   // no link of its own; data arrive through a ZEM7200
    bool BypassHost;  // a device 1 of this kind can carry a device 2 link
    bool MotorBar;    // a device 1 of this kind shows the motor bar
    bool BaudRate;
    bool MachineId;
    bool Channel;
    bool AreaUnit;           // reports an area value instead of a force
    bool NoUnit;             // the force value has no unit caption
    bool AngleCurve;         // curve drawn over an angle
    bool LoadSignalAdapter;  // a ZEM-family load signal adapter: a device 2, its force factor the unit factor
    bool Relay;              // its family's commands switch the press relay
    const char* ForceCaption;
    const char* HeightCaption;
    const char* LongName;
    bool Listed;  // offered in the kind combo box; gets a default DEVICES row
    // The features the kind has in every state (FeatureBit); the family's
    // row may add some by the device's state.
    uint32_t Features = kCommonFeatures;
};

inline const char* TextOrEmpty(const char* text) { return text ? text : ""; }

class CDeviceTypeTable {
public:
    static constexpr int kCount = 18;

    CDeviceTypeTable();

    // Row of the kind (entry k for kind k); for a kind above 17 the entry of
    // the family added at run time that drives it; else null.
    const DeviceTypeEntry* Entry(int32_t kind) const;
    const std::array<DeviceTypeEntry, kCount>& Rows() const { return rows_; }

    // Listed kinds in list order (by Order); kind 0 first when asked for.
    std::vector<DeviceType> ListedKinds(bool withNoDevice) const;
    // Kinds 1 to 17, ascending, that get a default DEVICES row: listed and not hidden.
    std::vector<DeviceType> DefaultDeviceKinds() const;
    // Which record field names a device of the kind uses: 1 the device-1
    // names, 2 the device-2 names, 0 none (kind 0 and values outside 0 to 17).
    int FieldSetSlot(int32_t kind) const;

private:
    std::array<DeviceTypeEntry, kCount> rows_{};
};

// The program-wide table, built on first use and never destroyed.
const CDeviceTypeTable& DeviceTypeTable();

// Kinds driven by the ZEM task sequence: 1, 4, 5, 7, 8 and 9.
bool IsZemFamily(int32_t kind);

// A kind whose entry is a ZEM-family load signal adapter (4 and 5).
bool IsLoadSignalAdapter(int32_t kind);
// A kind whose entry is a monitor behind a ZEM7200 (the external CFM).
bool IsHostedCfm(int32_t kind);

}  // namespace zem

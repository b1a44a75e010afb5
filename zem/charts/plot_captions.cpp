/*
 * Fills and reads a flat array of fixed-size caption slots. Load writes the unit and index-name
 * slots from the display unit settings and, on a full load, one slot for each id of a sorted list;
 * Text searches the same list and turns the position found into the slot. Pointers to slots lead
 * into that array, so a later Load changes the text behind them; Caption returns a copy instead.
 */
#include "zem/charts/plot_captions.h"

#include <algorithm>
#include <cstring>

#include "zem/base/display_unit_settings.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/ui/command_ids.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// 38 single ids and 80 from the ranges make 118, the text slots counted in kSlots. A new id needs
// kSlots raised with it, or Load writes past the array.
std::vector<int> MakeTextIds() {
    std::vector<int> ids = {19,    20,    1130,  1142,  1143,  1207,  1743,  1744,  1799,  1869,
                            1870,  1989,  10025, 10044, 10085, 10086, 10087, 10099, 10100, 10105,
                            10118, 10122, 10125, 10126, 10132, 10133, 10137, 10138, 10139, 10143,
                            10144, 10148, 10149, 10150, 10152, 10155, 10200, 10500};
    auto range = [&](int first, int last) {
        for (int id = first; id <= last; ++id) ids.push_back(id);
    };
    range(1745, 1759);
    range(2260, 2266);
    range(10032, 10042);
    range(10046, 10072);
    range(10076, 10083);
    range(10091, 10097);
    range(10157, 10161);
    // Text finds ids by binary search, which needs ascending order.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Index name texts by setting: the index, the index with k, its limit.
constexpr int kIndexTexts[3][3] = {{10041, 10042, 10044}, {10145, 10146, 10147}, {10098, 10043, 10045}};

// Slot of the triple of a value kind: device 1 height, device 1 force, device 2 force.
int TripleOfKind(int valueKind) {
    switch (valueKind) {
        case 0:
            return 1;
        case 1:
            return 0;
        case 2:
            return 2;
        default:
            return -1;
    }
}

}  // namespace

const std::vector<int>& CPlotCaptions::TextIds() {
    static const std::vector<int> ids = MakeTextIds();
    return ids;
}

static_assert(CPlotCaptions::kCaptionSize == 255);

bool CPlotCaptions::IsBlank() const {
    return std::all_of(bytes_.begin(), bytes_.end(), [](char c) { return c == 0; });
}

void CPlotCaptions::Put(int slot, const char* text) {
    char* out = Slot(slot);
    std::memset(out, 0, kCaptionSize);
    // The last byte stays 0 from the memset, so a cut text is still terminated.
    std::strncpy(out, text, kCaptionSize - 1);
}

void CPlotCaptions::PutText(int slot, int textId) {
    g_languageStore.CopyText(textId, Slot(slot), int(kCaptionSize));
}

void CPlotCaptions::Load(bool unitsOnly, bool calcAreas) {
    static_assert(sizeof(bytes_) >= 14 * kCaptionSize);
    const DisplayUnitSettings& units = GetDisplayUnitSettings();
    PutText(kWayUnit, units.metric ? 10102 : 10101);
    PutText(kForceUnit, units.metric ? 10103 : 10104);
    // Must follow the unit text above, which it replaces.
    if (calcAreas) Put(kForceUnit, "ppt");
    Put(kAreaTolerance, "BLO:");
    // In the order of the slot triples, height first, which differs from the value kinds;
    // TripleOfKind translates.
    const int settings[3] = {units.capabilityCaptionsWay1, units.capabilityCaptionsForce1,
                             units.capabilityCaptionsForce2};
    for (int t = 0; t < 3; ++t) {
        const int setting = settings[t];
        for (int k = 0; k < 3; ++k) {
            const int slot = kIndexNames + 3 * t + k;
            if (setting >= 0 && setting <= 2)
                PutText(slot, kIndexTexts[setting][k]);
            else if (setting == 3)
                Put(slot, "");
            // Any other setting keeps the texts.
        }
    }
    if (unitsOnly) return;
    Put(kTemperatureUnit, "'C");
    const std::vector<int>& ids = TextIds();
    for (size_t i = 0; i < ids.size(); ++i) PutText(kFirstText + int(i), ids[i]);
    PutText(kCurvesCommand, kCmdDevice1FirmwareUpdate);
    char* command = Slot(kCurvesCommand);
    // remove only closes the gap: "A&bc" becomes "Abcc" with end at index 3. The memset then
    // clears the leftover tail.
    char* end = std::remove(command, command + std::strlen(command), '&');
    std::memset(end, 0, size_t(command + kCaptionSize - end));
}

const char* CPlotCaptions::GetForceUnitCaption(int deviceType) const {
    const DeviceTypeEntry* entry = DeviceTypeTable().Entry(deviceType);
    // NoUnit wins over AreaUnit; an unknown type falls through to the force unit.
    if (entry && entry->NoUnit) return "";
    if (entry && entry->AreaUnit) return Text(10096);
    return ForceUnit();
}

const char* CPlotCaptions::IndexName(int valueKind, int which) const {
    const int triple = TripleOfKind(valueKind);
    if (triple < 0 || which < 0 || which > 2) return "";
    // Kind 2 with which 1 gives 3 + 3 * 2 + 1 = slot 10.
    return Slot(kIndexNames + 3 * triple + which);
}

const char* CPlotCaptions::Text(int textId) const {
    const std::vector<int>& ids = TextIds();
    const auto it = std::lower_bound(ids.begin(), ids.end(), textId);
    if (it == ids.end() || *it != textId) return "";
    return Slot(kFirstText + int(it - ids.begin()));
}

std::string CPlotCaptions::Caption(int textId) const {
    // Tested first because this command has its own slot, with the "&" removed.
    if (textId == kCmdDevice1FirmwareUpdate) return CurvesCommandText();
    return Text(textId);
}

}  // namespace zem

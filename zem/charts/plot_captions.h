// Caption table of the display and the reports: fixed caption strings in the
// current language and unit, zero-filled at start and filled by Load. Each
// slot holds up to 254 bytes and a NUL; longer texts are cut at a character
// boundary. It is the program's caption table for the model's display names
// and the statistics.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "zem/model/caption_table.h"

namespace zem {

class CPlotCaptions final : public ICaptionTable {
public:
    static constexpr size_t kCaptionSize = 255;

    CPlotCaptions() { bytes_.fill(0); }

    const char* Bytes() const { return bytes_.data(); }
    bool IsBlank() const;

    // Units, the area-mode tolerance label and the index names from the unit
    // settings; unless unitsOnly, also the temperature unit and every text
    // slot from the language store. calcAreas: the force unit is "ppt".
    void Load(bool unitsOnly, bool calcAreas);

    // "" for a device type without unit, "%" (text 10096) for an area-share
    // type, else the force unit.
    const char* GetForceUnitCaption(int deviceType) const;

    const char* WayUnit() const { return Slot(kWayUnit); }
    const char* ForceUnit() const { return Slot(kForceUnit); }
    const char* AreaToleranceLabel() const { return Slot(kAreaTolerance); }
    const char* TemperatureUnit() const { return Slot(kTemperatureUnit); }
    // Command 32129 without its "&".
    const char* CurvesCommandText() const { return Slot(kCurvesCommand); }
    // Index names of a value kind (0 force of device 1, 1 height of device 1,
    // 2 force of device 2); which: 0 the index, 1 the index with k, 2 its
    // limit. "" for other kinds.
    const char* IndexName(int valueKind, int which) const;
    // The text slot of a language text id; "" for an id without a slot.
    const char* Text(int textId) const;

    // The ids of the text slots, ascending.
    static const std::vector<int>& TextIds();

    std::string Caption(int textId) const override;
    std::string ForceUnitCaption(int deviceType) const override { return GetForceUnitCaption(deviceType); }
    std::string WayUnitCaption() const override { return WayUnit(); }

private:
    enum : int {
        kWayUnit = 0,
        kForceUnit = 1,
        kAreaTolerance = 2,
        kIndexNames = 3,  // three triples: device 1 height, device 1 force, device 2 force
        kTemperatureUnit = 12,
        kCurvesCommand = 13,
        kFirstText = 14,
    };
    const char* Slot(int slot) const { return bytes_.data() + size_t(slot) * kCaptionSize; }
    char* Slot(int slot) { return bytes_.data() + size_t(slot) * kCaptionSize; }
    void Put(int slot, const char* text);
    void PutText(int slot, int textId);

    static constexpr size_t kSlots = 132;  // 14 named slots and 118 text slots
    std::array<char, kSlots * kCaptionSize> bytes_;
};

}  // namespace zem

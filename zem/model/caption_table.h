// The caption table: fixed texts of the current language that the display,
// the reports and the object names read. The chart layer implements it; the
// start-up installs the one of the program.
#pragma once

#include <string>

namespace zem {

class ICaptionTable {
public:
    virtual ~ICaptionTable() = default;
    // The caption of a language text id; empty for an id the table does not hold.
    virtual std::string Caption(int textId) const = 0;
    // The force unit caption of a device type: empty for a type without unit,
    // "%" for an area-share type, else the force unit ("kN", "lb", ...).
    virtual std::string ForceUnitCaption(int deviceType) const = 0;
    // The way unit caption ("mm", "inch", ...).
    virtual std::string WayUnitCaption() const { return {}; }
};

// Installs the program's table (not owned; null removes it). Until one is
// installed every caption is empty, as in the zero-filled table before loading.
void SetCaptionTable(const ICaptionTable* table);
const ICaptionTable* GetCaptionTable();

// Captions of the installed table; empty when none is installed.
std::string CaptionText(int textId);
std::string ForceUnitCaptionText(int deviceType);
std::string WayUnitCaptionText();

}  // namespace zem

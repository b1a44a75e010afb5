// Working defaults of new rows of the project database: the standard
// parameters, their copy into a new project, the calibration setup, the two
// default devices of a project, one DEVICES row per offered device kind with
// its serial, network and device settings, and the checks that keep
// "PressID" unique among projects and "SerialNumber" among devices of a kind.
//
// Values are set through the row's record (converted to the column's type)
// and mark the row modified. Like the data object layer underneath, these
// operations catch every exception and report failure by their result.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zem {

class CDataObject;
class DBChildren;

// Where a new device record takes its serial port from: the program's
// COM-port list. Ports handed out are not reserved.
class IFreePortSource {
public:
    virtual ~IFreePortSource() = default;
    // The number of the first free port whose rank among the usable ports
    // (counted from 1) is above *position, and *position set to that rank;
    // a null position asks for the first free port. Nothing when no free
    // port follows (no wrap-around).
    virtual std::optional<int> FindFreePort(int* position) = 0;
};

// The source that the device defaults ask. Until one is set (and after
// SetFreePortSource(nullptr)) it is a source that finds no port. The caller
// keeps a source alive while it is set; set it before devices are set up.
IFreePortSource& FreePortSource();
void SetFreePortSource(IFreePortSource* source);

// ---- standard parameters ----
// Sets the standard values of a "PARAMETERS" row and saves it with its child
// lists; false for another kind of row or a failed save.
bool ParametersSetDefaults(CDataObject* parameters);
// The first "PARAMETERS" row of a root row (added when the list is empty)
// with the standard values.
bool RootSetParametersDefaults(CDataObject* root);

// ---- projects ----
// A new project: copies the standard parameters of its root row, saves the
// project row alone and gives its first "CALIBRATIONSETUP" row (added when
// missing, overwritten otherwise) the calibration defaults.
void ProjectApplyParameters(CDataObject* project);
void CalibrationSetupSetDefaults(CDataObject* setup);
// An existing project without devices takes the first ZEM710x and the first
// TORVA of the device list as device 1 and 2 (only when both exist). The row
// is not saved here.
void ProjectSetDefaultDevices(CDataObject* project);

// ---- devices ----
// The settings of the kind (ports from FreePortSource()), with the kind's
// name and bracket name when withNames is set; saves the row with its child
// lists.
bool DeviceSetDefaults(CDataObject* device, int32_t type, bool withNames);
// A new row of the list (inserted at once) with the defaults and names of the kind.
bool AddDefaultDevice(DBChildren* devices, int32_t type);
// One row for each kind that gets a default device and has none in the root
// row's "DEVICES" list, in ascending kind order.
void CreateDefaultDevices(CDataObject* root);
// The first row of the list, in list order, whose "DeviceType" is the type.
CDataObject* FindChildWithDeviceType(DBChildren* list, int32_t type);

// ---- uniqueness ----
// Texts compare byte for byte; rows are read on first access.
CDataObject* FindProjectByPressID(DBChildren* projects, const std::string& text);
bool IsPressIDUsedByOtherProject(DBChildren* projects, const CDataObject* project, const std::string& text);
// False for an empty text; only rows of the device's own "DeviceType" count.
bool IsSerialNumberUsed(DBChildren* devices, const CDataObject* device, const std::string& text);
// The row's text; empty for none.
std::string GetPressIDText(const CDataObject* row);
std::string GetSerialNumberText(const CDataObject* row);

}  // namespace zem

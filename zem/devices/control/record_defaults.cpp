/*
 * Fills database rows with default values and searches lists for rows by device type, press ID or
 * serial number. The writers check the row's table first, and standard exceptions are caught, so a
 * failure shows as false, null or no effect instead of reaching the caller. Device defaults take
 * their port names from a source that can be exchanged at run time. Order matters between the
 * project functions and the rest: ProjectApplyParameters copies what the parameters row holds at
 * that moment, and ProjectSetDefaultDevices picks only from device rows that already exist.
 */
#include "zem/devices/control/record_defaults.h"

#include <atomic>
#include <exception>

#include "zem/devices/control/device_type_table.h"
#include "zem/model/data_object.h"
#include "zem/model/row_fields.h"

namespace zem {

namespace {

// Used while no other source is set. It reports no free port and leaves the running position
// alone, so the port names come out empty.
class NoFreePorts final : public IFreePortSource {
public:
    std::optional<int> FindFreePort(int*) override { return std::nullopt; }
};

NoFreePorts g_noFreePorts;
// Holds a plain pointer and owns nothing: whoever sets a source must keep it alive until it is
// replaced. The atomic covers the exchange of the pointer, not the calls made on the source.
std::atomic<IFreePortSource*> g_freePortSource{nullptr};

// Guards the writers: null, a list node, a row without a record and a row of another table all
// give false. The null test must stay first, since the later tests call through the pointer.
bool IsRowOf(const CDataObject* row, const char* table) {
    return row && !row->IsList() && row->GetRecord() && row->GetTableName() == table;
}

bool IsListOf(const DBChildren* list, const char* table) {
    return list && list->GetRecord() && list->GetTableName() == table;
}

// Port 3 becomes "COM3"; no port becomes empty text, which is then stored as the port name.
std::string PortName(std::optional<int> port) { return port ? "COM" + std::to_string(*port) : std::string(); }

// The root row that owns the list of the row (a project's root row).
CDataObject* OwnerRootRow(CDataObject* row) {
    // Goes from the row to the list that holds it and on to that list's parent; a row in no list
    // has no owner and gives null.
    DBChildren* list = row->GetOwningList();
    return list ? list->GetParentRow() : nullptr;
}

// The serial settings that every serial kind shares after its baud rate.
void SetLine(CDataObject* row, uint32_t baudRate, int32_t parity) {
    // The baud rate and fParity are stored as unsigned values, the other line settings as signed
    // ones.
    rowfield::SetValue(row, "BaudRate", Variant(baudRate));
    rowfield::SetInt(row, "ByteSize", 8);
    rowfield::SetValue(row, "fParity", Variant(uint32_t{0}));
    rowfield::SetInt(row, "Parity", parity);
    rowfield::SetInt(row, "StopBits", 0);
}

// The settings of the kind, in the order the device dialogs expect them.
void SetKindSettings(CDataObject* row, int32_t type, const std::string& first, const std::string& second) {
    // The family test comes before the switch, so a type of the family never reaches a case below.
    // The family and kDeviceZem7200 take the first port, the other kinds with a port take the
    // second, so that two devices set up together do not share one. If the source answers 3 and
    // then 5, a family row gets "COM3" and a kDeviceTorva row gets "COM5".
    if (IsZemFamily(type)) {
        rowfield::SetText(row, "DeviceID", "a");
        rowfield::SetText(row, "Port", first);
        SetLine(row, 57600, 0);
        rowfield::SetDouble(row, "SpringRate", 40.0);
        return;
    }
    switch (type) {
        case kDeviceTorva:
        case kDeviceRz58:
            rowfield::SetText(row, "Port", second);
            SetLine(row, 38400, 0);
            // The machine ID is text, so the leading zero is kept; "01" and "1" are different
            // values.
            rowfield::SetText(row, "MachineID", "01");
            rowfield::SetInt(row, "Channel", 1);
            break;
        // This kind gets no SetLine call, so the baud rate and the other line columns of the row
        // stay as they were.
        case kDeviceQmv:
            rowfield::SetText(row, "Port", second);
            rowfield::SetText(row, "RemoteAppName", "vekStationRemoteProcess");
            break;
        case kDeviceUvo:
            rowfield::SetText(row, "Port", second);
            SetLine(row, 38400, 0);
            rowfield::SetText(row, "MachineID", "1");
            break;
        case kDeviceSle:
            rowfield::SetText(row, "Port", second);
            SetLine(row, 9600, 0);
            rowfield::SetText(row, "MachineID", "1");
            break;
        case kDeviceBb07:
            rowfield::SetText(row, "Port", second);
            SetLine(row, 9600, 2);  // even parity
            rowfield::SetText(row, "MachineID", "4");
            break;
        case kDeviceZem7200:
            rowfield::SetText(row, "Port", first);
            SetLine(row, 115200, 0);
            rowfield::SetDouble(row, "SpringRate", 40.0);
            break;
        case kDeviceCfmVela:
            rowfield::SetText(row, "Port", second);
            SetLine(row, 115200, 0);
            rowfield::SetText(row, "MachineID", "1");
            rowfield::SetInt(row, "Channel", 1);
            break;
        // The port and line columns are left untouched here; DeviceSetDefaults still writes the
        // fields common to all devices.
        default:  // no link settings of its own
            break;
    }
}

// The 16 columns a new project takes from the standard parameters.
constexpr const char* kProjectParameterColumns[] = {
    "TempCompensation",
    "CalcAreas",
    "ComTimeOut",
    "RelayCycles",
    "RelayOffTime",
    "RelayOnTime",
    "OptimumHeight",
    "Sh_Mode",
    "SpecificationLimitForce",
    "SpecificationLimitWay",
    "SpecificationLimitWayOffset",
    "SpecificationLimitForceTORVA",
    "CMKLimitForce",
    "CMKLimitWay",
    "CMKLimitForceTORVA",
    "AutoForceLimitsByHeightLimit",
};

}  // namespace

// Gives a reference that is valid even when no source is set, so callers need no null test.
IFreePortSource& FreePortSource() {
    IFreePortSource* source = g_freePortSource.load();
    return source ? *source : g_noFreePorts;
}

// Null brings back the source that finds no port.
void SetFreePortSource(IFreePortSource* source) { g_freePortSource.store(source); }

// Sets 12 of the 16 columns that ProjectApplyParameters copies; TempCompensation, CalcAreas,
// Sh_Mode and AutoForceLimitsByHeightLimit keep what the row has. If a setter throws, Save is not
// reached and the result is false.
bool ParametersSetDefaults(CDataObject* parameters) {
    if (!IsRowOf(parameters, "PARAMETERS")) return false;
    try {
        rowfield::SetInt(parameters, "ComTimeOut", 250);
        rowfield::SetInt(parameters, "RelayCycles", 100);
        rowfield::SetInt(parameters, "RelayOffTime", 1000);
        rowfield::SetInt(parameters, "RelayOnTime", 0);
        rowfield::SetDouble(parameters, "OptimumHeight", 135.78);
        rowfield::SetDouble(parameters, "SpecificationLimitForce", 3.0);
        rowfield::SetInt(parameters, "SpecificationLimitWay", 30);
        rowfield::SetInt(parameters, "SpecificationLimitWayOffset", 0);
        rowfield::SetDouble(parameters, "SpecificationLimitForceTORVA", 3.0);
        rowfield::SetDouble(parameters, "CMKLimitForce", 1.67);
        rowfield::SetDouble(parameters, "CMKLimitWay", 1.67);
        rowfield::SetDouble(parameters, "CMKLimitForceTORVA", 1.67);
        return parameters->Save(true, true);
    } catch (const std::exception&) {
        return false;
    }
}

bool RootSetParametersDefaults(CDataObject* root) {
    if (!IsRowOf(root, "ZEM7101")) return false;
    try {
        // A root without a PARAMETERS child needs no test of its own: the null is turned down by
        // the row check in ParametersSetDefaults, which gives false.
        return ParametersSetDefaults(root->GetFirstChild("PARAMETERS", false));
    } catch (const std::exception&) {
        return false;
    }
}

// The parameters are found by going up from the project to its root row, so a project that is not
// yet in a list is left unchanged.
void ProjectApplyParameters(CDataObject* project) {
    if (!IsRowOf(project, "PROJECTS")) return;
    try {
        CDataObject* root = OwnerRootRow(project);
        CDataObject* parameters = root ? root->GetFirstChild("PARAMETERS", false) : nullptr;
        if (!parameters || !parameters->GetRecord()) return;
        for (const char* column : kProjectParameterColumns) {
            // A column that the parameters record lacks gives no position above 0 and is skipped,
            // so the project keeps its own value there.
            const int source = parameters->GetRecord()->FindField(column);
            if (source > 0)
                project->GetRecord()->SetValue(column, parameters->GetRecord()->GetValueAt(source), false);
        }
        // The calibration setup is touched only after the project itself has been saved; a failed
        // save ends the work here.
        if (!project->Save(false, true)) return;
        CalibrationSetupSetDefaults(project->GetFirstChild("CALIBRATIONSETUP", false));
    } catch (const std::exception&) {
    }
}

// Also accepts null, so ProjectApplyParameters can pass on the child it looked up without a test.
// The result of the save is not reported.
void CalibrationSetupSetDefaults(CDataObject* setup) {
    if (!IsRowOf(setup, "CALIBRATIONSETUP")) return;
    try {
        rowfield::SetInt(setup, "UnitWay", 13);
        rowfield::SetInt(setup, "UnitForce", 18780);
        rowfield::SetInt(setup, "OffsetLoad", 500);
        rowfield::SetInt(setup, "OffsetUnload", 450);
        rowfield::SetInt(setup, "SupportCycles", 400);
        setup->Save(true, true);
    } catch (const std::exception&) {
    }
}

void ProjectSetDefaultDevices(CDataObject* project) {
    if (!IsRowOf(project, "PROJECTS")) return;
    try {
        const std::optional<int32_t> device1 = rowfield::Int(project, "HardwareDevice1");
        const std::optional<int32_t> device2 = rowfield::Int(project, "HardwareDevice2");
        // Goes on only when both fields can be read and both are 0. A project with 0 and 7 already
        // has a choice and is left alone.
        if (!device1 || !device2 || *device1 != 0 || *device2 != 0) return;
        CDataObject* root = OwnerRootRow(project);
        DBChildren* devices = root ? root->GetChildListByName("DEVICES") : nullptr;
        if (!devices) return;
        CDataObject* analyser = FindChildWithDeviceType(devices, kDeviceZem710x);
        CDataObject* monitor = FindChildWithDeviceType(devices, kDeviceTorva);
        // Both devices must exist, otherwise neither field is written and the project is not left
        // half assigned.
        if (!analyser || !monitor) return;
        // The fields hold row IDs, not device types. Save is not called in this function.
        rowfield::SetInt(project, "HardwareDevice1", analyser->GetID());
        rowfield::SetInt(project, "HardwareDevice2", monitor->GetID());
    } catch (const std::exception&) {
    }
}

// Overwrites the settings of an existing row as well as those of a new one; with withNames false,
// the name and description are kept. The result is true only if the final save succeeds.
bool DeviceSetDefaults(CDataObject* device, int32_t type, bool withNames) {
    if (!IsRowOf(device, "DEVICES")) return false;
    try {
        // Two answers with one running position: the first free port and the next one after it.
        IFreePortSource& ports = FreePortSource();
        int position = 0;
        const std::string first = PortName(ports.FindFreePort(&position));
        const std::string second = PortName(ports.FindFreePort(&position));

        SetKindSettings(device, type, first, second);
        if (withNames) {
            // A type without a table entry gets an empty name and description instead of failing.
            const DeviceTypeEntry* entry = DeviceTypeTable().Entry(type);
            rowfield::SetText(device, "Name", entry ? TextOrEmpty(entry->Name) : "");
            rowfield::SetText(device, "Description", entry ? TextOrEmpty(entry->BracketName) : "");
        }
        rowfield::SetInt(device, "TCPIPPORT", 0);
        rowfield::SetText(device, "TCPIPURL", "0.0.0.0");
        rowfield::SetFlag(device, "TCPIPUSE", false);
        rowfield::SetFlag(device, "BYPASSUSE", false);
        // FindChildWithDeviceType and IsSerialNumberUsed later match rows by this value.
        rowfield::SetInt(device, "DeviceType", type);
        rowfield::SetFlag(device, "Enable", true);
        rowfield::SetInt(device, "Status", 0);
        rowfield::SetInt(device, "ForceFactor", 1);
        return device->Save(true, true);
    } catch (const std::exception&) {
        return false;
    }
}

bool AddDefaultDevice(DBChildren* devices, int32_t type) {
    if (!IsListOf(devices, "DEVICES")) return false;
    try {
        CDataObject* row = devices->AddNew();
        // A new row counts as added only once its defaults have been saved, names included.
        return row && DeviceSetDefaults(row, type, true);
    } catch (const std::exception&) {
        return false;
    }
}

void CreateDefaultDevices(CDataObject* root) {
    if (!IsRowOf(root, "ZEM7101")) return;
    try {
        DBChildren* devices = root->GetChildListByName("DEVICES");
        if (!devices) return;
        for (DeviceType kind : DeviceTypeTable().DefaultDeviceKinds()) {
            // Only missing kinds are added, so calling this again creates no second device of a
            // kind. The result is not looked at, so a false for one kind does not stop the kinds
            // after it.
            if (!FindChildWithDeviceType(devices, kind)) AddDefaultDevice(devices, kind);
        }
    } catch (const std::exception&) {
    }
}

// List positions run from 1 up to and including the count, and the first match wins. A row without
// a readable DeviceType yields an empty optional, which equals no type. Null means not found, a
// missing list or an error during the search.
CDataObject* FindChildWithDeviceType(DBChildren* list, int32_t type) {
    if (!list) return nullptr;
    try {
        for (int i = 1; i <= list->GetCount(); ++i) {
            CDataObject* row = list->GetItem(i, false);
            if (row && rowfield::Int(row, "DeviceType") == type) return row;
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

// A missing press ID reads as empty text, so searching for empty text finds the first project
// without one.
CDataObject* FindProjectByPressID(DBChildren* projects, const std::string& text) {
    if (!projects) return nullptr;
    try {
        for (int i = 1; i <= projects->GetCount(); ++i) {
            CDataObject* row = projects->GetItem(i, false);
            if (row && GetPressIDText(row) == text) return row;
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

// The project itself is recognised by its address, not by its ID, so the caller must pass the same
// object the list hands out. With a null project no row is left out.
bool IsPressIDUsedByOtherProject(DBChildren* projects, const CDataObject* project, const std::string& text) {
    if (!projects) return false;
    try {
        for (int i = 1; i <= projects->GetCount(); ++i) {
            CDataObject* row = projects->GetItem(i, false);
            if (row && row != project && GetPressIDText(row) == text) return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Serial numbers need to differ only within one device type: "123" on two rows of different types
// is no clash. Empty text never counts as used, so several devices may go without a number, and a
// device without a type gives false.
bool IsSerialNumberUsed(DBChildren* devices, const CDataObject* device, const std::string& text) {
    if (!devices || text.empty()) return false;
    try {
        const std::optional<int32_t> type = rowfield::Int(device, "DeviceType");
        if (!type) return false;
        for (int i = 1; i <= devices->GetCount(); ++i) {
            CDataObject* row = devices->GetItem(i, false);
            if (row && row != device && GetSerialNumberText(row) == text &&
                rowfield::Int(row, "DeviceType") == type)
                return true;
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Turns an absent value into empty text so that the searches can compare plain strings; callers
// cannot tell the two apart.
std::string GetPressIDText(const CDataObject* row) {
    return rowfield::Text(row, "PressID").value_or(std::string());
}

std::string GetSerialNumberText(const CDataObject* row) {
    return rowfield::Text(row, "SerialNumber").value_or(std::string());
}

}  // namespace zem

// The project dialogs as Qt-free models: what each is given before its modal
// run, the state its view shows, the handlers its controls call and what it
// reports afterwards. The views (zem/app/qt) copy the texts and choices into
// their controls, call a handler for each user action and end the dialog
// with the code a handler returns; a handler returning nothing keeps the
// dialog open.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zem/app/about_dialog.h"  // the about box, kept reachable from here
#include "zem/app/dialog_host.h"

namespace zem {

class CDataObject;
class CDataObjectTree;
class CZEMApp;
class DBChildren;
class IPresentPorts;

// {device ID ("ID" of a DEVICES row, 0 for none), its "DeviceType"}.
struct DeviceChoice {
    int32_t id = 0;
    int32_t type = 0;
};

// Dialog 130 run through the dialog host: the device list over a DEVICES list.
class CDevicesDialogModel : public CDialogModel {
public:
    static constexpr int kTemplateId = 130;
    CDevicesDialogModel(DBChildren* devices, bool externalDatabase)
        : CDialogModel(kTemplateId), m_devices(devices), m_externalDatabase(externalDatabase) {}

    DBChildren* m_devices;
    bool m_externalDatabase;
};

// Dialog 131: the settings of one device of the station, where another
// DEVICES row can be chosen for its slot.
class CDeviceSetupModel : public CDialogModel {
public:
    static constexpr int kTemplateId = 131;
    CDeviceSetupModel() : CDialogModel(kTemplateId) {}

    // ---- inputs ----
    CDataObject* m_row = nullptr;  // the device's DEVICES row; null: no device 2
    DBChildren* m_devices = nullptr;
    int m_slot = 1;  // 1 or 2
    bool m_externalDatabase = false;
    std::optional<int32_t> m_device1Kind;  // the station's device 1, if any
    IPresentPorts* m_ports = nullptr;      // null: the program's COM-port list

    // ---- outputs ----
    bool m_accepted = false;           // OK stored the shown row
    bool m_connectionChanged = false;  // its link settings changed
    CDataObject* m_chosen = nullptr;   // the row shown at the end; null: no device
};

// Dialog 118: one project row, and the door to the service mode.
class CProject : public CDialogModel {
public:
    static constexpr int kTemplateId = 118;
    enum ControlId : int {
        kIdOk = 1,
        kIdCancel = 2,
        kIdDevices = 22,
        kIdNameLabel = 1231,
        kIdName = 1200,
        kIdPressIdLabel = 1232,
        kIdPressId = 1220,
        kIdDescriptionLabel = 1230,
        kIdDescription = 1162,
        kIdDevice1Label = 1768,
        kIdDevice1 = 1770,
        kIdDevice2Label = 1769,
        kIdDevice2 = 1771,
    };
    // Edit limits in characters.
    static constexpr int kNameLimit = 50, kPressIdLimit = 20, kDescriptionLimit = 50;

    CProject() : CDialogModel(kTemplateId) {}

    // Copies "Name", "PressID" and "Description" of the row into the texts;
    // with a null row only the pointers are stored.
    void Init(CDataObject* project, DBChildren* devices, CDataObject* parameters, bool isNew);
    // The application object: whether an external database is viewed, and
    // the main menu the service commands go to. Null: the program's.
    void SetApp(CZEMApp* app) { m_app = app; }

    bool WasSaved() const { return m_saved; }
    bool DevicesChanged() const { return m_devicesChanged; }

    // ---- handlers of the view ----
    void OnInitDialog() { FillDeviceCombos(); }
    void FillDeviceCombos();
    void OnDevice1Changed(int line);
    void OnDevice2Changed(int line);
    // Filters the Press ID typed so far; true when characters were dropped
    // (the view shows the text again with the caret at its end).
    bool OnPressIdChanged();
    // Runs the device list, then fills the combos again from the stored rows.
    void OnDevices();
    // The OK chain over the texts and selections: IDOK when the row was
    // stored, IDCANCEL for the service code, nothing when a message refused it.
    std::optional<int> OnOK();
    int OnCancel();

    // The choice of a line; {0, 0} outside the lines.
    static DeviceChoice ChoiceAt(const std::vector<DeviceChoice>& choices, int line);
    bool IsExternalDatabase() const;

    // ---- what the view shows ----
    std::string m_name, m_pressId, m_description;
    std::vector<std::string> m_device1Lines, m_device2Lines;
    std::vector<DeviceChoice> m_device1Choices, m_device2Choices;
    int m_device1Selection = -1, m_device2Selection = -1;
    bool m_okEnabled = true;
    bool m_combosEnabled = true;

    CDataObject* m_project = nullptr;
    DBChildren* m_devices = nullptr;
    CDataObject* m_parameters = nullptr;  // the defaults row; may be null
    bool m_isNew = false;
    bool m_saved = false;
    bool m_devicesChanged = false;

private:
    void UpdateOkState();

    CZEMApp* m_app = nullptr;
};

// Dialog 119: the projects of the open database as a tree.
class CProjects : public CDialogModel {
public:
    static constexpr int kTemplateId = 119;
    enum ControlId : int {
        kIdOk = 1,
        kIdCancel = 2,
        kIdDelete = 13,
        kIdNew = 17,
        kIdImport = 32826,
        kIdGroup = 1233,
        kIdTree = 1252,
        kIdLastChangeLabel = 1186,
        kIdLastChange = 1187,
        kIdProjectName = 1222,
        kIdDatabaseLabel = 1301,
        kIdDatabase = 1302,
        kIdSortLabel = 1867,
        kIdSort = 1866,
    };

    CProjects() : CDialogModel(kTemplateId) {}

    void SetLists(DBChildren* projects, DBChildren* devices) {
        m_projects = projects;
        m_devices = devices;
    }
    // The application object: the defaults row of new projects, the external
    // database and the main menu. Null: the program's.
    void SetApp(CZEMApp* app) { m_app = app; }
    // The tree of the view (its items are the view's); set before OnInitDialog.
    void AttachTree(CDataObjectTree* tree) { m_tree = tree; }

    bool IsOpened() const { return m_opened != 0; }
    CDataObject* GetProject() const { return m_project; }
    // The chosen session; with none chosen, the newest session of the chosen
    // project (looked up once).
    CDataObject* GetSession();
    bool IsNewProject() const { return m_newProject != 0; }
    bool IsImportRequested() const { return m_importRequested != 0; }

    // ---- handlers of the view ----
    void OnInitDialog();
    void RefreshTree();
    // Line 0 to 3 sorts by "ID", "Name", "PressID", "Description"; -1 only refreshes.
    void OnSortChanged(int line);
    // The tree's selection changed (the tree knows the new one).
    void OnSelectionChanged();
    // OK and double click: IDOK when a project is opened, else nothing.
    std::optional<int> OnOK();
    std::optional<int> OnNew();
    void OnDelete();
    int OnImport();
    int OnCancel();

    // A database name of more than 79 characters: its first 35, "...\ ...\"
    // and its last 35.
    static std::string ShortDatabaseName(const std::string& name);
    bool IsExternalDatabase() const;

    // ---- what the view shows ----
    std::vector<std::string> m_sortLines;
    int m_sortSelection = -1;
    std::string m_databaseName;
    std::string m_lastChange;   // 1187
    std::string m_projectName;  // 1222
    bool m_newEnabled = true, m_deleteEnabled = true;

    DBChildren* m_projects = nullptr;
    DBChildren* m_devices = nullptr;
    CDataObject* m_project = nullptr;
    CDataObject* m_session = nullptr;
    int m_newProject = 0;
    int m_opened = 0;
    int m_importRequested = 0;

private:
    CZEMApp* m_app = nullptr;
    CDataObjectTree* m_tree = nullptr;
    bool m_sessionLookedUp = false;
};

}  // namespace zem

// The state the application object reads of the project dialogs and the
// about box: what each is given before its modal run and what it reports
// afterwards. The dialogs' own rules and views plug in through the dialog
// host; until then a run answers cancelled and reports nothing chosen.
#pragma once

#include "zem/app/dialog_host.h"

namespace zem {

class CDataObject;
class DBChildren;

// Dialog 118: one project row.
class CProject : public CDialogModel {
public:
    static constexpr int kTemplateId = 118;
    CProject() : CDialogModel(kTemplateId) {}

    void Init(CDataObject* project, DBChildren* devices, CDataObject* parameters, bool isNew) {
        m_project = project;
        m_devices = devices;
        m_parameters = parameters;
        m_isNew = isNew;
    }
    bool WasSaved() const { return m_saved; }

    CDataObject* m_project = nullptr;
    DBChildren* m_devices = nullptr;
    CDataObject* m_parameters = nullptr;
    bool m_isNew = false;
    bool m_saved = false;  // set by the dialog's OK
};

// Dialog 119: the projects of the open database.
class CProjects : public CDialogModel {
public:
    static constexpr int kTemplateId = 119;
    CProjects() : CDialogModel(kTemplateId) {}

    void SetLists(DBChildren* projects, DBChildren* devices) {
        m_projects = projects;
        m_devices = devices;
    }
    bool IsOpened() const { return m_opened != 0; }
    CDataObject* GetProject() const { return m_project; }
    CDataObject* GetSession() const { return m_session; }
    bool IsNewProject() const { return m_newProject != 0; }
    bool IsImportRequested() const { return m_importRequested != 0; }

    DBChildren* m_projects = nullptr;
    DBChildren* m_devices = nullptr;
    CDataObject* m_project = nullptr;
    CDataObject* m_session = nullptr;
    int m_newProject = 0;
    int m_opened = 0;
    int m_importRequested = 0;
};

// Dialog 100: the about box.
class CAboutDlg : public CDialogModel {
public:
    static constexpr int kTemplateId = 100;
    CAboutDlg() : CDialogModel(kTemplateId) {}
};

}  // namespace zem

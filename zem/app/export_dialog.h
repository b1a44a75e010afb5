// Export of chosen projects and sessions into a new project database: the
// projects tree with check boxes, the choice of the new file and the copy of
// the checked rows with everything that always goes with them (curves,
// notes, calibrations, calibration setup, the devices the projects use).
// Both dialogs are Qt-free models; their views bind the tree and the
// progress window and forward the buttons.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "zem/app/dialog_host.h"
#include "zem/base/one_based_array.h"
#include "zem/model/object_tree.h"

namespace vexo {
class IFileChooser;
}

namespace zem {

class CDataObject;
class CDBDatabase;
class CSessionContext;
class DBChildren;

// Dialog 108: the progress of an export. The model keeps range, position and
// text; its window shows them whenever they change.
class CExportState : public CDialogModel {
public:
    static constexpr int kTemplateId = 108;
    static constexpr int kTextId = 1273;
    static constexpr int kProgressId = 1228;
    // Update's position for "one after the current one".
    static constexpr int kNextPosition = -9999;

    // What shows the model: it reads range, position and text and paints them
    // at once (the copy does not return to the event loop in between).
    class IWindow {
    public:
        virtual ~IWindow() = default;
        virtual void Refresh() = 0;
    };

    CExportState() : CDialogModel(kTemplateId) {}

    // The range becomes 0..n, the position 0.
    void SetRange(int n);
    // Text 10028 "Exporting" with ": " + text + "...", or "..." alone without a text.
    void Update(int position, const std::optional<std::string>& text);

    // What the progress bar shows: a range of 0 or less (nothing or one row
    // to copy) is a full bar, never a busy bar; the position is kept inside
    // the range.
    int BarMaximum() const { return m_range > 0 ? m_range : 1; }
    int BarValue() const;

    int m_range = 0;
    int m_pos = 0;
    std::string m_text;
    IWindow* m_window = nullptr;  // set by the view while it shows the model
};

// Dialog 107.
class CExport : public CDialogModel {
public:
    static constexpr int kTemplateId = 107;
    static constexpr int kPromptId = 1175;
    static constexpr int kTreeId = 1176;
    static constexpr int kExportId = 16;
    static constexpr int kCancelId = 2;
    static constexpr int kDeselectAllId = 14;
    static constexpr int kExcelId = 1821;

    // What the dialog's view offers the model while the export runs.
    class IWindow {
    public:
        virtual ~IWindow() = default;
        // Dialog 108 as a modeless child over the state, shown; destroying it closes it.
        virtual std::unique_ptr<CExportState::IWindow> CreateProgressWindow(CExportState& state) = 0;
        // Repaints the dialog at once.
        virtual void RepaintNow() = 0;
    };

    CExport() : CDialogModel(kTemplateId) {}
    ~CExport() override;

    // ---- set by the caller before the run ----
    // The PROJECTS list of the open project database (the source).
    void SetProjects(DBChildren* projects) { m_projects = projects; }
    // The project the view shows, its newest session (never offered) and its
    // compare session (selected); all null when no project is shown.
    void SetShownProject(CDataObject* project, CDataObject* newestSession, CDataObject* compareSession);
    // The same from the view's session context; null: no project shown.
    void SetShownProject(CSessionContext* context);
    // The save-file chooser; without one the export cannot ask for a file.
    vexo::IFileChooser* m_fileChooser = nullptr;

    // ---- set by the view before OnInitDialog ----
    CDataObjectTree* m_tree = nullptr;  // over tree 1176
    IWindow* m_window = nullptr;

    // ---- handlers ----
    // The tree's view hands clicks on a check box to the tree itself.
    void OnInitDialog();
    void OnSelectionChanged();
    void OnDeselectAll();
    // Button 16. True: the dialog ends with IDOK (after an export, also a
    // failed one). False: the chooser was cancelled; the dialog stays.
    bool OnExport();

    // ---- the export ----
    // The new file's path for the chosen one: used as it is when the file
    // name's own extension is "db" or "mdb" (any case), else with ".db".
    static std::string ExportFilePath(const std::string& chosen);
    // Steps after the file choice: creates the database at the path and
    // copies. False when the target could not be made or the copy failed
    // ("error!" shown); what was written stays.
    bool ExportTo(const std::string& path);

    // Checked PROJECTS and SESSIONS rows in and below the list or row.
    int CountCheckedInList(DBChildren* list);
    int CountCheckedInRow(CDataObject* row);
    // False when an insert or a save failed: the copy stops there.
    bool CopyList(DBChildren* source, DBChildren* target);
    bool CopyRow(CDataObject* source, CDataObject* target);

    DBChildren* m_projects = nullptr;
    std::unique_ptr<CExportState> m_progress;
    std::unique_ptr<CExportState::IWindow> m_progressWindow;
    int m_progressPos = 0;
    std::string m_progressText;
    int m_exportType = 0;  // check box 1821, always disabled and clear
    bool m_excelEnabled = false;
    CDataObject* m_shownProject = nullptr;
    CDataObject* m_newestSession = nullptr;
    CDataObject* m_compareSession = nullptr;
    // {source device ID, new device ID} of the project being finished.
    COneBasedArray<std::pair<int32_t, int32_t>> m_deviceMap;

protected:
    // Saves a target row alone, or the new rows of a target list; the seams
    // where a test makes a save fail.
    virtual bool SaveTargetRow(CDataObject* row);
    virtual bool SaveTargetList(DBChildren* list);

private:
    bool CopyLeafRows(DBChildren* source, DBChildren* target);
    bool CopyDevices(CDataObject* sourceRoot, CDataObject* targetRoot, DBChildren* targetProjects);
    void CloseProgress();
};

}  // namespace zem

// The device synchronisation dialog without a screen: the projects of the
// PC's project database beside the project records of a ZEM7200, each
// compared by its PressID (identical, different, missing on one side), the
// device's measurements under their projects, the texts and enabling of the
// controls, the dialog's own transaction, and the timers that hold the
// device in its data sync mode while the dialog is open. The Qt dialog shows
// its three lists and controls; everything runs on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "zem/ui/list_ctrl_ex.h"
#include "zem/ui/list_grid.h"

namespace vexo {
class ITimerHost;
class IUiDispatcher;
}  // namespace vexo

namespace zem {

class CCalSession;
class CDataObject;
class CHardware;
class DBChildren;
class ILanguageTexts;

// Comparison states of an entry.
enum SyncEntryState : int {
    kSyncIdentical = 0,
    kSyncMissingOnDevice = 1,
    kSyncMissingOnPc = 2,
    kSyncDifferent = 3,
    kSyncNotNeeded = 4,
};

// Actions of an entry or a measurement entry.
enum SyncAction : int {
    kSyncNoAction = 0,
    kSyncCopyToDevice = 1,
    kSyncCopyToPc = 2,
    kSyncDeleteOnDevice = 3,
};

// One project of the PC, of the device, or of both.
struct CSyncEntry {
    CSyncEntry();
    ~CSyncEntry();
    CSyncEntry(const CSyncEntry&) = delete;
    CSyncEntry& operator=(const CSyncEntry&) = delete;

    CDataObject* ProjectRow = nullptr;          // the PC project of this PressID; not owned
    std::unique_ptr<CCalSession> DeviceRecord;  // the entry's own copy of the device's record
    int State = kSyncIdentical;
    int Action = kSyncNoAction;
    bool PressIdError = false;  // the PC PressID cannot be a device name
};

// One measurement held on the device. The texts are the device's bytes,
// kept whole.
struct CSyncMeasurementEntry {
    CDataObject* ProjectRow = nullptr;
    int32_t ProjectNumber = 0;
    std::string PressID;
    std::string MeasurementName;
    int32_t CurveCount = 0;
    int Action = kSyncNoAction;
};

struct CDeviceRequest;

// One task of a synchronisation run: a small state machine advanced one
// step per tick of the run's timer. Texts are the device's bytes, whole.
struct CSyncTask {
    CSyncTask();
    ~CSyncTask();
    CSyncTask(const CSyncTask&) = delete;
    CSyncTask& operator=(const CSyncTask&) = delete;

    int Kind = 0;       // 1 to 9
    int State = 0;      // 0 to 8; 7 finished, 8 failure
    int Direction = 0;  // 0 none, 1 PC to device, 2 device to PC
    CDataObject* ProjectRow = nullptr;
    int32_t ProjectNumber = 0;
    CCalSession* DeviceRecord = nullptr;  // the entry's copy; not owned
    std::string PressID;
    std::string MeasurementName;
    int32_t CurveCount = 0;
    std::unique_ptr<CDeviceRequest> Request;
    std::string Description;
    double Progress = 0.0;
};

// Task states.
enum SyncTaskState : int {
    kTaskPending = 0,
    kTaskPreparing = 1,
    kTaskStarting = 2,
    kTaskTransferring = 3,
    kTaskSaving = 4,
    kTaskPrepareDeleting = 5,
    kTaskDeleting = 6,
    kTaskFinished = 7,
    kTaskFailed = 8,
};

// What a control shows: its text, whether it is enabled and shown.
struct SyncControlState {
    std::string text;
    bool enabled = true;
    bool shown = true;
};

// Whether a PC PressID cannot be a device's project name: blank, holding a
// character a device name may not hold (" * / < > ? \ |, leading blanks or
// dots), a ";", a double quote or a control character, or longer than the
// device's 21 bytes of Windows-1252.
bool IsPressIdError(const std::string& pressId);

// Gives a new PC project the first DEVICES rows of the ZEM7200 kinds (14
// and 16) as HardwareDevice1 and 2, when it names no device yet and both
// rows exist. The row is not saved.
void AssignCalDevicesToProject(CDataObject* project);

class CSyncModel {
public:
    static constexpr int kDialogId = 588;
    // Controls.
    static constexpr int kExecute = 1880;
    static constexpr int kClose = 8;
    static constexpr int kTitle = 1881;
    static constexpr int kStatus = 1198;
    static constexpr int kCopyToDevice = 1901;
    static constexpr int kCopyToPc = 1902;
    static constexpr int kDeleteOnDevice = 1903;
    static constexpr int kSelectAllDevice = 1904;
    static constexpr int kSelectAllPc = 1905;
    static constexpr int kPcList = 1852;
    static constexpr int kDeviceList = 1900;
    static constexpr int kReset = 1859;
    static constexpr int kTaskList = 1912;
    // Timers.
    static constexpr int kTimerConnect = 1;
    static constexpr int kTimerEnterWait = 2;
    static constexpr int kTimerQuit = 3;
    static constexpr int kTimerLeaveWait = 4;
    static constexpr int kTimerWatch = 20;
    static constexpr int kTimerBlink = 21;
    static constexpr int kTimerTask = 100;
    static constexpr int kTimerCompleted = 101;  // one-shot, before "Process completed!"
    // Polls of a request before it is sent again.
    static constexpr int32_t kRequestWaitLimit = 500;
    // The most curves a measurement may announce.
    static constexpr int32_t kMaxCurves = 100000;
    // The shortest period a timer runs at.
    static constexpr uint32_t kShortestPeriodMs = 10;

    // Colours by entry state, by action and by task state (0x00BBGGRR).
    static constexpr std::array<COLORREF, 5> kStateText = {0x000000, 0x000000, 0x000000, 0xFFFFFF, 0x000000};
    static constexpr std::array<COLORREF, 5> kStateBackground = {0xFFFFFF, 0x00FFFF, 0x00FFFF, 0xFF0000,
                                                                 0xFFFFFF};
    static constexpr std::array<COLORREF, 4> kActionText = {0x000000, 0x000000, 0x000000, 0xFFFFFF};
    static constexpr std::array<COLORREF, 4> kActionBackground = {0xFFFFFF, 0x00FF00, 0x00FF00, 0x0000FF};
    static constexpr std::array<COLORREF, 9> kTaskText = {0x000000, 0xFFFFFF, 0x000000, 0x000000, 0x000000,
                                                          0x000000, 0xFFFFFF, 0x000000, 0xFFFFFF};
    static constexpr std::array<COLORREF, 9> kTaskBackground = {
        0x00FFFF, 0xFF0000, 0x0080FF, 0x0080FF, 0x20C000, 0x00FFFF, 0xFF0000, 0x00FF00, 0x0000FF};

    // timers and dispatcher are not owned; texts null: the program's store.
    CSyncModel(vexo::ITimerHost* timers, vexo::IUiDispatcher* dispatcher, ILanguageTexts* texts = nullptr);
    virtual ~CSyncModel();
    CSyncModel(const CSyncModel&) = delete;
    CSyncModel& operator=(const CSyncModel&) = delete;

    // ---- set-up ----
    // The PROJECTS list (its rows are loaded) and the ZEM7200; not owned.
    void SetSource(DBChildren* projects, CHardware* device);
    // The lists the Qt view shows (not owned); the model's own lists otherwise.
    void BindLists(CListCtrlEx* pc, CListCtrlEx* device, CListCtrlEx* tasks);
    // Called, posted through the dispatcher, once the close step has run
    // (the view then deletes the dialog).
    void SetFinishedHandler(std::function<void()> handler) { finished_ = std::move(handler); }
    // Called whenever a control's text, enabling or visibility changed.
    void SetControlsHandler(std::function<void()> handler) { controlsChanged_ = std::move(handler); }

    // ---- the dialog's steps ----
    // Opening: status empty, the transactions, the lists, timer 1.
    void OnInitDialog();
    void Reload();
    void CompareWithDevice();
    void FillProjectLists();
    void RefreshActionTexts();
    void UpdateControls();
    void ClearAll();
    // The first row (1-based) whose int cell a is key and cell b is value
    // (value >= 0), or the last whose cell a is key (value < 0); 0 when none.
    static int FindGridRow(const CListGrid* grid, int keyCell, int key, int secondCell, int value);
    void OnExecute();
    // Both start the close sequence, a running import ended as Cancel ends it first.
    void OnCloseButton();
    void OnClose();
    void FinishClose();
    // Cancel of a run: the tasks stop, the session of an unfinished import is deleted.
    void AbortRun();
    void DropUnfinishedImport();
    void OnTimer(int id);

    // ---- buttons and lists ----
    void OnCopyToDevice();
    void OnCopyToPc();
    void OnDeleteOnDevice();
    void OnResetAction();
    // Selects every row of the list when none is, else deselects.
    void OnSelectAll(bool deviceList);
    // A project list got the focus: the other list's selection goes.
    void OnListFocus(bool deviceList);
    // A key or click in a project list.
    void OnListInput() { UpdateControls(); }

    // Gives the selected rows of the list (PC or device) the action.
    virtual void AssignAction(CListCtrlEx* list, int action);
    // Builds the tasks of the marked actions and starts them.
    virtual void BuildTasks();
    // One step of the task run.
    virtual void RunTaskStep();
    // The press definition line of a record (command by firmware build,
    // C locale); its command in *command.
    static std::string PressDefinitionLine(const CCalSession& record, int32_t firmwareBuild,
                                           int32_t* command);
    void SendRequest(CDeviceRequest* request, int32_t waitLimit);
    bool PollRequest(CDeviceRequest* request, bool* timedOut);
    int TaskCount() const { return static_cast<int>(tasks_.size()); }
    CSyncTask* Task(int i) const;  // 1-based; null outside

    // ---- state ----
    const SyncControlState& Control(int id) const;
    std::string StatusText() const { return Control(kStatus).text; }
    int EntryCount() const { return static_cast<int>(entries_.size()); }
    CSyncEntry* Entry(int i) const;  // 1-based; null outside
    int MeasurementCount() const { return static_cast<int>(measurements_.size()); }
    CSyncMeasurementEntry* Measurement(int j) const;  // 1-based; null outside
    CListGrid* PcGrid() const { return pcGrid_.get(); }
    CListGrid* DeviceGrid() const { return deviceGrid_.get(); }
    CListGrid* TaskGrid() const { return taskGrid_.get(); }
    CListCtrlEx* PcList() const { return lists_[0]; }
    CListCtrlEx* DeviceList() const { return lists_[1]; }
    CListCtrlEx* TaskList() const { return lists_[2]; }
    CHardware* Device() const { return device_; }
    DBChildren* Projects() const { return projects_; }
    bool IsClosing() const { return closing_; }
    bool IsRunning() const { return running_; }
    bool OwnTransaction() const { return ownTransaction_; }
    bool TransactionWasOpen() const { return transactionWasOpen_; }
    // The device is connected and in a working mode.
    bool Reachable() const;
    std::string Text(int id) const;

protected:
    void StartTimer(int id, uint32_t periodMs);
    void StopTimer(int id);
    void StopTimers();
    void SetControl(int id, const std::string& text, bool enabled, bool shown);
    void SetStatus(const std::string& text);
    bool Connected() const;
    // ---- actions ----
    COLORREF const* EntryText(const CSyncEntry& e) const;
    COLORREF const* EntryBackground(const CSyncEntry& e) const;
    void ColourEntryRow(CListGrid* grid, int row, const CSyncEntry& e);
    void ColourActionRow(CListGrid* grid, int row, int action);
    CListGridRow* AddProjectRow(CListGrid* grid, int entry, const std::string& name);
    void DeletePcRowsOf(int entry);
    void AssignProjectAction(CListGrid* grid, CListGridRow* row, int entry, int action);
    void AssignMeasurementAction(CListGrid* grid, CListGridRow* row, int entry, int measurement, int action);
    std::string MeasurementLabel(const CSyncMeasurementEntry& m) const;
    // ---- tasks ----
    void StepTask(CSyncTask& task);
    void StepMeasurementImport(CSyncTask& task);
    bool FillRecordFromProject(CSyncTask& task);
    bool FillProjectFromRecord(CSyncTask& task);
    void SendTaskRequest(CSyncTask& task, int32_t command, int32_t index, const std::string* text);
    void RefreshTaskRow(int number, int oldState);
    void EndRun();
    void CommitAndBegin();
    std::string StateText(int state) const { return Text(kStateTexts[static_cast<size_t>(state)]); }

    static constexpr std::array<int, 5> kStateTexts = {1888, 1889, 1890, 1891, 1892};
    static constexpr std::array<int, 9> kTaskStateTexts = {2401, 2402, 2403, 2404, 2405,
                                                           2416, 2417, 2406, 2407};

    vexo::ITimerHost* timers_;
    vexo::IUiDispatcher* dispatcher_;
    ILanguageTexts* texts_;
    DBChildren* projects_ = nullptr;
    CHardware* device_ = nullptr;
    bool running_ = false;
    bool ownTransaction_ = false;
    bool transactionWasOpen_ = false;
    bool closing_ = false;
    int currentTask_ = -1;
    int blinkCounter_ = 0;
    bool blinkOn_ = false;
    std::vector<std::unique_ptr<CSyncEntry>> entries_;
    std::vector<std::unique_ptr<CSyncMeasurementEntry>> measurements_;
    std::vector<std::unique_ptr<CSyncTask>> tasks_;
    std::array<CListCtrlEx, 3> ownLists_;
    std::array<CListCtrlEx*, 3> lists_;
    std::unique_ptr<CListGrid> pcGrid_;
    std::unique_ptr<CListGrid> deviceGrid_;
    std::unique_ptr<CListGrid> taskGrid_;
    std::map<int, SyncControlState> controls_;
    std::function<void()> finished_;
    std::function<void()> controlsChanged_;
};

}  // namespace zem

// The state of one shown project: its row, the two live devices of the
// station built from the project's device references, the compare session
// with its own pair of devices, the finished session that waits to be
// saved, the session whose statistics are shown with the calculations that
// evaluate it, and the selection record of curve indexes, relay and
// measuring state. Only the user-interface thread uses it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zem {

class CCalculations;
class CDataObject;
class CHardware;
class CStatisticSeries;
class DBChildren;
class IDeviceView;

// Value kinds of the plotter and the chart windows.
enum ValueKind : unsigned {
    kValueForce1 = 0,
    kValueHeight1 = 1,
    kValueForce2 = 2,
    kValueForceWay1 = 4,
};

struct SessionSelection {
    int32_t MeasuredCurve = 0;  // 1-based, newest or finished session; 0 none
    int32_t CompareCurve = 0;   // 1-based, compare session; 0 none
    int32_t RelayOn = 0;
    int32_t RelayStateKnown = 0;
    int32_t RelayStep = 0;
    int32_t RelaySettingsChanged = 0;
    int32_t RelayCyclesDone = 0;
    int32_t Measuring = 0;  // teach-in finished; new curves go into the newest session
    int32_t NewSessionCurves = 0;

    void ClearRelay() { RelayOn = RelayStateKnown = RelayStep = RelaySettingsChanged = RelayCyclesDone = 0; }
};

// Reads a curve blob into a buffer of (n / 2) 32-bit words, n the blob's
// size in bytes but at least 600: the blob's bytes first, every other byte
// zero. Returns the number of 32-bit values the blob holds; -1 (buffer
// untouched) for a null row or field.
int ReadBlobBuffer(CDataObject* row, const char* field, std::vector<int32_t>* buffer);

class CSessionContext {
public:
    static constexpr int32_t kDefaultPollPeriodMs = 250;
    static constexpr int kUnsavedAtShutdown = -1000;
    static constexpr int kUnsavedForSave = -2000;

    CSessionContext();
    ~CSessionContext();
    CSessionContext(const CSessionContext&) = delete;
    CSessionContext& operator=(const CSessionContext&) = delete;

    // ---- opening ----
    // Builds the live pair of the project. Null project and devices keep the
    // earlier ones (the rebuild after a setting change): the measuring
    // state, the curve counts and indexes stay, the relay words are cleared.
    void OpenProject(CDataObject* project, DBChildren* devices, IDeviceView* view);
    // A live device 1 without a project, from the first DEVICES row of the kind.
    void OpenDeviceByType(int32_t deviceType, DBChildren* devices, IDeviceView* view);
    // Null unloads the compare devices.
    void LoadCompareSession(CDataObject* session);

    // ---- sessions ----
    CDataObject* GetNewestSession();
    CDataObject* GetPreviousSession();
    CDataObject* GetSelectedSession();
    CDataObject* GetUnsavedSession(int mode, bool keepPending);
    void SelectStatistics(bool keepMarker);
    void RecalculateStatistics(bool quick);
    // The last statistic window has closed: when the trends were wanted,
    // the flag is cleared and the trends of the selected statistics go.
    void EndStatisticTrends();
    // The newest session as BeginSession made or reused it; it counts as
    // begun in this run.
    void SetNewestSession(CDataObject* session, bool begunHere);
    // A session this context began and of whose curves nothing was saved.
    bool IsOwnUnsavedSession(CDataObject* session) const;

    // ---- values for the plotter and the chart windows ----
    CHardware* GetHardware(unsigned kind);
    CHardware* GetFirstDevice() const { return live1_.get(); }
    CHardware* GetSecondDevice() const { return live2_.get(); }
    CHardware* GetCompareDevice(int slot) const {
        return slot == 1 ? compare1_.get() : slot == 2 ? compare2_.get() : nullptr;
    }
    CCalculations* GetCalculations(unsigned kind);
    CStatisticSeries* GetSeries(int kind);
    // The panel title of the kind; empty without that device.
    std::string GetValueCaption(int kind, const std::string& text = std::string());
    bool GetCorrelation(double* percent);

    // ---- state questions ----
    bool IsMeasuring() const;
    bool IsAnyDeviceActive() const;
    bool IsTeachInDone() const;
    bool AnyDeviceReady() const;

    // ---- device commands ----
    void CheckDevicesAlive();
    void SwitchOffDevices();
    void SetFirstDeviceEnabled(bool newSession);
    void StartNewSession(bool forceNew);
    void StepRelay();
    void StartRelay();
    void StopRelay();

    // ---- fields ----
    SessionSelection& Selection() { return *selection_; }
    const SessionSelection& Selection() const { return *selection_; }
    CDataObject* Project() const { return project_; }
    DBChildren* Devices() const { return devices_; }
    IDeviceView* View() const { return view_; }
    CDataObject* CompareSession() const { return compareSession_; }
    CDataObject* FinishedSession() const { return finishedSession_; }
    void SetFinishedSession(CDataObject* session) { finishedSession_ = session; }
    CDataObject* StatisticsSession() const { return statisticsSession_; }
    CCalculations* ActiveCalculations(int slot) const {
        return slot == 1 ? active1_ : slot == 2 ? active2_ : nullptr;
    }

    bool StatisticsChosen = false;
    // A statistic window needs the trends (set when the first one attaches).
    bool TrendsWanted = false;
    bool TempCompensation = false;
    bool AreaMode = false;
    int32_t SavedCurveCount = 0;
    int32_t FinishedCurveCount = 0;
    int32_t SavePending = 0;
    bool PortSearch = false;
    int32_t ReadyReported = 0;
    int32_t PollPeriodMs = kDefaultPollPeriodMs;

private:
    // Live devices go: the pointers that may name their calculations go with them.
    void DropLiveDevices();
    std::unique_ptr<CHardware> MakeDevice(CDataObject* row, const char* field, int32_t slot,
                                          IDeviceView* view);
    std::unique_ptr<CHardware> MakeDevice(int32_t id, int32_t slot, IDeviceView* view);
    CHardware* CommandDevice() const;
    void ShowMotorBarFor();

    CDataObject* statisticsSession_ = nullptr;
    std::unique_ptr<CCalculations> statistics1_;
    std::unique_ptr<CCalculations> statistics2_;
    std::unique_ptr<CHardware> live1_;
    std::unique_ptr<CHardware> live2_;
    std::unique_ptr<CHardware> compare1_;
    std::unique_ptr<CHardware> compare2_;
    std::unique_ptr<SessionSelection> selection_;
    CDataObject* project_ = nullptr;
    CDataObject* compareSession_ = nullptr;
    CDataObject* finishedSession_ = nullptr;
    DBChildren* devices_ = nullptr;
    CDataObject* newestSession_ = nullptr;
    CCalculations* active1_ = nullptr;
    CCalculations* active2_ = nullptr;
    IDeviceView* view_ = nullptr;
    // Set when the active calculations may name freed objects: the getters select again.
    bool statisticsStale_ = true;
    // Keys of the sessions that BeginSession made or reused in this run.
    std::vector<int32_t> begun_;
};

}  // namespace zem

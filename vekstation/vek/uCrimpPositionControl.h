// The function page "Crimp Position": the press's nominal crimp position set
// with a vertical track bar in steps of 10 µm (optionally teaching a new QMV
// reference after each change), the actual crimp position with its
// difference, the peak force, RSO and three drive values after every crimp,
// cycle series, and one log row per counted cycle.
//
// Threads: the ready hook reads on the controller thread and posts what it
// read to the main thread, where the edits are filled and the repeat control
// is told of the READY (so its cycle handler logs on the main thread). The
// track bar, the buttons, Show and the error hook run on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vekstation/vek/Workbook.h"
#include "vekstation/vek/uFraRepeatControl.h"
#include "vekstation/vek/uFraVekBase.h"

namespace vexo {
class ITimerHost;
class IUiDispatcher;
}  // namespace vexo

namespace vek {

// The values of one READY.
struct TDataTableEntry {
    int32_t FP = 0;
    int32_t CrimpPos = 0;  // increments
    int32_t RSO = 0;
    int32_t I2tMot = 0;
    int32_t THs = 0;
    int32_t Ukz = 0;  // raw DSP value
};

// The log table on the first sheet of a workbook: headings in row 1, one
// row per entry below.
class TDataTable {
public:
    // The book (not owned) outlives the table; it is cleared at once.
    explicit TDataTable(TWorkbook& book);
    // The workbook as new, the six headings, the next row 2.
    void Clear();
    void AddEntry(const TDataTableEntry& entry);
    int NextRow() const { return row_; }

private:
    TWorkbook& book_;
    int row_ = 2;
};

// Nearest integer, halves to the even one.
int32_t RoundHalfEven(double value);

class TfraCrimpPosition : public TFrameVekBase {
public:
    static constexpr int kTrackBarMin = 0, kTrackBarMax = 100, kTrackBarDesign = 20;

    // None of the objects is owned; both outlive the page. The hooks stay
    // registered (nothing removes them), so a controller the page was shown
    // with must be destroyed before the page; posts still pending when the
    // page goes are dropped.
    TfraCrimpPosition(vexo::IUiDispatcher& ui, vexo::ITimerHost& timers);
    ~TfraCrimpPosition() override;

    // Binds the page and registers its ready, start and error hooks; reads
    // the scale and the nominal position, which places the bar without
    // writing anything (a position outside 0 .. 1000 µm is only shown);
    // initialises the repeat control; clears the table.
    void Show(TVekController* controller) override;
    // Stops the series; the page and its repeat control forget the
    // controller and the press.
    void Unbind() override;

    void SetNominalPosition(int32_t um);
    void SetActualPosition(int16_t inc);

    // The user's move of the bar, clamped to its bounds: a new position sets
    // the nominal position, writes it to the press and, with "Qmv-Teach",
    // teaches a new reference.
    void MoveTrackBar(int position);
    int TrackBarPosition() const { return trackBarPosition_; }
    // One step up (towards 1000 µm) or down, unless at the end.
    void SbIncreaseCrimpheightClick();
    void SbDecreaseCrimpheightClick();

    // Hooks.
    void ReadyHook(TVekController* sender);   // controller thread
    void BeforeStart(TVekController*) {}      // controller thread
    void PressError(TVekController* sender);  // main thread

    void LogEntry(TfraRepeatControl& sender) { Table.AddEntry(Entry); }
    // The repeat control's button; a series it starts clears the table.
    void fraRepeatControl1btnControlClick();
    void btClearClick() { Table.Clear(); }

    double Scale = 2.5;  // µm per increment
    int16_t ActualInc = 0;
    int32_t NominalUm = 0;
    bool QmvTeach = true;  // "Qmv-Teach"
    TWorkbook Book;
    TDataTable Table{Book};
    TDataTableEntry Entry;
    TfraRepeatControl RepeatControl;

    // The edits ("0" at first).
    std::string edNominalCrimpPosition_um, edNominalCrimpPosition_Inc;
    std::string edDebugPeakForce, edActualCrimpPosition_um, edActualCrimpPosition_Inc;
    std::string edDifferenceCrimpPosition_inc, ed_i2t_mot, ed_ths, ed_UKZ, edRSO;

    // Runs on the main thread after the edits or the bar changed (the view).
    std::function<void()> OnChanged;

private:
    struct Reading;
    void Apply(const Reading& reading);
    void CrimpPositionTrackBarChange();
    int32_t NominalInc() const { return RoundHalfEven(NominalUm / Scale); }
    TvekFunctionsPress& RequirePress();
    void Changed();

    vexo::IUiDispatcher& ui_;
    int trackBarPosition_ = kTrackBarDesign;
    std::shared_ptr<TfraCrimpPosition*> self_;
};

}  // namespace vek

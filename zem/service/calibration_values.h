// The values of the ZEM7200 calibration dialog: how the stored answer of one
// CAL (command, index) pair becomes control texts, and how the model combo,
// the position and height-step combos and the point and logbook lists are
// filled from the device's data block.
//
// Everything is written through ICalibrationView, which addresses the page
// controls by global id (40000 + 1000 x page + local id). Value displays
// write the control with the local id on the current page; a control that
// the page does not have is not written.
#pragma once

#include <cstdint>
#include <string>

#include "zem/base/text_helpers.h"
#include "zem/service/cal_logbook.h"

namespace zem {

class CCalDeviceData;
class ILanguageTexts;

constexpr int kCalIdBase = 40000;
constexpr int kCalIdStride = 1000;
constexpr int kCalPageCount = 7;

// Global id of a page control.
constexpr int CalControlId(int page, int localId) { return kCalIdBase + kCalIdStride * page + localId; }

// Model numbers that the devices report (command 240), in the order of the
// model combo.
constexpr int kModelNumberZem7200 = 7200;
constexpr int kModelNumberZem7101 = 7101;
constexpr int kModelNumberZem7103 = 7103;
constexpr int kModelCount = 3;
const char* ModelName(int row);  // "ZEM7200", "ZEM7101", "ZEM7103"; "" outside 0..2
int ModelNumberOf(int row);      // 0 outside 0..2
// Row of the model table with that number; 0 when none has it.
int ModelIndexOf(int modelNumber);

// The page controls of the calibration dialog. Texts (statics, edits,
// buttons) go through the ITextControlHost part; GetTextControl gives null
// for an id without a control.
class ICalibrationView : public ITextControlHost {
public:
    // The page shown (0 to 6).
    virtual int CurrentPage() const = 0;
    virtual bool HasControl(int id) const = 0;
    virtual void SetCheck(int id, bool checked) = 0;
    // Combo boxes: -1 when none is selected. An index without an entry (a
    // device word out of range) clears the selection, as a drop-down list does.
    virtual int GetComboSel(int id) const = 0;
    virtual void SetComboSel(int id, int index) = 0;
    virtual void ResetComboContent(int id) = 0;
    virtual void AddComboItem(int id, const std::string& text) = 0;
    // Slider 51 follows the motor: its range is 0 to the upper end of the
    // motor range, its position the motor position.
    virtual void SetSliderRange(int id, int minimum, int maximum) = 0;
    virtual void SetSliderPos(int id, int position) = 0;
    // The report list with that id; null when there is none.
    virtual IListRows* GetList(int id) = 0;
};

// The value display of the calibration dialog over one device's data block.
// The block is read as it is when a display is asked for; without a block
// nothing is written.
class CCalibrationValues {
public:
    CCalibrationValues(ICalibrationView& view, ILanguageTexts& texts) : view_(view), texts_(texts) {}

    void SetData(const CCalDeviceData* data) { data_ = data; }
    const CCalDeviceData* Data() const { return data_; }

    // Shows the stored value of the answered (command, index) pair; commands
    // without a display do nothing.
    void UpdateDisplay(int command, int index);

    // Combo 8: the three models; selected: the reported model (selectReported),
    // else the entry selected before (0 when there was none).
    void FillModelCombo(bool selectReported);
    // Combo 131: "(8KN-Position)" and the ten motor positions with their state.
    void FillPositionCombo(bool reset);
    // Combo 62: the ten height steps with their state; then the zero-point
    // groups of page 2.
    void FillHeightSteps(bool reset);
    // List 86 of page 4: the force table up to its first point not set.
    void FillForcePointList();
    // List 86 of page 5: the test table up to its first point not set.
    void FillTestPointList();
    // List 117 of page 6: the detailed logbook.
    void FillLogbook();

private:
    int Id(int localId) const { return CalControlId(view_.CurrentPage(), localId); }
    void Text(int localId, const std::string& text);
    void Int(int localId, int value);
    void Double(int localId, double value);
    // Selection of a combo on the current page; 0 for a missing combo or none selected.
    int ComboSel(int localId) const;
    // Refills a combo of the current page and selects the entry (0 for a negative one).
    void FillCombo(int localId, int selection, const std::string* items, int count);
    void TestRow(int command, int index);

    ICalibrationView& view_;
    ILanguageTexts& texts_;
    const CCalDeviceData* data_ = nullptr;
};

}  // namespace zem

// The measuring-parameter dialogs: the capability limits, optimum shut height
// and teach-shut-height mode of the shown project (dialog 124), the same
// limits with relay settings and default devices in the standard parameters
// that new projects copy (dialog 110), and the force calibration of device 2
// against device 1 (dialog 105). Each model holds the state of its controls
// by control id; its view shows that state, hands typed texts and choices
// back and calls the handlers. Numbers are exchanged in the "C" locale.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zem/app/control_dialog.h"
#include "zem/base/one_based_array.h"

namespace zem {

class CCalculations;
class CDataObject;
class CHardware;
class CSessionContext;
class DBChildren;

// The nine limit values that the project dialog and the standard parameters
// share, with their controls and their columns.
class CLimitDialog : public CControlDialog {
public:
    enum : int {
        kIdCmkForce = 1146,
        kIdSpecForce = 1264,
        kIdCmkForceExternal = 1145,
        kIdSpecForceExternal = 1263,
        kIdCmkHeight = 1147,
        kIdSpecHeight = 1267,
        kIdHeightOffset = 1268,
        kIdOptimum = 1215,
        kIdTeachShutHeight = 1868,
        kIdWayUnit = 1213,
        kIdCmkForceLabel = 1142,
        kIdCmkForceExternalLabel = 1143,
    };
    static constexpr int kOptimumHeightCount = 13;
    static const double kOptimumHeights[kOptimumHeightCount];  // mm

    using CControlDialog::CControlDialog;

    // Shown values: the force and height tolerance bands as full widths, the optimum height in
    // the way unit, the offset as stored.
    double m_cmkLimitForce = 0.0;
    double m_specLimitForce = 0.0;
    double m_cmkLimitForceExternal = 0.0;
    double m_specLimitForceExternal = 0.0;
    double m_cmkLimitHeight = 0.0;
    double m_specLimitHeight = 0.0;
    double m_heightOffset = 0.0;
    double m_optimumHeight = 0.0;
    int32_t m_teachShutHeight = 0;

protected:
    // The nine values of a project or PARAMETERS row.
    void ReadLimits(CDataObject* row);
    // Into the row in column order (not saved).
    void WriteLimits(CDataObject* row) const;
    // Controls from the members: edits, check box, labels, the optimum list
    // and the way unit caption.
    void ShowLimits();
    // Members from the controls; the force-limit edits only while enabled.
    bool ReadLimitControls();
    // Automatic force limits: both force-limit edits disabled, showing texts.
    void ShowAutoForceLimits(const std::string& device1Text, const std::string& device2Text);
    bool AutoForceLimits() const { return autoForceLimits_; }
    void SetAutoForceLimits(bool on) { autoForceLimits_ = on; }
    static double WayFactor();

private:
    bool autoForceLimits_ = false;
};

// Dialog 124: the limits of the shown project.
class CSetupZEM : public CLimitDialog {
public:
    static constexpr int kTemplateId = 124;
    static constexpr int kQuestionText = 10106;
    static constexpr int kNotifyCaption = 10014;

    CSetupZEM() : CLimitDialog(kTemplateId) {}

    void LoadFromProject(CDataObject* project, CHardware* device1);
    // The calculations whose force bands the automatic limits show (null: none).
    void SetCalculations(CCalculations* device1, CCalculations* device2) {
        calculations_[0] = device1;
        calculations_[1] = device2;
    }

    void OnInitDialog() override;
    bool OnOK() override;
    void OnCancel() override { saved_ = false; }
    bool IsSaved() const { return saved_; }

    // "Based on height limit (6.0%)", or the text alone without a force series.
    static std::string ForceLimitText(CCalculations* calculations);

private:
    CDataObject* project_ = nullptr;
    CHardware* device1_ = nullptr;
    CCalculations* calculations_[2] = {nullptr, nullptr};
    bool saved_ = false;
};

// One entry of a device list: the DEVICES row and its kind.
struct DeviceListEntry {
    int32_t id = 0;
    int32_t deviceType = 0;
};

// Dialog 110: the standard parameters of new projects.
class CStandardParameters : public CLimitDialog {
public:
    static constexpr int kTemplateId = 110;
    enum : int { kIdRelayOffTime = 1165, kIdRelayCycles = 1163, kIdDevice1 = 1770, kIdDevice2 = 1771 };

    CStandardParameters() : CLimitDialog(kTemplateId) {}

    void LoadFromParameters(CDataObject* parameters, DBChildren* devices);

    void OnInitDialog() override;
    bool OnOK() override;
    void OnSelChange(int id) override;
    void OnSelChangeDevice1();
    void OnSelChangeDevice2();
    void FillDeviceLists();

    bool IsSaved() const { return saved_; }
    // Entry i of a list stands for combo entry i - 1.
    const COneBasedArray<DeviceListEntry>& Device1List() const { return device1List_; }
    const COneBasedArray<DeviceListEntry>& Device2List() const { return device2List_; }

    int32_t m_relayOffTime = 0;
    int32_t m_relayCycles = 0;

private:
    // The entry selected in the combo; {0, 0} without a selection.
    DeviceListEntry Selected(int comboId) const;
    void ApplyOkRule();

    CDataObject* parameters_ = nullptr;
    DBChildren* devices_ = nullptr;
    COneBasedArray<DeviceListEntry> device1List_;
    COneBasedArray<DeviceListEntry> device2List_;
    bool saved_ = false;
};

// Dialog 105: the peak force of device 2 matched to device 1.
class CDevicePeakForce : public CControlDialog {
public:
    static constexpr int kTemplateId = 105;
    enum : int { kIdMean1 = 1216, kIdMean2 = 1211, kIdNewPeakForce = 1201, kIdNotice = 1206 };

    CDevicePeakForce() : CControlDialog(kTemplateId) {}

    void LoadFromSession(CSessionContext* context);

    void OnInitDialog() override;
    bool OnOK() override;
    bool IsChanged() const { return changed_; }
    // False when the session gives no mean to derive a factor from.
    bool CanDeriveFactor() const { return count1_ > 0 && count2_ > 0 && m_mean2 != 0.0; }

    // Truncation toward zero to three decimals, taken after the representation
    // error of the product (1.001 stays 1.001).
    static double Truncate3(double value);

    double m_mean1 = 0.0;
    double m_mean2 = 0.0;
    double m_newPeakForce = 0.0;
    double m_oldFactor = 0.0;
    double m_newFactor = 0.0;

private:
    double NewFactor(double newPeakForce) const;

    CSessionContext* context_ = nullptr;
    CDataObject* project_ = nullptr;
    CDataObject* session_ = nullptr;
    DBChildren* curves_ = nullptr;
    CDataObject* device2Row_ = nullptr;
    int count1_ = 0;
    int count2_ = 0;
    bool changed_ = false;
};

// What the parameter commands need of the main view.
class IParameterCommandHost {
public:
    virtual ~IParameterCommandHost() = default;
    // The shown project's context; null while none is shown.
    virtual CSessionContext* ShownContext() = 0;
    // The application's PARAMETERS row and the root row's DEVICES list.
    virtual CDataObject* StandardParametersRow() = 0;
    virtual DBChildren* DeviceList() = 0;
    virtual bool IsExternalDatabase() = 0;
    // The view's recalculation (with its checkpoint, captions and redraw).
    virtual void RecalculateStatistics(bool quick) = 0;
    virtual void CommitCheckpoint() = 0;
    virtual void UpdateDisplay(unsigned flags) = 0;
};

// Command 32126: the shown project's limits, recalculated when stored; the
// standard parameters while no project is shown. The dialog's end code.
int OnParameters(IParameterCommandHost& host);
// Command 32127: the standard parameters, then a checkpoint whatever the answer.
int OnStandardParameters(IParameterCommandHost& host);
// Command 32111, with both live devices: the force calibration; a stored
// factor is applied to device 2, which (for the kinds that teach in) restarts
// a second later; then the redraw CDisplay::kStateChangedFlags. 0 when the command does not run.
int OnPeakForceSetup(IParameterCommandHost& host);

}  // namespace zem

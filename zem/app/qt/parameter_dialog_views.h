// Views of the measuring-parameter dialogs: controls placed by id over the
// model's control state. Typed texts, checks and selections go to the model
// before each handler; what the model set is shown after it.
#pragma once

#include <memory>
#include <vector>

#include "zem/app/parameter_dialogs.h"
#include "zem/ui/qt/lang_dialog.h"

class QWidget;

namespace zem::qt {

// One control of a view, in dialog units.
struct ControlSpec {
    enum Kind { kLabel, kStatic, kEdit, kDigits, kList, kEditList, kCheck, kGroup, kOk, kCancel };
    Kind kind;
    int id;
    const char* text;
    int x, y, width, height;
};

class CParameterDialogView : public CLangDialog {
public:
    CParameterDialogView(CControlDialog& model, const char* caption, int width, int height,
                         const std::vector<ControlSpec>& controls, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;

private:
    void Collect();
    void Show();
    void OnOK();
    void OnCancel();
    void OnSelChange(int id);

    CControlDialog& model_;
    std::vector<ControlSpec> controls_;
    bool showing_ = false;
};

// The views of dialogs 124, 110 and 105 over their models.
std::unique_ptr<QDialog> MakeSetupZEMView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeStandardParametersView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeDevicePeakForceView(CDialogModel& model, QWidget* parent);

}  // namespace zem::qt

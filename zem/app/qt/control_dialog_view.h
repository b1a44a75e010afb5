// The view of a dialog model that keeps its controls by id: controls placed
// from a table in dialog units. Typed texts, checks and selections go to the
// model before each handler; what the model set is shown after it.
#pragma once

#include <map>
#include <vector>

#include "zem/app/control_dialog.h"
#include "zem/ui/qt/lang_dialog.h"

class QWidget;

namespace zem::qt {

// One control of a view, in dialog units.
struct ControlSpec {
    enum Kind {
        kLabel,
        kStatic,
        kEdit,
        kDigits,
        kList,
        kEditList,
        kCheck,
        kGroup,
        kOk,
        kCancel,
        kButton,
        kPicture
    };
    Kind kind;
    int id;
    const char* text;
    int x, y, width, height;
};

// OK and Cancel at the right of a dialog of that width, at the given top.
void AddOkCancel(std::vector<ControlSpec>& controls, int width, int y);

class CControlDialogView : public CLangDialog {
public:
    CControlDialogView(CControlDialog& model, const char* caption, int width, int height,
                       const std::vector<ControlSpec>& controls, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    // Controls to the model, and the model's state to the controls.
    virtual void Collect();
    virtual void Show();
    CControlDialog& Model() { return model_; }
    // The control made for the id; also for an id equal to the dialog's own
    // (static 120 of dialog 120). Null when none.
    QWidget* Item(int id) const;

private:
    void OnOK();
    void OnCancel();
    void OnSelChange(int id);
    void OnClicked(int id);

    CControlDialog& model_;
    std::vector<ControlSpec> controls_;
    std::map<int, QWidget*> items_;
    bool showing_ = false;
};

}  // namespace zem::qt

// The "Print-Layout" dialog (116): a list of the four report layouts and
// "Print all...", run before printing and before the PDF and JPEG exports.
#pragma once

#include "zem/charts/print_style.h"
#include "zem/ui/qt/lang_dialog.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace zem::qt {

class CPrintStyleDialog : public CLangDialog {
public:
    // The layout names come from `captions`, which must outlive the dialog.
    explicit CPrintStyleDialog(const CPlotCaptions& captions, QWidget* parent = nullptr);

    // Before DoModal: the preset layout and whether "Print all..." may be used.
    void SetOptions(uint8_t layout, bool printAllAllowed) { model_.SetOptions(layout, printAllAllowed); }
    // Runs the dialog; the callers read Model() afterwards.
    int DoModal() { return exec(); }
    const CPrintStyle& Model() const { return model_; }

    QComboBox* LayoutList() const { return list_; }
    QCheckBox* PrintAllBox() const { return printAll_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }

    virtual void OnOK();
    virtual void OnCancelButton();
    virtual void OnPrintAll();

    // Enter, Escape and the close box go through the handlers.
    void accept() override { OnOK(); }
    void reject() override { OnCancelButton(); }

protected:
    bool OnInitDialog() override;

private:
    const CPlotCaptions& captions_;
    CPrintStyle model_;
    QLabel* label_;
    QComboBox* list_;
    QCheckBox* printAll_;
    QPushButton* ok_;
    QPushButton* cancel_;
};

}  // namespace zem::qt

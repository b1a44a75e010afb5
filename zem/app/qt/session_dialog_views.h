// The views of the session dialogs over their models: the compare-session
// dialog with its tree and preview, the save-session dialog and the notes.
#pragma once

#include <QDialog>
#include <memory>

#include "zem/app/session_dialogs.h"
#include "zem/charts/plot_canvas.h"
#include "zem/ui/qt/lang_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zem::qt {

class CObjectTreeView;

// Dialog 123. The dialog is the preview's window: its paint shows the
// preview's composed layer at (278, 48).
class CSessionsView final : public CLangDialog, public IPlotWindow {
public:
    CSessionsView(CSessions& model, QWidget* parent = nullptr);
    ~CSessionsView() override;

    void RepaintNow() override;
    vexo::ICanvas* PaintSurface() override { return paintSurface_; }
    void reject() override;

protected:
    bool OnInitDialog() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ShowTexts();
    void OnOK();

    CSessions& model_;
    CObjectTreeView* tree_ = nullptr;
    QLabel* gain_ = nullptr;
    QLabel* force_ = nullptr;
    QLabel* date_ = nullptr;
    QPushButton* delete_ = nullptr;
    vexo::ICanvas* paintSurface_ = nullptr;
    bool modelBusy_ = false;  // the model changes the tree itself
};

// Dialog 122.
class CSaveSessionView final : public CLangDialog {
public:
    CSaveSessionView(CSaveSession& model, QWidget* parent = nullptr);
    void reject() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    void OnOK();

    CSaveSession& model_;
    QLabel* question_ = nullptr;
    QLineEdit* name_ = nullptr;
    QComboBox* operator_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// Dialog 121.
class CSessionNotesView final : public CLangDialog {
public:
    CSessionNotesView(CSESSIONNOTES& model, QWidget* parent = nullptr);

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    void OnOK();
    // Keeps the notes within their block: a longer text is cut on a character boundary.
    void OnNotesChanged();

    CSESSIONNOTES& model_;
    QPlainTextEdit* notes_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLabel* date_ = nullptr;
    QPushButton* ok_ = nullptr;
};

// The factories the dialog host registers.
std::unique_ptr<QDialog> MakeSessionsView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeSaveSessionView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeSessionNotesView(CDialogModel& model, QWidget* parent);

}  // namespace zem::qt

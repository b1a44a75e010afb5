// The views of the export dialogs over their models: the projects tree with
// check boxes and the buttons of dialog 107, and the progress window 108
// that the export shows while it copies.
#pragma once

#include <QDialog>
#include <memory>

#include "zem/app/export_dialog.h"
#include "zem/ui/qt/lang_dialog.h"

class QCheckBox;
class QLabel;
class QProgressBar;

namespace zem::qt {

class CObjectTreeView;

// Dialog 108, modeless. Every refresh paints at once: the copy does not
// return to the event loop while it runs.
class CExportStateView final : public CLangDialog, public CExportState::IWindow {
public:
    CExportStateView(CExportState& model, QWidget* parent = nullptr);
    ~CExportStateView() override;
    void Refresh() override;

protected:
    bool OnInitDialog() override;

private:
    CExportState& model_;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
};

// Dialog 107.
class CExportView final : public CLangDialog, public CExport::IWindow {
public:
    CExportView(CExport& model, QWidget* parent = nullptr);
    ~CExportView() override;

    std::unique_ptr<CExportState::IWindow> CreateProgressWindow(CExportState& state) override;
    void RepaintNow() override { repaint(); }

protected:
    bool OnInitDialog() override;

private:
    CExport& model_;
    CObjectTreeView* tree_ = nullptr;
    QCheckBox* excel_ = nullptr;
};

// The factory the dialog host registers.
std::unique_ptr<QDialog> MakeExportView(CDialogModel& model, QWidget* parent);

}  // namespace zem::qt

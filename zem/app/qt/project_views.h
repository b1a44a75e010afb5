// The views of the project dialogs: the controls of dialogs 118 and 119 over
// their models, and dialog 130 (the device list) over its run model.
#pragma once

#include <QDialog>
#include <memory>

#include "zem/app/project_dialogs.h"
#include "zem/ui/qt/lang_dialog.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zem::qt {

class CObjectTreeView;

class CProjectView final : public CLangDialog {
public:
    CProjectView(CProject& model, QWidget* parent = nullptr);
    void reject() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(bool save) override;

private:
    // The combos' lines (when refill) and selections, and the enabled states.
    void ShowChoices(bool refill);
    void OnPressIdChanged();
    void OnOk();

    CProject& model_;
    QLineEdit* name_;
    QLineEdit* pressId_;
    QLineEdit* description_;
    QComboBox* device1_;
    QComboBox* device2_;
    QPushButton* ok_;
    QPushButton* devices_;
    bool filtering_ = false;
};

class CProjectsView final : public CLangDialog {
public:
    CProjectsView(CProjects& model, QWidget* parent = nullptr);
    void reject() override;
    CObjectTreeView* Tree() const { return tree_; }

protected:
    bool OnInitDialog() override;

private:
    // Runs a model call that rebuilds the tree; the tree's own notifications
    // wait until it is done.
    template <typename F>
    auto Rebuilding(F call);
    void ShowState();
    void End(std::optional<int> code);

    CProjects& model_;
    CObjectTreeView* tree_;
    QLabel* lastChange_;
    QLabel* projectName_;
    QLineEdit* database_;
    QComboBox* sort_;
    QPushButton* new_;
    QPushButton* delete_;
    bool rebuilding_ = false;
};

// The views' factories for the dialog host.
std::unique_ptr<QDialog> MakeProjectView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeProjectsView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeDevicesView(CDialogModel& model, QWidget* parent);
std::unique_ptr<QDialog> MakeDeviceSetupView(CDialogModel& model, QWidget* parent);

}  // namespace zem::qt

/*
 * Shows the project dialogs and two device dialogs over their models; the project views hold the
 * widgets and leave the decisions to the model. A user action calls the model, and the view then
 * copies the model's fields back into the widgets. While a view writes to its widgets itself,
 * signal blockers or a flag keep the resulting notifications from being taken for user input. An
 * end code from the model closes a project dialog, and no code leaves it open. The device views
 * instead pass the model's values to a ready-made dialog, and the setup view writes the outcome
 * back.
 */
#include "zem/app/qt/project_views.h"

#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

#include "platform/qt/control_id.h"
#include "platform/user_prompt.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/dialog_controls.h"
#include "zem/devices/control/device_settings_model.h"
#include "zem/devices/control/qt/device_dialog.h"
#include "zem/devices/control/qt/devices_dialog.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {

namespace {

// The parent owns the new widget and deletes it, so the views keep plain pointers and free
// nothing.
template <typename W>
W* Control(QWidget* parent, int id, QRect units) {
    return PlaceControl(new W(parent), id, units);
}

QLabel* Label(QWidget* parent, int id, const char* text, QRect units) {
    auto* label = Control<QLabel>(parent, id, units);
    label->setText(text);
    return label;
}

QLineEdit* Edit(QWidget* parent, int id, int limit, QRect units) {
    auto* edit = Control<QLineEdit>(parent, id, units);
    edit->setMaxLength(limit);  // characters
    return edit;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

void Fill(QComboBox* combo, const std::vector<std::string>& lines) {
    combo->clear();
    for (const std::string& line : lines) combo->addItem(Q(line));
}

}  // namespace

// ---- dialog 118 ----

CProjectView::CProjectView(CProject& model, QWidget* parent)
    : CLangDialog(CProject::kTemplateId, parent), model_(model) {
    using M = CProject;
    setWindowTitle("Project");
    setFixedSize(DialogUnits(0, 0, 262, 102).size());
    UseDialogFont(this);
    Label(this, M::kIdNameLabel, "Name:", DialogUnits(7, 9, 60, 8));
    name_ = Edit(this, M::kIdName, M::kNameLimit, DialogUnits(70, 7, 124, 12));
    Label(this, M::kIdPressIdLabel, "Press ID:", DialogUnits(7, 27, 60, 8));
    pressId_ = Edit(this, M::kIdPressId, M::kPressIdLimit, DialogUnits(70, 25, 124, 12));
    Label(this, M::kIdDescriptionLabel, "Description:", DialogUnits(7, 45, 60, 8));
    description_ = Edit(this, M::kIdDescription, M::kDescriptionLimit, DialogUnits(70, 43, 124, 12));
    Label(this, M::kIdDevice1Label, "ZEM Device:", DialogUnits(7, 63, 60, 8));
    device1_ = Control<QComboBox>(this, M::kIdDevice1, DialogUnits(70, 61, 124, 12));
    Label(this, M::kIdDevice2Label, "external Device:", DialogUnits(7, 81, 60, 8));
    device2_ = Control<QComboBox>(this, M::kIdDevice2, DialogUnits(70, 79, 124, 12));
    ok_ = DialogButton(this, M::kIdOk, "Ok", DialogUnits(205, 7, 50, 14));
    ok_->setDefault(true);
    auto* cancel = DialogButton(this, M::kIdCancel, "Cancel", DialogUnits(205, 25, 50, 14));
    devices_ = DialogButton(this, M::kIdDevices, "Devices", DialogUnits(205, 79, 50, 14));

    connect(ok_, &QPushButton::clicked, this, [this] { OnOk(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    // The device list may differ after the model's call, so the combo lines are filled anew and
    // not just the selections.
    connect(devices_, &QPushButton::clicked, this, [this] {
        model_.OnDevices();
        ShowChoices(true);
    });
    // Qt emits activated only for a choice by the user, not for setCurrentIndex, so ShowChoices
    // can set the selection without calling the model again.
    connect(device1_, &QComboBox::activated, this, [this](int line) {
        model_.OnDevice1Changed(line);
        // Both selections and the Ok state are read back, so the dialog shows what the model made
        // of the choice, even where it differs from the line picked.
        ShowChoices(false);
    });
    connect(device2_, &QComboBox::activated, this, [this](int line) {
        model_.OnDevice2Changed(line);
        ShowChoices(false);
    });
    // Unlike activated, textChanged also comes from setText; filtering_ tells the two cases apart.
    connect(pressId_, &QLineEdit::textChanged, this, [this] { OnPressIdChanged(); });
}

bool CProjectView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    const bool editable = !model_.IsExternalDatabase();
    // Read-only rather than disabled: the texts of an external database can still be selected and
    // copied.
    for (QLineEdit* edit : {name_, pressId_, description_}) edit->setReadOnly(!editable);
    // ShowChoices only copies fields, so the model has to set them up first.
    model_.OnInitDialog();
    ShowChoices(true);
    return true;
}

void CProjectView::DoDataExchange(bool save) {
    if (save) {
        model_.m_name = name_->text().toStdString();
        model_.m_pressId = pressId_->text().toStdString();
        model_.m_description = description_->text().toStdString();
        return;
    }
    // setText on the press ID emits textChanged at once. Without the flag OnPressIdChanged would
    // save the widgets in the middle of this exchange, and the old text still in description_
    // would overwrite m_description before it is shown. The previous value is put back instead of
    // false, so a nested exchange does not lift the outer one's guard.
    const bool wasFiltering = filtering_;
    filtering_ = true;
    name_->setText(Q(model_.m_name));
    pressId_->setText(Q(model_.m_pressId));
    description_->setText(Q(model_.m_description));
    filtering_ = wasFiltering;
}

void CProjectView::ShowChoices(bool refill) {
    // Both blockers last until the function returns and so cover the filling as well as the
    // selections below.
    const QSignalBlocker block1(device1_), block2(device2_);
    if (refill) {
        Fill(device1_, model_.m_device1Lines);
        Fill(device2_, model_.m_device2Lines);
    }
    device1_->setCurrentIndex(model_.m_device1Selection);
    device2_->setCurrentIndex(model_.m_device2Selection);
    ok_->setEnabled(model_.m_okEnabled);
    device1_->setEnabled(model_.m_combosEnabled);
    device2_->setEnabled(model_.m_combosEnabled);
}

// The model works on its own fields, so the texts are saved first. Only when it answers true are
// its fields written back to the edits; otherwise the widgets and the cursor stay as the user left
// them.
void CProjectView::OnPressIdChanged() {
    if (filtering_) return;
    UpdateData(true);
    if (!model_.OnPressIdChanged()) return;
    UpdateData(false);
    pressId_->setFocus();
    pressId_->selectAll();
    // Setting the cursor position drops the selection made just before, so the cursor ends up
    // behind the last character and typing goes on there.
    pressId_->setCursorPosition(pressId_->text().size());
}

// The texts must be in the model before it decides. Without a code the dialog stays open with its
// input kept.
void CProjectView::OnOk() {
    UpdateData(true);
    // IDOK and IDCANCEL become Qt's own results, which CQtDialogHost turns back again; other codes
    // pass both ways unchanged.
    if (const std::optional<int> code = model_.OnOK())
        done(*code == vexo::IDOK ? QDialog::Accepted : *code == vexo::IDCANCEL ? QDialog::Rejected : *code);
}

// Escape and closing the window also come through here in Qt, so the model hears of these cancels
// too. An end through done() does not, so an IDCANCEL code from the model's OnOK causes no extra
// OnCancel.
void CProjectView::reject() {
    model_.OnCancel();
    QDialog::reject();
}

// ---- dialog 119 ----

template <typename F>
auto CProjectsView::Rebuilding(F call) {
    // The old value is kept so that calls can nest: an inner call puts back true, and the tree's
    // notifications stay ignored until the outermost call ends.
    const bool was = rebuilding_;
    rebuilding_ = true;
    // The destructor runs after call() has produced its result, which lets one return statement
    // serve void calls and calls with a value. It also resets the flag if the call throws.
    struct Restore {
        CProjectsView* view;
        bool was;
        ~Restore() {
            view->rebuilding_ = was;
            view->ShowState();
        }
    } restore{this, was};
    return call();
}

CProjectsView::CProjectsView(CProjects& model, QWidget* parent)
    : CLangDialog(CProjects::kTemplateId, parent), model_(model) {
    using M = CProjects;
    setWindowTitle("Create new or open an existing Project:");
    setFixedSize(DialogUnits(0, 0, 328, 214).size());
    UseDialogFont(this);
    auto* group = Control<QGroupBox>(this, M::kIdGroup, DialogUnits(7, 7, 222, 180));
    group->setTitle("Projects:");
    tree_ = Control<CObjectTreeView>(this, M::kIdTree, DialogUnits(13, 19, 210, 162));
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setDragEnabled(false);
    auto* ok = DialogButton(this, M::kIdOk, "Ok", DialogUnits(239, 7, 82, 14));
    ok->setDefault(true);
    new_ = DialogButton(this, M::kIdNew, "New", DialogUnits(239, 25, 82, 14));
    delete_ = DialogButton(this, M::kIdDelete, "Delete", DialogUnits(239, 43, 82, 14));
    auto* cancel = DialogButton(this, M::kIdCancel, "Cancel", DialogUnits(239, 61, 82, 14));
    auto* import = DialogButton(this, M::kIdImport, "Import from Device", DialogUnits(239, 85, 82, 14));
    Label(this, M::kIdLastChangeLabel, "last change:", DialogUnits(239, 108, 82, 8));
    lastChange_ = Label(this, M::kIdLastChange, "", DialogUnits(239, 118, 82, 8));
    projectName_ = Label(this, M::kIdProjectName, "", DialogUnits(239, 130, 82, 8));
    Label(this, M::kIdSortLabel, "Sort by:", DialogUnits(239, 150, 82, 8));
    sort_ = Control<QComboBox>(this, M::kIdSort, DialogUnits(239, 160, 82, 12));
    Label(this, M::kIdDatabaseLabel, "Data base:", DialogUnits(7, 195, 40, 8));
    database_ = Control<QLineEdit>(this, M::kIdDatabase, DialogUnits(50, 193, 271, 12));
    database_->setReadOnly(true);

    connect(ok, &QPushButton::clicked, this, [this] { End(model_.OnOK()); });
    // Rebuilding has lifted its guard and shown the new state before End sees the code, so the
    // dialog is up to date whether it closes or stays open.
    connect(new_, &QPushButton::clicked, this,
            [this] { End(Rebuilding([this] { return model_.OnNew(); })); });
    connect(delete_, &QPushButton::clicked, this, [this] { Rebuilding([this] { model_.OnDelete(); }); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(import, &QPushButton::clicked, this, [this] { End(model_.OnImport()); });
    connect(sort_, &QComboBox::activated, this,
            [this](int line) { Rebuilding([this, line] { model_.OnSortChanged(line); }); });
    // Adding and removing items moves the current item too. Those changes are skipped during a
    // rebuild, and ShowState runs once at its end instead.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this] {
        if (rebuilding_) return;
        model_.OnSelectionChanged();
        ShowState();
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this] { End(model_.OnOK()); });
}

bool CProjectsView::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // The model gets the tree before its OnInitDialog, which runs as a rebuild of that tree.
    model_.AttachTree(&tree_->Tree());
    Rebuilding([this] { model_.OnInitDialog(); });
    {
        // The braces end the blocker's life here, so that the sort box reports changes again once
        // it has its lines and selection.
        const QSignalBlocker block(sort_);
        Fill(sort_, model_.m_sortLines);
        sort_->setCurrentIndex(model_.m_sortSelection);
    }
    database_->setText(Q(model_.m_databaseName));
    return true;
}

void CProjectsView::ShowState() {
    lastChange_->setText(Q(model_.m_lastChange));
    projectName_->setText(Q(model_.m_projectName));
    new_->setEnabled(model_.m_newEnabled);
    delete_->setEnabled(model_.m_deleteEnabled);
}

// Shared by Ok, New, Import and the double click; an empty code means that the model wants the
// dialog to stay.
void CProjectsView::End(std::optional<int> code) {
    if (!code) return;
    done(*code == vexo::IDOK ? QDialog::Accepted : *code == vexo::IDCANCEL ? QDialog::Rejected : *code);
}

void CProjectsView::reject() {
    model_.OnCancel();
    QDialog::reject();
}

// ---- factories ----

std::unique_ptr<QDialog> MakeProjectView(CDialogModel& model, QWidget* parent) {
    // A model of another class gives a null view, which CQtDialogHost answers with IDCANCEL. The
    // other factories here work the same way.
    auto* project = dynamic_cast<CProject*>(&model);
    return project ? std::make_unique<CProjectView>(*project, parent) : nullptr;
}

std::unique_ptr<QDialog> MakeProjectsView(CDialogModel& model, QWidget* parent) {
    auto* projects = dynamic_cast<CProjects*>(&model);
    return projects ? std::make_unique<CProjectsView>(*projects, parent) : nullptr;
}

namespace {

// The device list over the program's COM-port list.
class CDevicesView final : public CDevicesDialog {
public:
    CDevicesView(CDevicesDialogModel& model, QWidget* parent) : CDevicesDialog(parent) {
        SetDevicesNode(model.m_devices);
        SetExternalDatabase(model.m_externalDatabase);
        ProgramObjects* objects = CurrentProgramObjects();
        // Each link is tested because the program objects may not exist. SetPorts is then not
        // called and the dialog keeps its initial state.
        if (objects && objects->app && objects->app->comPorts) {
            ports_ = std::make_unique<ComPortListPorts>(*objects->app->comPorts);
            SetPorts(ports_.get());
        }
    }

private:
    // The dialog is handed a plain pointer, so the view owns the adapter. As a member of the
    // derived class it is destroyed before the base class, whose destructor must not use the
    // ports.
    std::unique_ptr<ComPortListPorts> ports_;
};

}  // namespace

std::unique_ptr<QDialog> MakeDevicesView(CDialogModel& model, QWidget* parent) {
    auto* devices = dynamic_cast<CDevicesDialogModel*>(&model);
    return devices ? std::make_unique<CDevicesView>(*devices, parent) : nullptr;
}

namespace {

// The settings of one device; the outcome goes back into the model.
class CDeviceSetupView final : public CDeviceDialog {
public:
    CDeviceSetupView(CDeviceSetupModel& model, QWidget* parent) : CDeviceDialog(parent), model_(model) {
        SetDevice(model.m_row, model.m_devices, false, model.m_slot, false);
        SetExternalDatabase(model.m_externalDatabase);
        SetStationDevice1Kind(model.m_device1Kind);
        IPresentPorts* ports = model.m_ports;
        ProgramObjects* objects = CurrentProgramObjects();
        // Ports given by the model take precedence. The program's port list is only the fallback,
        // and with neither the dialog gets null.
        if (!ports && objects && objects->app && objects->app->comPorts) {
            ports_ = std::make_unique<ComPortListPorts>(*objects->app->comPorts);
            ports = ports_.get();
        }
        SetPorts(ports);
        // Publishing once at the start gives the model's result fields the dialog's initial state,
        // so they are not left from an earlier run if neither button handler is reached.
        Publish();
    }
    void OnOK() override {
        // The base class handles the button first, because Publish reads the state that this
        // leaves behind.
        CDeviceDialog::OnOK();
        Publish();
    }
    void OnCancelButton() override {
        CDeviceDialog::OnCancelButton();
        Publish();
    }

private:
    void Publish() {
        model_.m_accepted = IsAccepted();
        model_.m_connectionChanged = IsConnectionChanged();
        model_.m_chosen = GetRow();
    }

    CDeviceSetupModel& model_;
    std::unique_ptr<ComPortListPorts> ports_;
};

}  // namespace

std::unique_ptr<QDialog> MakeDeviceSetupView(CDialogModel& model, QWidget* parent) {
    auto* setup = dynamic_cast<CDeviceSetupModel*>(&model);
    return setup ? std::make_unique<CDeviceSetupView>(*setup, parent) : nullptr;
}

}  // namespace zem::qt

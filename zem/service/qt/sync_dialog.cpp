/*
 * Builds the widgets of the synchronisation dialog and hands clicks, selection changes, focus
 * changes and close requests to a CSyncModel, which makes the decisions. The way back is a single
 * handler: when the model reports a changed control state, ApplyControls copies the states of all
 * registered controls to their widgets. Widgets are registered by control id in one map, and the
 * same ids name the states in the model. The lists are bound before OnInitDialog starts the model,
 * because the model fills them from then on.
 */
#include "zem/service/qt/sync_dialog.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <tuple>

#include "platform/qt/control_id.h"
#include "zem/ui/qt/list_ctrl_ex_view.h"

namespace zem::qt {

SyncRowDelegate::SyncRowDelegate(CListCtrlExView* view) : QStyledItemDelegate(view), view_(view) {}

// The row data is read at paint time, so a row whose data changed takes its new style at the next
// repaint. A row without data keeps the base style.
void SyncRowDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const ItemData* data = view_->List().GetRowData(index.row());
    if (data && data->emphasis) option->font.setItalic(true);
}

CSync::CSync(DBChildren* projects, CHardware* device, vexo::IUiDispatcher* dispatcher, QWidget* parent)
    : CLangDialog(CSyncModel::kDialogId, parent), model_(std::make_unique<CSyncModel>(&timers_, dispatcher)) {
    setWindowTitle("Sync Device ");
    setModal(false);
    resize(DialogUnits(0, 0, 619, 283).size());
    auto* group = new QGroupBox(this);
    group->setGeometry(DialogUnits(7, 4, 604, 251));
    // A widget placed through this enters controls_, and from then on the model decides whether it
    // is enabled and visible. The group box is not placed this way and stays as it is.
    const auto place = [this](QWidget* w, int id, int x, int y, int width, int height) {
        vexo::qt::SetControlId(w, id);
        w->setGeometry(DialogUnits(x, y, width, height));
        controls_[id] = w;
    };
    const auto button = [&](int id, const char* text, int x, int y, auto handler) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        place(b, id, x, y, 79, 14);
        connect(b, &QPushButton::clicked, this, handler);
        return b;
    };
    button(CSyncModel::kExecute, "Sync", 442, 262, [this] { model_->OnExecute(); })->setDefault(true);
    button(CSyncModel::kClose, "Close", 526, 262, [this] { model_->OnCloseButton(); });
    button(CSyncModel::kCopyToDevice, "=>", 228, 234, [this] { model_->OnCopyToDevice(); });
    button(CSyncModel::kCopyToPc, "<=", 311, 234, [this] { model_->OnCopyToPc(); });
    button(CSyncModel::kDeleteOnDevice, "Delete =>", 418, 234, [this] { model_->OnDeleteOnDevice(); });
    button(CSyncModel::kSelectAllDevice, "Select All =>", 526, 234, [this] {
        model_->OnSelectAll(true);
        // Moving the focus reaches eventFilter, which clears the selection of the other list, so
        // the selection stays on one side.
        ListView(CSyncModel::kDeviceList)->setFocus();
    });
    button(CSyncModel::kSelectAllPc, "<= Select All", 13, 234, [this] {
        model_->OnSelectAll(false);
        ListView(CSyncModel::kPcList)->setFocus();
    });
    button(CSyncModel::kReset, "Reset", 269, 12, [this] { model_->OnResetAction(); });
    auto* title = new QLabel("Select Projects/Sessions to sync:", this);
    place(title, CSyncModel::kTitle, 15, 12, 220, 14);
    auto* status = new QLabel(this);
    status->setAlignment(Qt::AlignCenter);
    place(status, CSyncModel::kStatus, 361, 12, 244, 14);

    CListCtrlEx* lists[3] = {};
    int k = 0;
    // The task list covers both project lists, from 13 to 604 units across; the model shows either
    // it or the two of them.
    for (auto [id, x, width] :
         {std::tuple{CSyncModel::kPcList, 13, 294}, std::tuple{CSyncModel::kDeviceList, 311, 294},
          std::tuple{CSyncModel::kTaskList, 13, 591}}) {
        auto* view = new CListCtrlExView(this);
        place(view, id, x, 30, width, 197);
        view->setItemDelegate(new SyncRowDelegate(view));
        view->verticalHeader()->hide();
        lists[k++] = &view->List();
        const bool device = id == CSyncModel::kDeviceList;
        if (id != CSyncModel::kTaskList) {
            connect(view, &CListCtrlExView::cellClicked, this, [this] { model_->OnListInput(); });
            view->installEventFilter(this);
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { model_->OnListInput(); });
            // The property exists only on the two project lists, and its value tells eventFilter
            // which side took the focus.
            view->setProperty("syncDeviceList", device);
        }
    }
    model_->BindLists(lists[0], lists[1], lists[2]);
    // Set after all widgets exist, since ApplyControls walks over the whole map.
    model_->SetControlsHandler([this] { ApplyControls(); });
    model_->SetSource(projects, device);
}

CSync::~CSync() {
    model_.reset();  // its timers stop before the host goes
}

// The cast is unchecked, so only the ids of the three lists may be passed; an unregistered id
// gives null.
CListCtrlExView* CSync::ListView(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : static_cast<CListCtrlExView*>(it->second);
}

bool CSync::OnInitDialog() {
    CLangDialog::OnInitDialog();
    // Without a caption in the language texts the title from the constructor stays.
    if (const std::string caption = model_->Text(CSyncModel::kDialogId); !caption.empty())
        setWindowTitle(QString::fromStdString(caption));
    model_->OnInitDialog();
    // The model writes its language texts without calling the handler, so the widgets are brought
    // up to date here in any case.
    ApplyControls();
    return true;
}

void CSync::closeEvent(QCloseEvent* event) {
    // The close sequence runs on timers that belong to this dialog, so the window has to stay
    // until the model has finished.
    event->ignore();
    model_->OnClose();
}

void CSync::reject() { model_->OnClose(); }

bool CSync::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && watched->property("syncDeviceList").isValid())
        model_->OnListFocus(watched->property("syncDeviceList").toBool());
    return CLangDialog::eventFilter(watched, event);
}

void CSync::ApplyControls() {
    for (auto [id, widget] : controls_) {
        const SyncControlState& c = model_->Control(id);
        // An empty text leaves the button with the caption it was built with.
        if (auto* b = qobject_cast<QPushButton*>(widget); b && !c.text.empty())
            b->setText(QString::fromStdString(c.text));
        // Here an empty text is applied too: the status blinks by changing between a text and
        // nothing.
        if (id == CSyncModel::kStatus)
            if (auto* l = qobject_cast<QLabel*>(widget)) l->setText(QString::fromStdString(c.text));
        widget->setEnabled(c.enabled);
        widget->setVisible(c.shown);
    }
}

}  // namespace zem::qt

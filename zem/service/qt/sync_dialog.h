// The device synchronisation dialog (588) over its model: the PC's and the
// device's project lists side by side, the task list over both while a run
// shows it, the action buttons, Execute and Close, and the status text. The
// rows are painted in the colours of their grid rows, highlighted rows in
// italics. Modeless; closing it only starts the model's close sequence.
#pragma once

#include <QStyledItemDelegate>
#include <map>
#include <memory>

#include "platform/qt/timer_host.h"
#include "zem/service/sync_model.h"
#include "zem/ui/qt/lang_dialog.h"

class QCloseEvent;

namespace zem::qt {

class CListCtrlExView;

// Paints a list's rows from their row data: highlighted rows in italics.
class SyncRowDelegate final : public QStyledItemDelegate {
public:
    SyncRowDelegate(CListCtrlExView* view);

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    CListCtrlExView* view_;
};

class CSync final : public CLangDialog {
public:
    // projects and device are not owned; the dispatcher carries the end of
    // the close sequence (the finished handler) out of the timer call.
    CSync(DBChildren* projects, CHardware* device, vexo::IUiDispatcher* dispatcher,
          QWidget* parent = nullptr);
    ~CSync() override;

    CSyncModel& Model() { return *model_; }
    CListCtrlExView* ListView(int id) const;

protected:
    bool OnInitDialog() override;
    void closeEvent(QCloseEvent* event) override;
    // A project list that takes the focus clears the other's selection.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    void ApplyControls();

    vexo::qt::QtTimerHost timers_;
    std::unique_ptr<CSyncModel> model_;
    std::map<int, QWidget*> controls_;
};

}  // namespace zem::qt

/*
 * Shows the lines of a trace in a memo with buttons to clear, refresh and close. The text is a
 * snapshot taken when the window is shown, on Refresh and after Clear; lines added in between do
 * not appear by themselves. A trace has to be set before the window is shown.
 */
#include "vekstation/TraceView.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "vekstation/vek/uTrace.h"

namespace vek {

TfrmTraceView::TfrmTraceView(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle("Trace");
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setMinimumSize(200, 100);

    btnClear = new QPushButton("Clear", this);
    btnClear->setObjectName("btnClear");
    btnRefresh = new QPushButton("Refresh", this);
    btnRefresh->setObjectName("btnRefresh");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");

    // The memo follows all four sides; the buttons stay at the bottom left.
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear);
    buttons->addWidget(btnRefresh);
    buttons->addWidget(btnClose);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 12);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);
    resize(680, 490);  // a memo of about 648 x 422 at (16, 16)

    connect(btnClear, &QPushButton::clicked, this, &TfrmTraceView::ClearTrace);
    connect(btnRefresh, &QPushButton::clicked, this, &TfrmTraceView::RefreshView);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmTraceView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The assertion works in debug builds. Elsewhere RefreshView finds no trace and leaves the
    // memo empty.
    Q_ASSERT_X(trace_, "TfrmTraceView", "shown without a trace");
    RefreshView();
}

void TfrmTraceView::RefreshView() {
    Memo1->clear();
    if (!trace_) return;
    QStringList lines;
    // The lock spans Count and the reading loop, so the indexes fit the lines. The slower filling
    // of the memo waits until after Unlock.
    trace_->Lock();
    const int n = trace_->Count();
    for (int i = 0; i < n; ++i) lines << QString::fromStdString(trace_->GetLine(i));
    trace_->Unlock();
    Memo1->setPlainText(lines.join('\n'));
}

void TfrmTraceView::ClearTrace() {
    if (trace_) trace_->Clear();
    // Reading the trace again, instead of just emptying the memo, also shows lines that arrived
    // after the clearing.
    RefreshView();
}

}  // namespace vek

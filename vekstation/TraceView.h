// Trace window: shows a snapshot of one trace (the press trace or the
// global trace), taken when shown, on "Refresh" and after "Clear".
#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

namespace vek {

class TTrace;

class TfrmTraceView : public QWidget {
    Q_OBJECT
public:
    explicit TfrmTraceView(QWidget* parent = nullptr);

    // The trace to show (not owned); set before every Show.
    void SetTrace(TTrace* trace) { trace_ = trace; }
    TTrace* Trace() const { return trace_; }
    void RefreshView();
    // Empties the trace itself, for every reader, then refreshes.
    void ClearTrace();

    QPlainTextEdit* Memo1 = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnRefresh = nullptr;
    QPushButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TTrace* trace_ = nullptr;
};

}  // namespace vek

// The panel "QMV Results": the nine results of the last crimp.
#pragma once

#include <QWidget>

class QLineEdit;

namespace vek {

class TQmvResults;

class TfraQmvResultPanel : public QWidget {
    Q_OBJECT
public:
    explicit TfraQmvResultPanel(QWidget* parent = nullptr);
    // Stores the reference (not owned) and shows the nine values ("%d").
    void ShowResults(const TQmvResults& results);
    const TQmvResults* Results() const { return results_; }

    QLineEdit* edFP = nullptr;
    QLineEdit *edQmvRu1 = nullptr, *edQmvRu2 = nullptr, *edQmvRu3 = nullptr, *edQmvRuo = nullptr;
    QLineEdit *edQmvRs1 = nullptr, *edQmvRs2 = nullptr, *edQmvRs3 = nullptr, *edQmvRso = nullptr;

private:
    const TQmvResults* results_ = nullptr;
};

// A read-only value edit of vekStation: cream, blue text, not in the tab
// order, "0" at first.
QLineEdit* NewValueEdit(QWidget* parent, const char* name, QRect geometry);

}  // namespace vek

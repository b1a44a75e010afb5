/*
 * Lays out nine read-only edits in a grid of four columns and fills them from a result record; the
 * helper that makes the edits also serves the cycle series view.
 */
#include "vekstation/QmvResultPanel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "vekstation/vek/uQmvResults.h"

namespace vek {

// The parent owns the returned edit. Read-only alone would still let the edit take the focus, so
// the focus policy shuts out Tab and mouse as well.
QLineEdit* NewValueEdit(QWidget* parent, const char* name, QRect geometry) {
    auto* edit = new QLineEdit("0", parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setStyleSheet("QLineEdit { background: #FFFBF0; color: #0000FF; }");
    edit->setGeometry(geometry);
    return edit;
}

TfraQmvResultPanel::TfraQmvResultPanel(QWidget* parent) : QWidget(parent) {
    setObjectName("fraQmvResultPanel");
    setFixedSize(350, 105);
    auto* box = new QGroupBox("QMV Results", this);
    box->setGeometry(0, 0, 350, 105);
    auto place = [box](const char* name, const char* caption, int column, int row) {
        // Column 3, row 1 gives x = 8 + 3 * 85 = 263 and y = 48. The caption then ends at 263 + 53
        // + 30 = 346, just inside the box of 350.
        const int x = 8 + column * 85, y = 20 + row * 28;
        QLineEdit* edit = NewValueEdit(box, name, QRect(x, y, 50, 21));
        auto* label = new QLabel(caption, box);
        label->setGeometry(x + 53, y + 2, 30, 17);
        return edit;
    };
    edFP = place("edFP", "FP", 3, 0);
    edQmvRu1 = place("edQmvRu1", "RU1", 0, 1);
    edQmvRu2 = place("edQmvRu2", "RU2", 1, 1);
    edQmvRu3 = place("edQmvRu3", "RU3", 2, 1);
    edQmvRuo = place("edQmvRuo", "RUO", 3, 1);
    edQmvRs1 = place("edQmvRs1", "RS1", 0, 2);
    edQmvRs2 = place("edQmvRs2", "RS2", 1, 2);
    edQmvRs3 = place("edQmvRs3", "RS3", 2, 2);
    edQmvRso = place("edQmvRso", "RSO", 3, 2);
}

void TfraQmvResultPanel::ShowResults(const TQmvResults& r) {
    // The pointer is kept for Results(), so the record must live as long as that is used. The
    // texts are a snapshot: a later change to the record needs another call.
    results_ = &r;
    const std::pair<QLineEdit*, int16_t> values[] = {{edFP, r.FP},      {edQmvRu1, r.RU1}, {edQmvRu2, r.RU2},
                                                     {edQmvRu3, r.RU3}, {edQmvRuo, r.RUO}, {edQmvRs1, r.RS1},
                                                     {edQmvRs2, r.RS2}, {edQmvRs3, r.RS3}, {edQmvRso, r.RSO}};
    for (const auto& [edit, value] : values) edit->setText(QString::number(value));
}

}  // namespace vek

// The program's dialog host: shows the Qt view registered for a model's
// template and runs it modally. A template without a view answers IDCANCEL.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

#include "zem/app/dialog_host.h"

namespace zem::qt {

// Builds the view of one dialog over its model (the model outlives the view).
// The view ends with done(IDOK), done(IDCANCEL) or its own end code;
// accept() counts as IDOK and reject() as IDCANCEL.
using DialogViewFactory = std::function<std::unique_ptr<QDialog>(CDialogModel& model, QWidget* parent)>;

// A later registration for the same template replaces the earlier one.
void RegisterDialogView(int templateId, DialogViewFactory factory);
bool HasDialogView(int templateId);

// Registers the views of every shell dialog (dialog_views.cpp).
void RegisterDialogViews();

class CQtDialogHost final : public IDialogHost {
public:
    explicit CQtDialogHost(QWidget* parent = nullptr) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    int DoModal(CDialogModel& dialog) override;

private:
    QPointer<QWidget> parent_;
};

}  // namespace zem::qt

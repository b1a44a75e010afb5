// Modal dialogs of the shell: each is a Qt-free model (its rows, its state,
// its rules) that a dialog host shows and runs to its end. The program's host
// builds the Qt view of the model's template; a template the host has no view
// for answers IDCANCEL, as a dialog the user cancelled.
#pragma once

namespace zem {

class CDialogModel {
public:
    explicit CDialogModel(int templateId) : templateId_(templateId) {}
    virtual ~CDialogModel() = default;
    int TemplateId() const { return templateId_; }

private:
    int templateId_;
};

class IDialogHost {
public:
    virtual ~IDialogHost() = default;
    // Runs the dialog modally; IDOK, IDCANCEL or the dialog's own end code.
    virtual int DoModal(CDialogModel& dialog) = 0;
};

// The program-wide host (not owned); null restores the default, which
// answers IDCANCEL for every dialog.
void SetDialogHost(IDialogHost* host);
IDialogHost& DialogHost();

}  // namespace zem

// The session dialogs: saving the new curves of a session under a name and an
// operator. Each is a Qt-free model run through the dialog host; its view
// moves the controls into the members, calls the handlers and ends the run
// as they say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zem/app/dialog_host.h"

namespace zem {

class CDataObject;
class CZEMApp;

// Dialog 122: the name and the operator of a session holding unsaved curves.
class CSaveSession : public CDialogModel {
public:
    static constexpr int kTemplateId = 122;
    static constexpr int kQuestionId = 1257;
    static constexpr int kNameId = 1254;
    static constexpr int kOperatorId = 1823;
    static constexpr int kNameLimit = 50;
    static constexpr int kStoppedTextId = 10141;

    explicit CSaveSession(CZEMApp& app) : CDialogModel(kTemplateId), app_(app) {}

    // ---- set by the caller before the run ----
    CDataObject* m_session = nullptr;
    int m_savedCurves = 0;  // CURVES rows already saved; raised while saving
    uint8_t m_measurementStopped = 0;

    // ---- read by the caller after the run ----
    // Set until OK has saved: a run that never reached OK (cancelled, or a
    // host without a view) saved nothing.
    uint8_t m_cancelled = 1;

    // ---- the controls' state, filled by OnInitDialog ----
    std::string m_name;              // edit 1254
    std::string m_question;          // static 1257; empty keeps the template text
    std::vector<std::string> m_operatorNames;  // lines of combo 1823, in list order
    int m_operatorSelection = -1;    // line selected, -1 none
    std::string m_operator;          // the combo's text
    bool m_okEnabled = true;

    void OnInitDialog();
    // The view has put edit 1254 into m_name and the combo's text into
    // m_operator. True: the session is saved, end with IDOK. False: the
    // dialog stays (m_name may have been proposed; show it again).
    bool OnOK();
    void OnCancel() { m_cancelled = 1; }

private:
    bool SaveRows();

    CZEMApp& app_;
};

}  // namespace zem

#include "zem/app/session_dialogs.h"

#include "platform/user_prompt.h"
#include "zem/app/program_objects.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/lang_lookup.h"
#include "zem/db/data_record.h"
#include "zem/model/data_object.h"

namespace zem {
namespace {

std::string Text(int id, const char* english) { return LookupLangText(id, english); }

std::string RowText(CDataObject* row, const char* field) {
    return row ? CDataRecord::GetString(row->GetRecord(), field) : std::string();
}

}  // namespace

// ---- CSaveSession ----

void CSaveSession::OnInitDialog() {
    m_name = CDataObject::GetDescriptionText(m_session);
    if (m_measurementStopped)
        m_question = Text(kStoppedTextId,
                          "Measurement stopped. Do you want to save existing data?\n"
                          "By pressing cancel all new curves will be deleted!");
    std::string author = RowText(m_session, "Author");
    if (author.empty()) author = app_.m_lastAuthor;

    m_operatorNames.clear();
    m_operatorSelection = -1;
    m_operator.clear();
    if (DBChildren* operators = app_.m_operators) {
        operators->Load(false, 0, true, false);
        for (int i = 1; i <= operators->GetCount(); ++i) {
            m_operatorNames.push_back(RowText(operators->GetItem(i), "Name"));
            if (m_operatorNames.back() == author) m_operatorSelection = static_cast<int>(m_operatorNames.size()) - 1;
        }
    }
    if (m_operatorSelection >= 0) m_operator = m_operatorNames[m_operatorSelection];
    m_okEnabled = !app_.m_externalDatabase;
}

bool CSaveSession::OnOK() {
    // OK is disabled for an external database; a stray call writes nothing.
    if (app_.m_externalDatabase || !m_session) return false;
    if (m_name.empty()) {
        m_name = CDataObject::GetDescriptionText(m_session);
        return false;
    }
    if (m_operator.empty()) {
        vexo::UserPrompt().MessageBox(Text(10007, "Please enter a name!"), Text(10001, "Error"),
                                      vexo::MB_ICONINFORMATION);
        return false;
    }
    CWaitCursor wait;
    if (!SaveRows()) return false;
    m_cancelled = 0;
    return true;
}

// False when a row could not be written: the dialog stays, so that a failed
// save is neither taken for a saved session nor, by a cancel, for discarded curves.
bool CSaveSession::SaveRows() {
    if (DBChildren* operators = app_.m_operators) {
        bool known = false;
        for (int i = 1; i <= operators->GetCount() && !known; ++i)
            known = RowText(operators->GetItem(i), "Name") == m_operator;
        if (!known) {
            CDataObject* row = operators->AddNew();
            if (!row) return false;
            row->GetRecord()->SetString("Name", m_operator, false);
            if (!row->Save(true, true)) return false;
        }
    }
    CDataRecord* record = m_session->GetRecord();
    record->SetString("Author", m_operator, false);
    app_.m_lastAuthor = m_operator;
    record->SetString("Description", m_name, false);

    if (m_savedCurves < 1) return m_session->Save(true, true);
    DBChildren* curves = m_session->GetChildListByName("CURVES");
    const int count = curves ? curves->GetCount() : 0;
    for (int p = m_savedCurves; p <= count; ++p) {
        CDataObject* curve = curves->GetItem(p);
        if (!curve) break;
        if (!curve->Save(true, true)) return false;
        ++m_savedCurves;
    }
    return m_session->Save(false, true);
}

}  // namespace zem

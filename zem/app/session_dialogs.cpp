/*
 * Holds the logic of three session dialogs: choosing a stored session to compare or delete, saving
 * a measured session with its curves, and editing a session's notes. Each OnInitDialog fills the
 * members the dialog shows, and OnOK reads them back and returns false when the dialog must stay
 * open. The chooser works on rows shared with the session context, so it checks what the context
 * still uses before it frees or deletes one. An external database can be looked at, but saving,
 * deleting and writing notes are refused.
 */
#include "zem/app/session_dialogs.h"

#include <cstdio>

#include "platform/encoding.h"
#include "platform/user_prompt.h"
#include "platform/variant.h"
#include "zem/app/program_objects.h"
#include "zem/app/wait_cursor.h"
#include "zem/base/lang_lookup.h"
#include "zem/base/text_helpers.h"
#include "zem/charts/plotter.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"
#include "zem/model/migration.h"
#include "zem/model/object_tree.h"
#include "zem/model/record_fields.h"

namespace zem {
namespace {

std::string Text(int id, const char* english) { return LookupLangText(id, english); }

std::string RowText(CDataObject* row, const char* field) {
    return row ? CDataRecord::GetString(row->GetRecord(), field) : std::string();
}

// Yields 0 for a missing row or record, an empty value, one that does not convert to a number and
// a read that throws, so the callers can format the result without checks.
double Number(CDataObject* row, const char* field) {
    if (!row || !row->GetRecord()) return 0;
    try {
        vexo::Variant value = row->GetRecord()->GetValue(field);
        if (value.vt == vexo::VT_EMPTY || value.ChangeType(vexo::VT_R8) < 0) return 0;
        return value.dblVal;
    } catch (const std::exception&) {
        return 0;
    }
}

// Device 1's force curve when the row is one, else device 2's.
int CurveKind(CDataObject* curve) {
    // A null curve also gives 2, so a session without curves is treated as one of device 2.
    return curve && RecordInt(curve->GetRecord(), curve_fields::kZEMCurveFlag) != 0 ? 0 : 2;
}

std::string Format(const char* format, double a, int b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string Format(const char* format, int a, int b) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

std::string ForceText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f", value);
    return std::string(text) + "kN";
}

}  // namespace

// ---- CSessions ----

void CSessions::Init(CSessionContext* context, CPlotter* plotter) {
    m_context = context;
    m_plotter = plotter;
    CDataObject* project = context ? context->Project() : nullptr;
    m_sessions = project ? project->GetChildListByName(session_fields::kTable) : nullptr;
    const int count = m_sessions ? m_sessions->GetCount() : 0;
    // Items are numbered from 1, so the item at count is the last one in the list. It is kept as
    // the reference curve's session; NewestSession asks the context instead, and the two need not
    // be the same row.
    m_newest = count > 0 ? m_sessions->GetItem(count) : nullptr;
    m_chosen = nullptr;
}

CDataObject* CSessions::NewestSession() { return m_context ? m_context->GetNewestSession() : nullptr; }

void CSessions::DrawFirstCurve(CDataObject* session, vexo::ICanvas& layer, int mode, CDataObject* reference) {
    DBChildren* curves = session ? session->GetChildListByName(curve_fields::kTable) : nullptr;
    CDataObject* first = curves && curves->GetCount() > 0 ? curves->GetItem(1) : nullptr;
    // A session without curves, or a dialog without a plotter, leaves the layer as it is.
    if (!first || !m_plotter) return;
    m_plotter->DrawCurve(layer, first, 0, 0, kPreviewWidth, kPreviewHeight, nullptr, mode, CurveKind(first),
                         reference, false, false);
}

void CSessions::OnInitDialog() {
    CWaitCursor wait;
    if (m_sessions) m_sessions->Load(true, 0, true, false);
    if (m_tree) {
        m_tree->Init(m_sessions, false, false, false);
        m_tree->Fill();
    }
    m_preview.InitForWindow(m_window, kPreviewWidth, kPreviewHeight, false, false);
    m_preview.paintOffsetX = kPreviewX;
    m_preview.paintOffsetY = kPreviewY;
    // The newest session's first curve goes into the background layer once. Each selection then
    // restores that background and draws its own curve on the composed layer, so the newest curve
    // stays visible for comparison.
    if (m_newest && m_newest->GetChildRowCountByName(curve_fields::kTable) > 0) {
        DrawFirstCurve(m_newest, m_preview.Background(), 2, nullptr);
        m_preview.RestoreBackground();
    }
    CDataObject* compare = m_context ? m_context->CompareSession() : nullptr;
    Select(compare ? compare : NewestSession());
    m_deleteEnabled = !app_.m_externalDatabase;
}

void CSessions::Select(CDataObject* node) {
    if (!m_tree) return;
    // The flag suppresses a selection report that the tree may send during the call. The handler
    // then runs once, explicitly, even if the tree sends none.
    selecting_ = true;
    m_tree->SelectObject(node, 0);
    selecting_ = false;
    OnSelectionChanged();
}

void CSessions::OnSelectionChanged() {
    if (selecting_ || !m_tree) return;
    const TreeItem item = m_tree->GetSelectedItem();
    CDataObject* node = item ? m_tree->GetItemObject(item) : nullptr;
    if (!node) return;
    CWaitCursor wait;
    // The session is looked up from the selected node, and without one the three texts are
    // cleared.
    m_chosen = node->FindByName(session_fields::kTable, DataObjectRow);
    if (m_chosen) {
        DBChildren* curves = m_chosen->GetChildListByName(curve_fields::kTable);
        CDataObject* first = curves && curves->GetCount() > 0 ? curves->GetItem(1) : nullptr;
        // Takes away the curve of the previous selection; without it the curves would pile up on
        // the composed layer.
        m_preview.RestoreBackground();
        // The first curve decides which fields are shown. Gain 10 and rate 100 read "10 / 100" for
        // device 1, while a gain of 2.5 and rate 50 read " 2.50 / 50" for device 2, whose gain
        // keeps its decimals.
        if (CurveKind(first) == 0) {
            m_gainText = Format("%d / %d", static_cast<int>(Number(m_chosen, session_fields::kGain)),
                                static_cast<int>(Number(m_chosen, session_fields::kSampleRate)));
            m_forceText = ForceText(Number(m_chosen, session_fields::kForceStartValue));
        } else {
            m_gainText = Format("%5.2f / %d", Number(m_chosen, session_fields::kGainTORVA),
                                static_cast<int>(Number(m_chosen, session_fields::kSampleRateTORVA)));
            m_forceText = ForceText(Number(m_chosen, session_fields::kForceTORVAStartValue));
        }
        DrawFirstCurve(m_chosen, m_preview.Composed(), 3, m_newest);
        m_dateText = RowText(m_chosen, session_fields::kCreateDate);
    } else {
        m_gainText.clear();
        m_forceText.clear();
        m_dateText.clear();
    }
    m_preview.Present();
}

void CSessions::OnDelete() {
    if (!m_chosen || !m_context || !m_tree || app_.m_externalDatabase) return;
    const std::string notify = Text(10014, "Notify");
    // The context still holds pointers to these rows, and deleting one would leave it with a
    // pointer to freed memory.
    if (m_chosen == m_context->CompareSession() || m_chosen == m_context->FinishedSession() ||
        m_chosen == NewestSession()) {
        vexo::UserPrompt().MessageBox(Text(10000, "Delete not possible, Session loaded!"), notify,
                                      vexo::MB_ICONERROR);
        return;
    }
    if (vexo::UserPrompt().MessageBox(Text(10004, "Do you really want to delete?"), notify,
                                      vexo::MB_ICONERROR | vexo::MB_YESNO) != vexo::IDYES)
        return;
    CWaitCursor wait;
    CDataObject* doomed = m_chosen;
    m_chosen = nullptr;  // freed by the delete
    doomed->Delete(true);
    // The tree is filled anew, since its old items may still refer to the deleted row.
    m_tree->Init(m_sessions, false, false, false);
    m_tree->Fill();
    for (CDataObject* shown : {m_context->FinishedSession(), m_newest}) {
        // A null session gives item 0 and is skipped, as is a session that has no item in the
        // tree.
        if (const TreeItem item = shown ? m_tree->FindObjectItem(shown, 0) : 0) m_tree->DeleteItem(item);
    }
    Select(m_context->CompareSession());
}

bool CSessions::OnOK() {
    if (!m_chosen || !m_context) return false;
    // The finished session counts as on screen only while nothing is being measured.
    const bool onScreen = m_chosen == m_context->FinishedSession() && !m_context->Selection().Measuring;
    if (onScreen || (m_chosen == NewestSession() && !app_.m_externalDatabase)) {
        vexo::UserPrompt().MessageBox(Text(10013, "Load not possible, Session already in memory!"),
                                      Text(10014, "Notify"), vexo::MB_ICONERROR);
        return false;
    }
    CWaitCursor wait;
    // Choosing the present compare session again reloads nothing but still counts as loaded.
    if (m_chosen != m_context->CompareSession()) {
        // The earlier compare row is freed so that it is read again when used.
        // A row that is also the newest or the opened session stays: the
        // context and this dialog still point at it.
        CDataObject* previous = m_context->CompareSession();
        const bool inUse =
            previous == NewestSession() || previous == m_context->FinishedSession() || previous == m_newest;
        // The context lets go of the old session before its child rows are released, so that it
        // does not hold curves while they are freed.
        m_context->LoadCompareSession(nullptr);
        if (previous && !inUse) previous->ReleaseChildList(0);
        m_context->LoadCompareSession(m_chosen);
        m_context->Selection().CompareCurve = 1;
        if (m_sessions) m_sessions->Load(true, 0, true, false);
        m_chosen->Load(true, 0, true, false);
    }
    m_loaded = 1;
    return true;
}

// ---- CSaveSession ----

void CSaveSession::OnInitDialog() {
    m_name = CDataObject::GetDescriptionText(m_session);
    if (m_measurementStopped)
        m_question = Text(kStoppedTextId,
                          "Measurement stopped. Do you want to save existing data?\n"
                          "By pressing cancel all new curves will be deleted!");
    // The session's own author is preferred, then the last one used. The name is preselected only
    // if the operator list contains it; otherwise the operator stays empty and OnOK asks for one.
    std::string author = RowText(m_session, session_fields::kAuthor);
    if (author.empty()) author = app_.m_lastAuthor;

    m_operatorNames.clear();
    m_operatorSelection = -1;
    m_operator.clear();
    if (DBChildren* operators = app_.m_operators) {
        operators->Load(false, 0, true, false);
        for (int i = 1; i <= operators->GetCount(); ++i) {
            m_operatorNames.push_back(RowText(operators->GetItem(i), "Name"));
            if (m_operatorNames.back() == author)
                m_operatorSelection = static_cast<int>(m_operatorNames.size()) - 1;
        }
    }
    if (m_operatorSelection >= 0) m_operator = m_operatorNames[m_operatorSelection];
    m_okEnabled = !app_.m_externalDatabase;
}

bool CSaveSession::OnOK() {
    // OK is disabled for an external database; a stray call writes nothing.
    if (app_.m_externalDatabase || !m_session) return false;
    // An emptied name is replaced by the description of the session, and the dialog stays open so
    // that the user can see and confirm it.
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
    try {
        if (!SaveRows()) return false;
    } catch (const std::exception&) {
        return false;  // a value the row cannot take: nothing counts as saved
    }
    m_cancelled = 0;
    return true;
}

// Saves without asking anything. OnInitDialog leaves the operator empty when the author is not in
// the list, so the author, the last author and then the other sessions are tried in turn. If all
// are empty the rows are saved with an empty author, where OnOK would refuse.
bool CSaveSession::SaveAsProposed() {
    if (app_.m_externalDatabase || !m_session) return false;
    OnInitDialog();
    if (m_operator.empty()) m_operator = RowText(m_session, session_fields::kAuthor);
    if (m_operator.empty()) m_operator = app_.m_lastAuthor;
    if (m_operator.empty() && m_session->GetOwningList()) {
        // The operator of the newest session that has one.
        DBChildren* sessions = m_session->GetOwningList();
        for (int i = sessions->GetCount(); i >= 1 && m_operator.empty(); --i)
            m_operator = RowText(sessions->GetItem(i), session_fields::kAuthor);
    }
    try {
        if (!SaveRows()) return false;
    } catch (const std::exception&) {
        return false;
    }
    m_cancelled = 0;
    return true;
}

// False when a row could not be written: the dialog stays, so that a failed
// save is neither taken for a saved session nor, by a cancel, for discarded curves.
bool CSaveSession::SaveRows() {
    // An empty operator skips the list, so no nameless operator is added. A name not yet in it is
    // stored as a new row before the session is written.
    DBChildren* operators = m_operator.empty() ? nullptr : app_.m_operators;
    if (operators) {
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
    record->SetString(session_fields::kAuthor, m_operator, false);
    app_.m_lastAuthor = m_operator;
    record->SetString(session_fields::kDescription, m_name, false);

    // Below 1 there is no curve position to continue from, and a single Save call on the session
    // does the work.
    if (m_savedCurves < 1) return m_session->Save(true, true);
    DBChildren* curves = m_session->GetChildListByName(curve_fields::kTable);
    const int count = curves ? curves->GetCount() : 0;
    // m_savedCurves is the position, counted from 1, of the next curve to write, and it moves on
    // only after a success. If it starts at 3 and curve 4 fails, it stands at 4, and the next
    // attempt resumes there without writing curve 3 again.
    for (int p = m_savedCurves; p <= count; ++p) {
        // A stored curve not in memory has nothing to write.
        if (!curves->IsItemCreated(p) && curves->GetEntry(p).id >= 1) {
            ++m_savedCurves;
            continue;
        }
        CDataObject* curve = curves->GetItem(p);
        if (!curve) break;
        if (!curve->Save(true, true)) return false;
        ++m_savedCurves;
    }
    return m_session->Save(false, true);
}

// ---- CSESSIONNOTES ----

std::string CSESSIONNOTES::ClipNotes(const std::string& text) {
    return text.substr(0, FitBytes(text, kNotesBytes));
}

// The block always has kNotesBytes bytes, with zeros after the text. A text that fills it has no
// closing zero, so a reader must also stop at the length, as DecodeNotes does.
std::string CSESSIONNOTES::EncodeNotes(const std::string& text) {
    std::string block = ClipNotes(text);
    block.resize(kNotesBytes, '\0');
    return block;
}

std::string CSESSIONNOTES::DecodeNotes(const uint8_t* bytes, size_t count) {
    if (!bytes) return std::string();
    size_t n = 0;
    // Reading ends at the first zero, at the end of the blob or at kNotesBytes, whichever comes
    // first, so a short or an overlong blob does no harm.
    const size_t limit = count < kNotesBytes ? count : kNotesBytes;
    while (n < limit && bytes[n] != 0) ++n;
    return vexo::ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

void CSESSIONNOTES::OnInitDialog() {
    m_notesRow = nullptr;
    if (m_session) {
        // A database opened for viewing gets no new row.
        DBChildren* notes = m_session->GetChildListByName(session_fields::kNotesList);
        m_notesRow = notes && notes->GetCount() > 0 ? notes->GetItem(1) : nullptr;
        // Without an existing row an external database leaves m_notesRow null; the fields then
        // show empty and OnOK returns false.
        if (!m_notesRow && !app_.m_externalDatabase)
            m_notesRow = m_session->GetFirstChild(session_fields::kNotesList, false);
    }
    CDataRecord* record = m_notesRow ? m_notesRow->GetRecord() : nullptr;
    m_author = record ? record->GetString("Author") : std::string();
    m_date = record ? record->GetString("CreateDate") : std::string();
    const DBBlob* blob = record ? record->GetBlob("Notes") : nullptr;
    m_notes = blob ? DecodeNotes(blob->bytes, blob->count) : std::string();
    m_changed = 0;
    m_okEnabled = !app_.m_externalDatabase;
}

bool CSESSIONNOTES::OnOK() {
    if (app_.m_externalDatabase || !m_notesRow) return false;
    try {
        CDataRecord* record = m_notesRow->GetRecord();
        record->SetString("Author", m_author, false);
        // Kept in a named local because SetBlob is given a pointer into it, which must stay valid
        // during the call.
        const std::string block = EncodeNotes(m_notes);
        record->SetBlob("Notes", reinterpret_cast<const uint8_t*>(block.data()),
                        static_cast<uint32_t>(block.size()), false);
        // The date moves only when m_changed is set; author and notes are written in either case.
        if (m_changed) record->SetString("CreateDate", GetNowText(), false);
        return m_notesRow->Save(true, true);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zem

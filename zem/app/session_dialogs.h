// The session dialogs: choosing a stored session to compare with, saving the
// new curves of a session under a name and an operator, and the notes of a
// session. Each is a Qt-free model run through the dialog host; its view
// moves the controls into the members, calls the handlers and ends the run
// as they say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zem/app/dialog_host.h"
#include "zem/charts/plot_canvas.h"

namespace zem {

class CDataObject;
class CDataObjectTree;
class CPlotter;
class CSessionContext;
class CZEMApp;
class DBChildren;

// Dialog 123: the stored sessions of the shown project as a tree, a preview
// of the selected session's first curve, deletion of stored sessions and the
// choice of the session loaded for comparison.
class CSessions : public CDialogModel {
public:
    static constexpr int kTemplateId = 123;
    static constexpr int kTreeId = 1252;
    static constexpr int kGainId = 1256;
    static constexpr int kForceId = 1197;
    static constexpr int kDateId = 1155;
    static constexpr int kDeleteId = 12;
    static constexpr int kPreviewX = 278;
    static constexpr int kPreviewY = 48;
    static constexpr int kPreviewWidth = 215;
    static constexpr int kPreviewHeight = 140;

    explicit CSessions(CZEMApp& app) : CDialogModel(kTemplateId), app_(app) {}

    // The shown project's context and the display's plotter; read m_loaded
    // after the run.
    void Init(CSessionContext* context, CPlotter* plotter);

    // ---- set by the view before OnInitDialog ----
    CDataObjectTree* m_tree = nullptr;  // over tree 1252
    IPlotWindow* m_window = nullptr;    // the dialog; its paint calls OnPaint

    CSessionContext* m_context = nullptr;
    DBChildren* m_sessions = nullptr;
    CDataObject* m_newest = nullptr;
    CPlotCanvas m_preview;
    CPlotter* m_plotter = nullptr;
    int m_loaded = 0;
    std::string m_gainText;
    std::string m_dateText;
    std::string m_forceText;
    CDataObject* m_chosen = nullptr;
    bool m_deleteEnabled = true;  // button 12

    void OnInitDialog();
    // The tree's selection changed (the view reports the user's changes;
    // the model's own selections run it themselves).
    void OnSelectionChanged();
    void OnPaint() { m_preview.PaintTo(); }
    void OnDelete();
    // True: the chosen session is the compare session now, end with IDOK.
    bool OnOK();
    void OnCancel() {
        m_chosen = nullptr;
        m_loaded = 0;
    }

private:
    // Selects the node's item and runs the selection handler once.
    void Select(CDataObject* node);
    void DrawFirstCurve(CDataObject* session, vexo::ICanvas& layer, int mode, CDataObject* reference);
    CDataObject* NewestSession();

    CZEMApp& app_;
    bool selecting_ = false;
};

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
    std::string m_name;                        // edit 1254
    std::string m_question;                    // static 1257; empty keeps the template text
    std::vector<std::string> m_operatorNames;  // lines of combo 1823, in list order
    int m_operatorSelection = -1;              // line selected, -1 none
    std::string m_operator;                    // the combo's text
    bool m_okEnabled = true;

    void OnInitDialog();
    // The view has put edit 1254 into m_name and the combo's text into
    // m_operator. True: the session is saved, end with IDOK. False: the
    // dialog stays (m_name may have been proposed; show it again).
    bool OnOK();
    void OnCancel() { m_cancelled = 1; }
    // What OK does when nobody can answer (the program ends on a signal): the
    // proposed name, and the operator the dialog proposes, else the one who
    // saved last; with none at all the session is saved without one. True
    // when the session is saved.
    bool SaveAsProposed();

private:
    bool SaveRows();

    CZEMApp& app_;
};

// Dialog 121: the notes text and the author of a session's NOTES row.
class CSESSIONNOTES : public CDialogModel {
public:
    static constexpr int kTemplateId = 121;
    static constexpr int kNotesId = 1167;
    static constexpr int kAuthorId = 1168;
    static constexpr int kDateId = 1158;
    // "Notes" is a block of this many bytes of UTF-8.
    static constexpr size_t kNotesBytes = 2000;
    static constexpr int kAuthorLimit = 20;
    // The notes edit's colours: black text on RGB(220, 210, 0).
    static constexpr uint32_t kNotesBackground = 0xDCD200;  // 0xRRGGBB

    explicit CSESSIONNOTES(CZEMApp& app) : CDialogModel(kTemplateId), app_(app) {}

    void SetSession(CDataObject* session) { m_session = session; }

    CDataObject* m_session = nullptr;
    CDataObject* m_notesRow = nullptr;  // null for a session of an external database without notes
    uint8_t m_changed = 0;
    std::string m_notes;   // edit 1167, UTF-8
    std::string m_author;  // edit 1168
    std::string m_date;    // static 1158
    bool m_okEnabled = true;

    void OnInitDialog();
    // A text of 1167 or 1168 was changed by the user.
    void OnTextChanged() { m_changed = 1; }
    // True: the row is saved, end with IDOK.
    bool OnOK();

    // The longest prefix of the text that fits the block, cut on a character boundary.
    static std::string ClipNotes(const std::string& text);
    // The block stored for a text: its bytes (clipped), then zero bytes up to
    // the block's size; a text that fills the block has no zero byte.
    static std::string EncodeNotes(const std::string& text);
    // The text of a stored block: up to the first zero byte, at most the
    // block's size; bytes that are not UTF-8 are read as Windows-1252.
    static std::string DecodeNotes(const uint8_t* bytes, size_t count);

private:
    CZEMApp& app_;
};

}  // namespace zem

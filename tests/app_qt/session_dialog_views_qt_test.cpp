// The session dialogs offscreen, run modally by the program's dialog host
// over their models and a real project database: their controls by id, what
// the user types reaching the model, and the preview painted on the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "tests/charts/curve_scene.h"
#include "tests/control/defaults_fixture.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/qt/modal_answerer.h"
#include "zem/app/program_objects.h"
#include "zem/app/qt/qt_dialog_host.h"
#include "zem/app/qt/session_dialog_views.h"
#include "zem/app/session_dialogs.h"
#include "zem/base/date_time.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/caption_table.h"
#include "zem/stats/calculations.h"
#include "zem/ui/qt/object_tree_view.h"

namespace zem::qt {
namespace {

using test::AnswerContext;
using test::ModalAnswerer;

// Opens the save-session, notes and compare-session dialogs over their models and answers them as
// a user would. A test prepares rows and a model, queues an answer for the dialog's number, and
// calls DoModal on the fixture's own host; the answer checks the controls and presses buttons
// while that call is running. One fixture fixes the clock so that names and dates are predictable,
// the other builds two sessions with different curves. Results are read from the model, the
// database or the session context once the dialog has closed.
void ExpectControls(AnswerContext& dialog, std::initializer_list<int> ids) {
    for (int id : ids) EXPECT_TRUE(dialog.Has(id)) << "control " << id;
}

class DialogViewsTest : public test::DefaultsTest {
protected:
    void SetUp() override {
        DefaultsTest::SetUp();
        // A fatal failure in the base SetUp leaves that function alone, so without this return the
        // lines below would work on a fixture that is not set up.
        if (HasFatalFailure()) return;
        RegisterDialogViews();
        // The clock stands at 7 March 2026, 09:05:04, so the proposed session name and the note's
        // date can be compared as exact text.
        SetLocalTimeOverride(MakeSystemTime(2026, 3, 7, 9, 5, 4));
        app_.m_operators = List("OPERATORS");
    }
    void TearDown() override {
        // The override is not part of the fixture object and would otherwise carry over into later
        // tests.
        SetLocalTimeOverride(std::nullopt);
        app_.m_operators = nullptr;
    }
    // A new project with one session holding one new curve. EXPECT is used because a gtest ASSERT
    // cannot stand in a function that returns a value.
    CDataObject* Session() {
        CDataObject* session = NewProject()->GetChildListByName("SESSIONS")->AddNew();
        EXPECT_NE(session->GetChildListByName("CURVES")->AddNew(), nullptr);
        return session;
    }

    CQtDialogHost host_;
    CZEMApp app_;
};

// OK has to be pressed twice. With the name empty, the first press fills in a proposal and keeps
// the dialog open; the second accepts it and ends the dialog. The typed operator must then be in
// the model, in the session's Author column and in the program's last author.
TEST_F(DialogViewsTest, SaveSessionTakesTheTypedOperatorAfterProposingAName) {
    CDataObject* session = Session();
    CSaveSession model(app_);
    model.m_session = session;
    model.m_measurementStopped = 1;
    bool stayed = false;
    ModalAnswerer answerer;
    answerer.Expect(122, [&](AnswerContext& dialog) {
        ExpectControls(dialog, {1257, 1239, 1254, 1822, 1823, 1, 2});
        EXPECT_EQ(dialog.Text(1257),
                  "Measurement stopped. Do you want to save existing data?\n"
                  "By pressing cancel all new curves will be deleted!");
        dialog.Dialog().grab().save(QString::fromStdString(dir_.File("save.png")));
        EXPECT_EQ(dialog.Control<QLineEdit>(1254)->maxLength(), 50);
        // Emptied so that the first OK finds no name and has to propose one.
        dialog.SetText(1254, "");
        EXPECT_TRUE(dialog.Control<QComboBox>(1823)->isEditable());
        dialog.Type(1823, "Meier");
        dialog.Press(1);  // proposes the name, stays
        stayed = dialog.Dialog().isVisible();
        // An underscore, then the fixed clock as day, month, year and time: 20 characters, well
        // within the box's limit of 50.
        EXPECT_EQ(dialog.Text(1254), "_07-03-2026 09:05:04");
        dialog.Press(1);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDOK);
    EXPECT_TRUE(answerer.Finished());
    EXPECT_TRUE(stayed);
    EXPECT_EQ(model.m_operator, "Meier");
    EXPECT_EQ(model.m_cancelled, 0);
    EXPECT_EQ(
        test::file::One(path_, "SELECT Author FROM SESSIONS WHERE ID=" + std::to_string(session->GetID())),
        "Meier");
    EXPECT_EQ(app_.m_lastAuthor, "Meier");
}

// With an external database OK and the operator box are disabled, which leaves Cancel as the way
// out.
TEST_F(DialogViewsTest, SaveSessionCancelAndTheViewedDatabase) {
    app_.m_externalDatabase = true;
    CSaveSession model(app_);
    model.m_session = Session();
    // Set to 0 beforehand, so that the 1 found afterwards comes from the Cancel button.
    model.m_cancelled = 0;
    ModalAnswerer answerer;
    answerer.Expect(122, [&](AnswerContext& dialog) {
        EXPECT_FALSE(dialog.IsEnabled(1));
        EXPECT_FALSE(dialog.IsEnabled(1823));
        dialog.Press(2);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDCANCEL);
    EXPECT_EQ(model.m_cancelled, 1);
}

// The note starts with an author and an old date. Loading these into the controls must not count
// as a change, while the user's text must, and saving replaces the date of 2020 with the fixed
// clock's.
TEST_F(DialogViewsTest, NotesEditIsYellowKeepsItsBlockAndSavesTheUsersText) {
    CDataObject* session = Session();
    CDataObject* note = session->GetFirstChild("NOTES", false);
    note->GetRecord()->SetString("Author", "Adam", false);
    note->GetRecord()->SetString("CreateDate", "01-01-2020 00:00:00", false);
    ASSERT_TRUE(note->Save(false, true));
    CSESSIONNOTES model(app_);
    model.SetSession(session);
    ModalAnswerer answerer;
    answerer.Expect(121, [&](AnswerContext& dialog) {
        ExpectControls(dialog, {1207, 1167, 1130, 1168, 1139, 1158, 1, 2});
        EXPECT_EQ(dialog.Text(1168), "Adam");
        EXPECT_EQ(dialog.Text(1158), "01-01-2020 00:00:00");
        EXPECT_EQ(model.m_changed, 0);  // putting the texts in is no change
        auto* notes = dialog.Control<QPlainTextEdit>(1167);
        EXPECT_EQ(notes->palette().color(QPalette::Base), QColor(220, 210, 0));
        EXPECT_EQ(notes->palette().color(QPalette::Text), QColor(Qt::black));
        QImage shot = dialog.Dialog().grab().toImage();
        shot.save(QString::fromStdString(dir_.File("notes.png")));
        // The notes box is still empty, so its centre shows plain background. The palette was
        // checked above; this pixel shows that the colour is really painted.
        const QPoint inside = notes->geometry().center();
        EXPECT_EQ(QColor(shot.pixel(inside)), QColor(220, 210, 0));
        // Pasted past the block: cut on a character boundary.
        dialog.SetText(1167, QString::fromStdString(std::string(1999, 'a')) + QString::fromUtf8("\xC3\xA4"));
        // The limit counts UTF-8 bytes, not characters. 1999 letters and one two-byte character
        // make 2001; a cut at 2000 would keep half of that character, so it is dropped whole and
        // 1999 remain.
        EXPECT_EQ(notes->toPlainText().toUtf8().size(), 1999);
        dialog.SetText(1167, "Crimp height checked");
        dialog.Press(1);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDOK);
    EXPECT_EQ(model.m_changed, 1);
    const std::string where = " FROM NOTES WHERE SESSIONS=" + std::to_string(session->GetID());
    EXPECT_EQ(test::file::One(path_, "SELECT CreateDate" + where), "07-03-2026 09:05:04");
    // The typed text is 20 characters long; whatever the column holds after it is not compared.
    EXPECT_EQ(test::file::One(path_, "SELECT substr(Notes, 1, 20)" + where), "Crimp height checked");
}

// The compare-session dialog over a scene with curves, as the display draws them.
class SessionsViewTest : public test::CurveSceneTest {
protected:
    // Builds two sessions with two curves in each, oldest first, then opens the project and
    // calculates the newest. The curves have to be filled before that calculation reads them.
    void SetUp() override {
        CurveSceneTest::SetUp();
        if (HasFatalFailure()) return;
        RegisterDialogViews();
        CDataObject* project = ProjectWith(kDeviceZem7101, 0);
        for (int s = 0; s < 2; ++s) {
            CDataObject* session = AddSession(project, 2);
            CurveFields(session, 20, 1000);
            Put(session, "HardwareDevice1", double(RecordInt(project->GetRecord(), "HardwareDevice1")));
            Put(session, "Gain", 2.0);
            Put(session, "ForceStartValue", 12.5);
            // Gives 01-03-2026 and 02-03-2026, so the second session is the newer one and the date
            // label tells the two apart.
            Put(session, "CreateDate", vexo::Variant("0" + std::to_string(s + 1) + "-03-2026 08:00:00"));
            for (int i = 1; i <= 2; ++i) {
                CDataObject* curve = session->GetChildListByName("CURVES")->GetItem(i);
                Counts(curve, "bZEMCurve", true);
                std::vector<uint32_t> rising(20);
                // A straight rise over 20 samples: 50, 100 up to 1000 in the first session, and
                // 25, 50 up to 500 in the second.
                for (int k = 0; k < 20; ++k) rising[size_t(k)] = uint32_t(50 * (k + 1) / (s + 1));
                Samples(curve, "ForceValues", rising);
            }
            sessions_.push_back(session);
        }
        CSessionContext& context = Open(project);
        plotter.sessionContext = &context;
        if (CCalculations* c = context.GetCalculations(0)) c->CalculateSession(sessions_.back());
    }
    // In order of creation: index 0 is the older session, index 1 the newest. The tests rely on
    // this order.
    std::vector<CDataObject*> sessions_;
    CQtDialogHost host_;
    CZEMApp app_;
};

// The dialog opens on the newest session and shows its data and curves. Choosing the older one in
// the tree updates the model and the labels at once, but it becomes the compare session through
// OK.
TEST_F(SessionsViewTest, OpensWithItsControlsPreviewsAndLoadsTheChosenSession) {
    CSessions model(app_);
    model.Init(context_.get(), &plotter);
    ModalAnswerer answerer;
    answerer.Expect(123, [&](AnswerContext& dialog) {
        ExpectControls(dialog, {1255, 1252, 1221, 1179, 1256, 1196, 1197, 1154, 1155, 1, 12, 2});
        EXPECT_EQ(model.m_chosen, sessions_[1]);  // no compare session: the newest
        EXPECT_EQ(dialog.Text(1256), "2 / 1000");
        EXPECT_EQ(dialog.Text(1197), "12.50kN");
        EXPECT_EQ(dialog.Text(1155), "02-03-2026 08:00:00");
        QImage shot = dialog.Dialog().grab().toImage();
        shot.save(QString::fromStdString(dir_.File("sessions.png")));
        // The preview's black box at (278, 48), with curves drawn into it.
        EXPECT_EQ(QColor(shot.pixel(280, 50)), QColor(0, 0, 0));
        // Counts the pixels in the 215 by 140 box that are not black. More than 20 is a low bar
        // that an empty preview still fails, without tying the test to exact line drawing.
        int lit = 0;
        for (int y = 48; y < 188; ++y)
            for (int x = 278; x < 493; ++x) lit += QColor(shot.pixel(x, y)) != QColor(0, 0, 0);
        EXPECT_GT(lit, 20);

        // The user picks the older session in the tree; OK loads it.
        auto* tree = dialog.Control<CObjectTreeView>(1252);
        const TreeItem older = tree->Tree().FindObjectItem(sessions_[0], 0);
        // 0 means that the tree has no item for the session; stopping here keeps it from being
        // turned into an item pointer below.
        ASSERT_NE(older, 0u);
        tree->setCurrentItem(CObjectTreeView::ItemOf(older));
        EXPECT_EQ(model.m_chosen, sessions_[0]);
        EXPECT_EQ(dialog.Text(1155), "01-03-2026 08:00:00");
        dialog.Press(1);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDOK);
    EXPECT_EQ(model.m_loaded, 1);
    EXPECT_EQ(context_->CompareSession(), sessions_[0]);
}

// Leaves the dialog on its first choice, the newest session, which is already in memory. OK is
// therefore refused with a prompt, and after Cancel the context still has no compare session.
TEST_F(SessionsViewTest, RefusedOkKeepsTheDialogAndCancelLoadsNothing) {
    CSessions model(app_);
    model.Init(context_.get(), &plotter);
    bool stayed = false;
    ModalAnswerer answerer;
    answerer.Expect(123, [&](AnswerContext& dialog) {
        dialog.Press(1);  // the newest session is in memory
        stayed = dialog.Dialog().isVisible();
        dialog.Press(2);
    });
    EXPECT_EQ(host_.DoModal(model), vexo::IDCANCEL);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(prompt_.last().text, "Load not possible, Session already in memory!");
    EXPECT_EQ(model.m_loaded, 0);
    EXPECT_EQ(context_->CompareSession(), nullptr);
}

}  // namespace
}  // namespace zem::qt

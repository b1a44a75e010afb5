// The compare-session dialog's model over a real project database with curve
// blobs: its refusals, what loading a session does to the context, the texts
// of a selected session, and its preview drawn on recording canvases.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/charts/curve_scene.h"
#include "tests/model/memory_tree_items.h"
#include "tests/support/recording_canvas.h"
#include "zem/app/program_objects.h"
#include "zem/app/session_dialogs.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/model/object_tree.h"
#include "zem/stats/calculations.h"
#include "zem/stats/statistic_series.h"

namespace zem {
namespace {

using vexo::test::CanvasOp;
using vexo::test::CanvasOpKind;
using vexo::test::RecordingCanvas;

// Stands in for the plot window. It has no paint surface, so the preview can only be checked on
// the recording canvases; the counter shows that a repaint was asked for.
class CountingWindow final : public IPlotWindow {
public:
    void RepaintNow() override { ++repaints; }
    vexo::ICanvas* PaintSurface() override { return nullptr; }
    int repaints = 0;
};

// Rising(3) gives 10, 20, 30.
std::vector<uint32_t> Rising(int n) {
    std::vector<uint32_t> v(size_t(n), 0);
    for (int k = 0; k < n; ++k) v[size_t(k)] = uint32_t(10 * (k + 1));
    return v;
}

// Operations after the last copy into the layer: what was drawn over the background.
std::vector<std::string> DrawnOverCopy(const RecordingCanvas& layer) {
    const auto& ops = layer.Ops();
    // Without any copy the start stays 0 and all operations are returned.
    size_t start = 0;
    for (size_t i = 0; i < ops.size(); ++i)
        if (ops[i].kind == CanvasOpKind::Copy) start = i + 1;
    std::vector<std::string> lines;
    for (size_t i = start; i < ops.size(); ++i) lines.push_back(vexo::test::Describe(ops[i]));
    return lines;
}

// Works on a full scene: a project with sessions and curves, the context, the plotter and the
// object tree. A test calls Scene first, then prepares the context, and only then Dialog, because
// OnInitDialog reads that state.
class SessionsDialogTest : public test::CurveSceneTest {
protected:
    void SetUp() override {
        CurveSceneTest::SetUp();
        if (HasFatalFailure()) return;
        tree_ = std::make_unique<CDataObjectTree>(items_);
    }
    void TearDown() override {
        // The tree goes before the base teardown, in the reverse order of SetUp.
        tree_.reset();
        CurveSceneTest::TearDown();
    }

    DBChildren* Curves(CDataObject* session) { return session->GetChildListByName("CURVES"); }

    // A project of device 1 with sessions of the given curve counts (the last
    // is the newest); every curve counts for device 1 and rises.
    void Scene(const std::vector<int>& curves) {
        // Scene({3, 2}) gives an older session with three curves and a newest one with two;
        // sessions_ keeps them in order of creation.
        project_ = ProjectWith(kDeviceZem7101, 0);
        for (int n : curves) {
            CDataObject* session = AddSession(project_, n);
            CurveFields(session, 20, 1000);
            Put(session, "UnitForce", 1.0);
            Put(session, "HardwareDevice1", double(RecordInt(project_->GetRecord(), "HardwareDevice1")));
            for (int i = 1; i <= n; ++i) {
                Counts(Curves(session)->GetItem(i), "bZEMCurve", true);
                // Twenty samples from 10 to 200, as many as CurveFields was given.
                Samples(Curves(session)->GetItem(i), "ForceValues", Rising(20));
            }
            sessions_.push_back(session);
        }
        CSessionContext& context = Open(project_);
        // The plotter needs the context before anything is drawn, both by the dialog and by
        // Expected.
        plotter.sessionContext = &context;
        if (CCalculations* c = context.GetCalculations(0)) c->CalculateSession(sessions_.back());
    }
    // The model bound as the view binds it, initialised.
    std::unique_ptr<CSessions> Dialog() {
        auto dialog = std::make_unique<CSessions>(app_);
        dialog->Init(context_.get(), &plotter);
        // Tree and window must be set before OnInitDialog, which already selects a session and
        // draws the preview.
        dialog->m_tree = tree_.get();
        dialog->m_window = &window_;
        dialog->OnInitDialog();
        return dialog;
    }
    void Choose(CSessions& dialog, CDataObject* session) {
        // SelectObject only moves the tree's selection; the dialog takes it over in
        // OnSelectionChanged, which has to be called by hand here.
        ASSERT_TRUE(tree_->SelectObject(session, 0));
        dialog.OnSelectionChanged();
        ASSERT_EQ(dialog.m_chosen, session);
    }
    // DrawCurve of the session's first curve on a canvas of the preview's size.
    std::vector<std::string> Expected(CDataObject* session, int mode, CDataObject* reference) {
        // Calls the plotter directly, so a comparison with the preview checks which curve, mode
        // and reference the dialog passes on, not how the plotter draws.
        RecordingCanvas dc(CSessions::kPreviewWidth, CSessions::kPreviewHeight);
        plotter.DrawCurve(dc, Curves(session)->GetItem(1), 0, 0, 215, 140, nullptr, mode, 0, reference, false,
                          false);
        return dc.Describe();
    }
    // The cast succeeds because factoryScope_ makes the surfaces recording ones; any other canvas
    // would throw std::bad_cast.
    static RecordingCanvas& Layer(vexo::ICanvas& canvas) { return dynamic_cast<RecordingCanvas&>(canvas); }

    vexo::test::RecordingSurfaceFactory factory_;
    // Declared after factory_, whose address it takes, and therefore destroyed before it.
    vexo::test::ScopedSurfaceFactory factoryScope_{&factory_};
    test::MemoryTreeItems items_;
    std::unique_ptr<CDataObjectTree> tree_;
    CountingWindow window_;
    CZEMApp app_;
    CDataObject* project_ = nullptr;
    std::vector<CDataObject*> sessions_;
};

TEST_F(SessionsDialogTest, PreviewShowsTheNewestFirstCurveThenTheChosenOneAgainstIt) {
    Scene({3, 2});
    CDataObject* older = sessions_[0];
    CDataObject* newest = sessions_[1];
    Put(newest, "SampleRate", 2000.0);  // the reference's period scales the chosen curve
    // Loaded before the dialog opens, so that OnInitDialog selects this session instead of the
    // newest.
    context_->LoadCompareSession(older);
    auto dialog = Dialog();

    EXPECT_EQ(dialog->m_preview.width, 215);
    EXPECT_EQ(dialog->m_preview.height, 140);
    EXPECT_EQ(dialog->m_preview.paintOffsetX, 278);
    EXPECT_EQ(dialog->m_preview.paintOffsetY, 48);
    // Background: cleared black, then the newest session's first curve in mode 2.
    std::vector<std::string> background = Layer(dialog->m_preview.Background()).Describe();
    ASSERT_FALSE(background.empty());
    EXPECT_EQ(Layer(dialog->m_preview.Background()).PixelAt(0, 0), vexo::Rgb(0, 0, 0));
    // The first operation is the clearing to black, which Expected does not contain.
    background.erase(background.begin());
    const auto mode2 = Expected(newest, 2, nullptr);
    // Two empty lists would compare equal and prove nothing.
    ASSERT_FALSE(mode2.empty());
    EXPECT_EQ(background, mode2);
    // The compare session is selected: its first curve in mode 3 over the background.
    EXPECT_EQ(dialog->m_chosen, older);
    // The composed canvas gets a copy of the background first; only what was drawn after it
    // belongs to the chosen session.
    EXPECT_EQ(DrawnOverCopy(Layer(dialog->m_preview.Composed())), Expected(older, 3, newest));
    // Shows that the reference changes the drawing; otherwise the check above would pass without
    // it.
    EXPECT_NE(Expected(older, 3, newest), Expected(older, 3, nullptr));  // the reference shows
    EXPECT_GE(window_.repaints, 1);
}

TEST_F(SessionsDialogTest, NewestSessionWithoutCurvesLeavesThePreviewBlack) {
    Scene({2, 0});
    auto dialog = Dialog();
    EXPECT_EQ(dialog->m_chosen, sessions_[1]);  // no compare session: the newest
    // Only lines are counted, since the clearing is recorded as an operation too.
    EXPECT_EQ(Layer(dialog->m_preview.Background()).OpsOf(CanvasOpKind::Line).size(), 0u);
    EXPECT_TRUE(DrawnOverCopy(Layer(dialog->m_preview.Composed())).empty());

    // A stored session then draws over the black background.
    Choose(*dialog, sessions_[0]);
    // The newest session is still passed as the reference, even though it has no curves.
    EXPECT_EQ(DrawnOverCopy(Layer(dialog->m_preview.Composed())), Expected(sessions_[0], 3, sessions_[1]));
}

TEST_F(SessionsDialogTest, TextsOfTheChosenSessionByItsDevice) {
    struct Case {
        bool device1;
        std::vector<std::pair<const char*, double>> fields;
        const char* gain;
        const char* force;
    };
    // The first row reads Gain and SampleRate as "2 / 1000" and 12.5 as "12.50kN". The second uses
    // the TORVA fields, where the gain has two decimals too: 1.5 becomes " 1.50", padded to five
    // characters, and 3.25 becomes " 3.25kN".
    const Case cases[] = {
        {true, {{"Gain", 2}, {"SampleRate", 1000}, {"ForceStartValue", 12.5}}, "2 / 1000", "12.50kN"},
        {false,
         {{"GainTORVA", 1.5}, {"SampleRateTORVA", 500}, {"ForceTORVAStartValue", 3.25}},
         " 1.50 / 500",
         " 3.25kN"},
    };
    // Three sessions, so that both cases choose one that is not the newest.
    Scene({1, 1, 1});
    auto dialog = Dialog();
    for (const Case& c : cases) {
        CDataObject* session = sessions_[c.device1 ? 0 : 1];
        // Clearing the flag on the first curve makes the dialog read the session's other set of
        // fields.
        if (!c.device1) Counts(Curves(session)->GetItem(1), "bZEMCurve", false);
        for (const auto& [field, value] : c.fields) Put(session, field, value);
        Put(session, "CreateDate", vexo::Variant("07-03-2026 09:05:04"));
        // The fields are put first, because the texts are made when the selection changes.
        Choose(*dialog, session);
        EXPECT_EQ(dialog->m_gainText, c.gain);
        EXPECT_EQ(dialog->m_forceText, c.force);
        EXPECT_EQ(dialog->m_dateText, "07-03-2026 09:05:04");
    }
    // The project's list item holds no session: the texts stay.
    tree_->SelectObject(project_->GetChildListByName("SESSIONS"), 0);
    dialog->OnSelectionChanged();
    // With no session chosen the three texts are empty strings.
    EXPECT_EQ(dialog->m_chosen, nullptr);
    EXPECT_EQ(dialog->m_gainText, "");
    EXPECT_EQ(dialog->m_forceText, "");
    EXPECT_EQ(dialog->m_dateText, "");
}

TEST_F(SessionsDialogTest, DeleteOfALoadedSessionIsRefused) {
    Scene({1, 1, 1, 1});
    context_->LoadCompareSession(sessions_[1]);
    context_->SetFinishedSession(sessions_[2]);
    auto dialog = Dialog();
    // The compare, the finished and the newest session are each in use by the context, and freeing
    // one would leave it with a dead pointer.
    for (CDataObject* loaded : {sessions_[1], sessions_[2], sessions_[3]}) {
        // A yes is ready, so a question asked by mistake would be answered and the session count
        // would drop.
        prompt_.Answer(vexo::IDYES);
        Choose(*dialog, loaded);
        dialog->OnDelete();
        ASSERT_EQ(prompt_.count(), 1u);
        EXPECT_EQ(prompt_.last().text, "Delete not possible, Session loaded!");
        EXPECT_EQ(prompt_.last().caption, "Notify");
        EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONERROR);
        // Starts the next round with a count of 0 and without the unused answer.
        prompt_ = vexo::test::ScriptedPrompt();
    }
    EXPECT_EQ(StoredSessions(project_), 4);
}

TEST_F(SessionsDialogTest, DeleteOfAStoredSessionAfterYes) {
    Scene({2, 1, 1});
    context_->LoadCompareSession(sessions_[1]);
    auto dialog = Dialog();
    // Read before the delete, which frees the row; the curve count below still needs it.
    const int32_t id = sessions_[0]->GetID();
    Choose(*dialog, sessions_[0]);
    // No leaves both the row and the selection alone, so the second OnDelete acts on the same
    // session.
    prompt_.Answer(vexo::IDNO);
    dialog->OnDelete();
    EXPECT_EQ(StoredSessions(project_), 3);
    EXPECT_EQ(prompt_.last().text, "Do you really want to delete?");
    EXPECT_EQ(prompt_.last().flags, vexo::MB_ICONERROR | vexo::MB_YESNO);

    prompt_.Answer(vexo::IDYES);
    dialog->OnDelete();
    EXPECT_EQ(StoredSessions(project_), 2);
    // The session's curves are deleted with it.
    EXPECT_EQ(StoredCurves(id), 0);
    // The tree is filled again without the newest session; the compare one is chosen.
    EXPECT_EQ(tree_->FindObjectItem(sessions_[2], 0), 0u);
    EXPECT_NE(tree_->FindObjectItem(sessions_[1], 0), 0u);
    EXPECT_EQ(dialog->m_chosen, sessions_[1]);
}

// With no compare session the dialog opens on the newest one. OK there reports that it is already
// in memory and leaves m_loaded at 0.
TEST_F(SessionsDialogTest, OkOnTheNewestSessionIsRefused) {
    Scene({1, 1});
    auto dialog = Dialog();
    ASSERT_EQ(dialog->m_chosen, sessions_[1]);
    EXPECT_FALSE(dialog->OnOK());
    ASSERT_EQ(prompt_.count(), 1u);
    EXPECT_EQ(prompt_.last().text, "Load not possible, Session already in memory!");
    EXPECT_EQ(prompt_.last().caption, "Notify");
    EXPECT_EQ(dialog->m_loaded, 0);
}

TEST_F(SessionsDialogTest, OkLoadsAnOlderSessionAsCompareSessionAndReleasesTheEarlierOne) {
    Scene({1, 2, 1});
    CDataObject* earlier = sessions_[1];
    context_->LoadCompareSession(earlier);
    // Set to 2 so that the reset to curve 1 by the load can be seen.
    context_->Selection().CompareCurve = 2;
    // Read now, since OK frees this row and the pointer must not be used afterwards.
    const int32_t earlierId = earlier->GetID();
    // Never saved, so it works as a marker: a row read again from the file has an empty serial
    // number, while the old row would still carry this text.
    earlier->GetRecord()->SetString("SerialNumber", "in memory only", false);
    auto dialog = Dialog();
    Choose(*dialog, sessions_[0]);
    ASSERT_TRUE(dialog->OnOK());
    EXPECT_EQ(dialog->m_loaded, 1);
    EXPECT_EQ(context_->CompareSession(), sessions_[0]);
    EXPECT_EQ(context_->Selection().CompareCurve, 1);
    // The earlier row was freed and is read again from the file.
    CDataObject* again = project_->GetChildListByName("SESSIONS")->GetItemByID(earlierId);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(CDataRecord::GetString(again->GetRecord(), "SerialNumber"), "");
    EXPECT_EQ(prompt_.count(), 0u);
}

// In a viewed database the newest session may be loaded for comparison, unlike in the project's
// own. Its row then serves two roles, so loading another session must not free it as it does an
// ordinary compare session.
TEST_F(SessionsDialogTest, ViewedDatabaseLoadsTheNewestAndKeepsItsRowWhenAnotherFollows) {
    Scene({1, 1});
    app_.m_externalDatabase = true;
    CDataObject* newest = sessions_[1];
    auto dialog = Dialog();
    EXPECT_FALSE(dialog->m_deleteEnabled);
    ASSERT_EQ(dialog->m_chosen, newest);
    ASSERT_TRUE(dialog->OnOK());
    EXPECT_EQ(context_->CompareSession(), newest);

    // The newest row stays alive: the context and the dialogs point at it.
    auto next = Dialog();
    Choose(*next, sessions_[0]);
    ASSERT_TRUE(next->OnOK());
    EXPECT_EQ(context_->CompareSession(), sessions_[0]);
    EXPECT_TRUE(project_->GetChildListByName("SESSIONS")->ContainsItem(newest));
    EXPECT_EQ(context_->GetNewestSession(), newest);
    // Reads through the old pointer and finds the id at position 2, so the list was not filled
    // again with another row for it.
    EXPECT_EQ(newest->GetID(), project_->GetChildListByName("SESSIONS")->GetItem(2)->GetID());
}

TEST_F(SessionsDialogTest, CancelForgetsTheChoice) {
    Scene({1, 1});
    auto dialog = Dialog();
    Choose(*dialog, sessions_[0]);
    dialog->OnCancel();
    EXPECT_EQ(dialog->m_chosen, nullptr);
    EXPECT_EQ(dialog->m_loaded, 0);
    // OnCancel cleared the choice, so OK has nothing to load and returns false; the context keeps
    // no compare session.
    EXPECT_FALSE(dialog->OnOK());
    EXPECT_EQ(context_->CompareSession(), nullptr);
}

}  // namespace
}  // namespace zem

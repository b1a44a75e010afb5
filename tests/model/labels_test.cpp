// Display names of lists and rows, and the name and description texts of rows
// with their file-name-safe forms, over a project file with English texts.
#include "tests/model/english_texts.h"
#include "tests/model/model_fixture.h"
#include "zem/base/date_time.h"

namespace zem::test {
namespace {

// The texts are a member, so they are installed after the ModelTest part is constructed and taken
// out again before it is destroyed.
class LabelsTest : public ModelTest {
protected:
    // Sets one field and saves the row at once. The ASSERT leaves only this helper: when a save
    // fails, the test is marked failed but the caller carries on.
    void SetText(CDataObject* row, const char* field, const std::string& text) {
        row->GetRecord()->SetString(field, text, false);
        ASSERT_TRUE(row->Save(false, true));
    }
    EnglishTexts texts_;
};

// Builds labels from the fields that are filled. A device shows its serial number in brackets and
// its description after a dash; the project table shows what happens as fields are left empty.
TEST_F(LabelsTest, RowsShowNameSerialDescriptionAndPressId) {
    CDataObject* device = RootRow()->GetChildListByName("DEVICES")->AddNew();
    SetText(device, "Name", "Analyser A");
    SetText(device, "SerialNumber", "4711");
    SetText(device, "Description", "spare");
    EXPECT_EQ(device->GetDisplayName(false, false), "Analyser A [SN:4711] - spare");

    // Without a name the description takes its place, and the press ID follows in parentheses.
    // With neither, the press ID stands alone without its caption, and with nothing filled the
    // label is empty.
    const struct {
        const char* name;
        const char* description;
        const char* press;
        const char* label;
    } projects[] = {
        {"", "left", "P7", "left (Press ID: P7)"},
        {"", "", "P7", "P7"},
        {"Crimp A", "", "P7", "Crimp A (Press ID: P7)"},
        {"Crimp A", "right", "", "Crimp A - right"},
        {"", "", "", ""},
    };
    for (const auto& p : projects) {
        // Names the table row in a failure message, since all rows share the same two checks.
        SCOPED_TRACE(p.label);
        CDataObject* project = NewProject();
        SetText(project, "Name", p.name);
        SetText(project, "Description", p.description);
        SetText(project, "PressID", p.press);
        EXPECT_EQ(project->GetDisplayName(false, false), p.label);
        // The root row's own label is empty.
        EXPECT_EQ(project->GetDisplayName(true, true), std::string(p.label) + " ()");
    }
}

// The first flag leaves out the curve count, the second adds the project's label in parentheses.
// The last session of the project gets the working-session caption, an earlier one text 10087, and
// a description of its own replaces the caption.
TEST_F(LabelsTest, SessionsShowTheirCurveCountAndTheirProject) {
    CDataObject* project = NewProject();
    SetText(project, "Name", "P1");
    CDataObject* earlier = NewSession(project);
    CDataObject* last = NewSession(project);
    AddStoredCurves(earlier, {1, 2, 3});
    AddStoredCurves(last, {4, 5, 6});

    EXPECT_EQ(last->GetDisplayName(false, false), "Working Session (3 Curves)");
    EXPECT_EQ(last->GetDisplayName(false, true), "Working Session (P1) (3 Curves)");
    EXPECT_EQ(last->GetDisplayName(true, true), "Working Session (P1)");
    // Text 10087 is empty at this point, so only the count remains, with the space that separates
    // it from the caption.
    EXPECT_EQ(earlier->GetDisplayName(false, false), " (3 Curves)");
    texts_.Set(10087, "Run");
    EXPECT_EQ(earlier->GetDisplayName(true, false), "Run");
    SetText(earlier, "Description", "night shift");
    EXPECT_EQ(earlier->GetDisplayName(false, false), "night shift (3 Curves)");
}

// The singular word is used for exactly 1; both 0 and 2 take the plural. The flags that shorten or
// extend a session's label change nothing here.
TEST_F(LabelsTest, ListsCountTheirEntries) {
    DBChildren* projects = RootRow()->GetChildListByName("PROJECTS");
    EXPECT_EQ(projects->GetDisplayName(false, false), "Projects (0 entries)");
    NewProject();
    EXPECT_EQ(projects->GetDisplayName(false, false), "Projects (1 entry)");
    NewProject();
    EXPECT_EQ(projects->GetDisplayName(true, true), "Projects (2 entries)");
}

TEST_F(LabelsTest, NameAndDescriptionTextsAreNeverEmptyForARow) {
    DBChildren* projects = RootRow()->GetChildListByName("PROJECTS");
    CDataObject* first = NewProject();
    NewProject();
    CDataObject* third = NewProject();
    SetText(first, "Name", "Crimp A/1");
    EXPECT_EQ(CDataObject::GetNameText(first), "Crimp A/1");
    EXPECT_EQ(CDataObject::GetSafeNameText(first), "Crimp_A_1");
    // A project without a name gets an underscore and a number instead, here 3 for the third
    // project, and that text is already fit for a file name.
    EXPECT_EQ(CDataObject::GetNameText(third), "_3");
    EXPECT_EQ(CDataObject::GetSafeNameText(third), "_3");
    // The literal is split because a hex escape takes every hex digit that follows: the e of the
    // word would otherwise become part of \x9F.
    SetText(first, "Name",
            "Gr\xC3\xB6\xC3\x9F"
            "e \xE2\x82\xAC");  // "Größe €"
    // Each character outside ASCII becomes one underscore, not each of its bytes: the two letters
    // of 2 bytes give two, then e, then the space and the 3-byte euro sign give two more.
    EXPECT_EQ(CDataObject::GetSafeNameText(first), "Gr__e__");
    EXPECT_EQ(projects->GetCount(), 3);

    // All four functions accept a null row and return an empty text.
    for (auto* text : {&CDataObject::GetNameText, &CDataObject::GetSafeNameText,
                       &CDataObject::GetDescriptionText, &CDataObject::GetSafeDescriptionText})
        EXPECT_EQ(text(nullptr), "");

    // The clock is fixed before the session is made and stays fixed until both texts are read, so
    // the expected seconds cannot drift.
    SetLocalTimeOverride(MakeSystemTime(2026, 2, 3, 14, 5, 9));
    CDataObject* session = NewSession(first);
    const std::string description = CDataObject::GetDescriptionText(session);
    const std::string safe = CDataObject::GetSafeDescriptionText(session);
    SetLocalTimeOverride(std::nullopt);
    // Without a description the text is built from the date, day first, and the time. The safe
    // form turns its dashes, space and colons into underscores.
    EXPECT_EQ(description, "Session_03-02-2026 14:05:09");
    EXPECT_EQ(safe, "Session_03_02_2026_14_05_09");
    SetText(session, "Description", "Lot 7");
    EXPECT_EQ(CDataObject::GetSafeDescriptionText(session), "Lot_7");
}

}  // namespace
}  // namespace zem::test

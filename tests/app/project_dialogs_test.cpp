// The project dialogs' models on a real SQLite project database in a temp
// program folder with a temp settings folder: the OK chain of a project, the
// service code and its menu additions, the device choices, and the projects
// tree (open, new, delete, sort). Message boxes are scripted, the dialog host
// runs scripted steps, the local time is fixed.
#include "zem/app/project_dialogs.h"

#include <gtest/gtest.h>
#include <nettle/pbkdf2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/debug_sink.h"
#include "platform/program_folder.h"
#include "platform/settings.h"
#include "tests/app/project_database.h"
#include "tests/app/view_test_doubles.h"
#include "tests/model/memory_tree_items.h"
#include "tests/sql/raw_sqlite.h"
#include "tests/support/machine_settings.h"
#include "tests/support/scripted_prompt.h"
#include "tests/support/temp_dir.h"
#include "zem/app/app_frame.h"
#include "zem/app/dialog_host.h"
#include "zem/app/program_objects.h"
#include "zem/app/service_code.h"
#include "zem/app/service_mode.h"
#include "zem/base/date_time.h"
#include "zem/db/data_record.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/record_defaults.h"
#include "zem/model/data_object.h"
#include "zem/model/object_tree.h"

namespace zem {
namespace {

using test::NullAppFrame;
using test::file::Exec;
using test::file::One;

// The program's own service code: only the tests hold its characters.
constexpr char kDefaultChars[] = "Kw4Rz8";
// Twelve places: the six c take the fixed characters in order, the others take date digits. On 19
// December 2026 places 2 and 3 hold 19, places 5 and 6 hold 12, and places 8 and 9 hold 26,
// counted from 0.
constexpr char kDefaultLayout[] = "ccDDcMMcYYcc";
// StoredServiceCode reads this key and the test of writable records creates it, so both must use
// the same path.
constexpr char kServiceKey[] = "SOFTWARE\\VEXO\\ZEM2";

// The code of a day, built from the characters and the layout as the
// maker's set-up sheet reads it.
std::string CodeOf(const std::string& chars, const std::string& layout, const SystemTime& day) {
    // Six digits and the terminating zero. Day, month and year take two digits each, so 19
    // December 2026 becomes 191226.
    char date[7];
    std::snprintf(date, sizeof date, "%02d%02d%02d", day.wDay, day.wMonth, day.wYear % 100);
    std::string code;
    // The layout may hold no more c places than there are characters and no more than two places
    // for each date part; nothing here checks this, and a longer layout would read past the end.
    size_t fixed = 0;
    int seen[3] = {0, 0, 0};
    for (char place : layout) {
        if (place == 'c') {
            code.push_back(chars[fixed++]);
            continue;
        }
        // Every letter other than c, D and M counts as a year place.
        const int which = place == 'D' ? 0 : place == 'M' ? 1 : 2;
        // The pair of a date part starts at twice its number, and the counter picks the digit in
        // it: in 191226 the second M reads index 3, which is 2.
        code.push_back(date[2 * which + seen[which]++]);
    }
    return code;
}

// Returns an SQL expression, not a value, so it has to stand outside the quotes of the statement
// that is put together.
std::string T(const std::string& column) { return test::ProjectDatabase::Stored(column); }

// A menu bar in memory: items with ids, popups with their own items.
struct MenuItem {
    int id = 0;  // command id; IMenuModel::kPopup for a popup
    std::string text;
    // Kept apart from id, because a popup's id is kPopup and could not tell one popup from
    // another. Popups built by the Popup helper leave it at 0; AppendPopup stores the id it was
    // given.
    int popupId = 0;
    // Null for a plain item. Copies of an item share this list, so a change made through one copy
    // shows in the others.
    std::shared_ptr<std::vector<MenuItem>> sub;
};
using MenuItems = std::vector<MenuItem>;

// A view over a list that somebody else owns. Several views may look at the same list, and what
// one appends is seen by the others and stays after the view is destroyed.
class FakeMenu final : public IMenuModel {
public:
    explicit FakeMenu(MenuItems* items) : items_(items) {}
    int GetItemCount() const override { return static_cast<int>(items_->size()); }
    // A position outside the menu gives 0, the same id a separator has.
    int GetItemId(int p) const override { return In(p) ? (*items_)[static_cast<size_t>(p)].id : 0; }
    std::unique_ptr<IMenuModel> GetSubMenu(int p) override {
        // Both a bad position and an item without a popup give null, so a search can ask each
        // position without checking first.
        if (!In(p) || !(*items_)[static_cast<size_t>(p)].sub) return nullptr;
        return std::make_unique<FakeMenu>((*items_)[static_cast<size_t>(p)].sub.get());
    }
    void SetItemText(int p, const std::string& text) override {
        if (In(p)) (*items_)[static_cast<size_t>(p)].text = text;
    }
    std::unique_ptr<IMenuModel> AppendPopup(int id, const std::string& text) override {
        items_->push_back({kPopup, text, id, std::make_shared<MenuItems>()});
        // The new view points at the list held by the shared pointer, not at the item itself. It
        // therefore stays valid when items_ grows and moves its elements.
        return std::make_unique<FakeMenu>(items_->back().sub.get());
    }
    bool AppendItem(int commandId, const std::string& text) override {
        items_->push_back({commandId, text, 0, nullptr});
        return true;
    }

private:
    bool In(int p) const { return p >= 0 && p < GetItemCount(); }
    MenuItems* items_;
};

MenuItem Popup(const char* text, MenuItems items) {
    return {IMenuModel::kPopup, text, 0, std::make_shared<MenuItems>(std::move(items))};
}

// Only the top level is listed; a nested popup appears as kPopup and its items are left out.
std::vector<int> Ids(const MenuItems& items) {
    std::vector<int> ids;
    for (const MenuItem& item : items) ids.push_back(item.id);
    return ids;
}

// The options menu of menu 552 in short: device 1 and device 2 popups are
// found by what they hold, not by where they stand.
MenuItems MainMenu552() {
    // The options popup holds Project, device 2, a separator and device 1 at places 0 to 3. Tests
    // that look at the device popups afterwards use these places, so they must change together
    // with this list.
    return {Popup("&File", {{57600, "&New"}, {57601, "&Open"}}),
            Popup("&Options", {{32124, "Project"},
                               Popup("Device &2", {{32121, "&Setup"}}),
                               {0, ""},
                               Popup("Device &1", {{32123, "S&etup"}, {32126, "Info"}})}),
            Popup("&Help", {{57664, "&About"}})};
}

// Each call of MainMenu makes a new view over the same member, so what the program adds to the
// menu can be read from menu afterwards.
class MenuFrame final : public NullAppFrame {
public:
    std::unique_ptr<IMenuModel> MainMenu() override { return std::make_unique<FakeMenu>(&menu); }
    MenuItems menu = MainMenu552();
};

// Runs each dialog through its script step; without one it cancels.
class ScriptedDialogs final : public IDialogHost {
public:
    int DoModal(CDialogModel& dialog) override {
        // Noted before the script is looked at, so a dialog that is cancelled for want of a step
        // is listed too.
        templates.push_back(dialog.TemplateId());
        if (script.empty()) return vexo::IDCANCEL;
        // The step is taken out of the script before it runs. A step that opens a further dialog
        // thus gets the next one, and a step that adds to the script does not disturb itself.
        auto step = std::move(script.front());
        script.erase(script.begin());
        return step(dialog);
    }
    std::vector<std::function<int(CDialogModel&)>> script;
    std::vector<int> templates;
};

// The database base class is built before the members here and destroyed after them, so the app
// exists in both the constructor and the destructor body.
class ProjectDialogs : public ::testing::Test, protected test::ProjectDatabase {
protected:
    ProjectDialogs() {
        SetDialogHost(&dialogs_);
        app->m_frame = &frame_;
    }
    // The app outlives frame_ and dialogs_, which are destroyed right after this body. Both
    // pointers to them must be cleared here, or the app and the dialog host would keep dangling
    // ones.
    ~ProjectDialogs() override {
        app->m_frame = nullptr;
        SetDialogHost(nullptr);
    }

    // Only the given kinds in the device list, in this order.
    void SetDevices(const std::vector<int32_t>& kinds) {
        // Emptied first, so that the positions in the choice lists follow from the given kinds
        // alone.
        app->m_devices->DeleteAll();
        // A failed ASSERT leaves this helper but not the calling test, which goes on with a
        // shorter device list.
        for (int32_t kind : kinds) ASSERT_TRUE(AddDefaultDevice(app->m_devices, kind));
    }
    void SetDefaultDevices(int32_t device1, int32_t device2) {
        app->m_parameters->GetRecord()->SetIntValue("HardwareDevice1", device1, false);
        app->m_parameters->GetRecord()->SetIntValue("HardwareDevice2", device2, false);
    }
    // The dialog over a row, opened.
    void Open(CProject& dialog, CDataObject* row, bool isNew) {
        // OnInitDialog comes last, as the app, the row and the lists have to be in place when it
        // fills the choices.
        dialog.SetApp(app.get());
        dialog.Init(row, app->m_devices, app->m_parameters, isNew);
        dialog.OnInitDialog();
    }
    // The record in the user's own HKEY_LOCAL_MACHINE hive.
    std::string StoredServiceCode() {
        auto key = vexo::SettingsStore::OpenKey(vexo::Hive::LocalMachine, kServiceKey);
        // The two substitutes keep a missing key apart from a key without the value, so a test can
        // show that not even the key was created.
        return key ? key->GetString("ServiceCode").value_or("<none>") : "<no key>";
    }
    // The record in the machine-wide file, as an administrator sets it.
    void StoreServiceCode(const std::string& record, mode_t mode = 0644) {
        // The default mode lets only the owner write the file; a test passes another mode to see
        // the record turned down.
        machine_.Write(vexo::test::ScopedMachineSettings::String("ServiceCode", record), mode);
    }
    // Uses the same moment that the fixture has set as the local time, so this is the code that
    // the dialog expects.
    std::string DayCode() const { return CodeOf(kDefaultChars, kDefaultLayout, today); }

    vexo::test::ScopedMachineSettings machine_;
    ScriptedDialogs dialogs_;
    MenuFrame frame_;
};

// GTEST_SKIP returns from the function it stands in. This has to be a macro used directly in the
// test body; a helper function would return to the test and let it go on.
#define SKIP_UNLESS_ROOT()                                  \
    if (!vexo::test::ScopedMachineSettings::CanBeTrusted()) \
    GTEST_SKIP() << "only root can make the machine-wide file that is trusted"

// ---- CProject: the OK chain ----

TEST_F(ProjectDialogs, RefusedOkShowsItsMessageAndKeepsTheDialog) {
    // Holds the Press ID that the last case tries to use a second time.
    AddProject("Other", "P-200");
    CDataObject* own = AddProject("Own", "P-100");
    struct Case {
        const char* name;
        std::string pressId;
        const char* message;
    };
    // The rows follow the order of the checks: name, empty Press ID, Press ID of another project.
    // Each later row passes the checks before its own.
    const Case cases[] = {
        {"", DayCode(), "Please enter a name!"},  // the name comes before the code
        {"", "", "Please enter a name!"},
        {"Line 4", "", "Please enter a PressID!"},
        {"Line 4", "P-200", "A Project with this Press ID already exists!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        CProject dialog;
        Open(dialog, own, false);
        dialog.m_name = c.name;
        dialog.m_pressId = c.pressId;
        // The prompt collects messages over all rounds, so the count is taken anew to show that
        // this OK brought exactly one.
        const size_t before = prompt.count();
        // No result means that the dialog stays open; a value would be the code it closes with.
        EXPECT_EQ(dialog.OnOK(), std::nullopt);
        ASSERT_EQ(prompt.count(), before + 1);
        EXPECT_EQ(prompt.last().text, c.message);
        EXPECT_EQ(prompt.last().caption, "Error");
        EXPECT_EQ(prompt.last().flags, vexo::MB_ICONINFORMATION);
        EXPECT_FALSE(dialog.WasSaved());
    }
    // The first row held the day's code, so this also shows that a refused OK does not act on it.
    EXPECT_TRUE(IsRestricted());
    EXPECT_EQ(One(db, "SELECT " + T("Name") + " || '|' || " + T("PressID") +
                          " FROM PROJECTS WHERE ID = " + std::to_string(own->GetID())),
              "Own|P-100");
}

TEST_F(ProjectDialogs, ValidOkStoresTheRowWithItsOwnPressId) {
    // Device 1 is offered the analyser alone, and device 2 is offered "[no device]" followed by
    // the Torva. Positions 0 and 1 below therefore choose the two devices.
    SetDevices({kDeviceZem7101, kDeviceTorva});
    CDataObject* own = AddProject("Own", "P-100");
    CProject dialog;
    Open(dialog, own, false);
    dialog.m_name = "Line 4";
    dialog.m_description = "Crimp 0.35";
    dialog.OnDevice1Changed(0);
    dialog.OnDevice2Changed(1);
    ASSERT_EQ(dialog.OnOK(), vexo::IDOK);  // its own Press ID does not count as used
    EXPECT_TRUE(dialog.WasSaved());
    EXPECT_TRUE(dialog.DevicesChanged());
    EXPECT_EQ(prompt.count(), 0u);
    // The expected ids are read from the choices, so the test does not depend on the numbers the
    // database gave to the devices.
    const std::string ids =
        std::to_string(dialog.m_device1Choices[0].id) + "|" + std::to_string(dialog.m_device2Choices[1].id);
    EXPECT_EQ(One(db, "SELECT " + T("Name") + " || '|' || " + T("Description") + " || '|' || " +
                          T("PressID") + " || '|' || HardwareDevice1 || '|' || HardwareDevice2 || '|' || " +
                          T("CreateDate") + " FROM PROJECTS"),
              "Line 4|Crimp 0.35|P-100|" + ids + "|19-12-2026 10:11:12");

    // The same devices again: no change reported.
    CProject again;
    Open(again, own, false);
    ASSERT_EQ(again.OnOK(), vexo::IDOK);
    EXPECT_FALSE(again.DevicesChanged());
}

TEST_F(ProjectDialogs, StoredTextsFitTheirColumnsOnACharacterBoundary) {
    CDataObject* own = AddProject("Own", "P-100");
    CProject dialog;
    Open(dialog, own, false);
    // 50 characters of two bytes each: the column holds 50 bytes.
    std::string name;
    // Makes 100 bytes, of which the column takes 50, that is 25 whole characters.
    for (int i = 0; i < 50; ++i) name += "\xC3\xA4";  // a-umlaut
    dialog.m_name = name;
    // The leading x shifts the pairs: one byte and 24 umlauts make 49. The next umlaut would need
    // bytes 50 and 51, so it is dropped whole and one byte stays unused.
    dialog.m_description = "x" + name;
    ASSERT_EQ(dialog.OnOK(), vexo::IDOK);
    // Bytes and characters of the texts without their terminating zero.
    EXPECT_EQ(One(db, "SELECT length(CAST(" + T("Name") + " AS BLOB)) || '|' || length(" + T("Name") +
                          ") FROM PROJECTS"),
              "50|25");
    EXPECT_EQ(One(db, "SELECT length(CAST(" + T("Description") + " AS BLOB)) || '|' || length(" +
                          T("Description") + ") FROM PROJECTS"),
              "49|25");
}

TEST_F(ProjectDialogs, NoRowEndsWithOkAndStoresNothing) {
    CProject dialog;
    Open(dialog, nullptr, false);
    // Without a row the empty name is not refused. The caller gets IDOK although nothing was
    // stored and has to ask WasSaved to know the difference.
    EXPECT_EQ(dialog.OnOK(), vexo::IDOK);
    EXPECT_FALSE(dialog.WasSaved());
    EXPECT_EQ(dialog.OnCancel(), vexo::IDCANCEL);
}

TEST_F(ProjectDialogs, PressIdFilterDropsWhatNamesCannotHold) {
    const struct {
        const char* typed;
        const char* shown;
        bool changed;
    } cases[] = {{"a*b", "ab", true},
                 {"  ..x\"y|", "xy", true},
                 {"P-100", "P-100", false},
                 {"a/b<c>d?e\\f", "abcdef", true}};
    // The second case loses two blanks, two dots, the quote and the bar, which leaves xy. The
    // hyphen of P-100 is kept, and the result is false because the text did not change.
    for (const auto& c : cases) {
        // The filter works on the member alone, so the dialog needs neither an app nor a row here.
        CProject dialog;
        dialog.m_pressId = c.typed;
        EXPECT_EQ(dialog.OnPressIdChanged(), c.changed) << c.typed;
        EXPECT_EQ(dialog.m_pressId, c.shown);
    }
}

// ---- the service code ----

TEST_F(ProjectDialogs, TheDaysDefaultCodeOpensTheServiceModeOnce) {
    CDataObject* own = AddProject("Own", "P-100");
    // The starting state, so that the same check after the OK shows that the match created
    // nothing.
    EXPECT_EQ(StoredServiceCode(), "<no key>");
    CProject dialog;
    Open(dialog, own, false);
    // A changed name makes it visible if the code's way out stored the fields after all.
    dialog.m_name = "Changed";
    dialog.m_pressId = DayCode();
    // A matching code ends the dialog like a cancel: the typed text is no Press ID and must not
    // reach the row.
    EXPECT_EQ(dialog.OnOK(), vexo::IDCANCEL);
    EXPECT_FALSE(dialog.WasSaved());
    EXPECT_FALSE(IsRestricted());
    EXPECT_EQ(prompt.count(), 0u);
    EXPECT_EQ(One(db, "SELECT " + T("Name") + " || '|' || " + T("PressID") + " || '|' || " + T("CreateDate") +
                          " FROM PROJECTS"),
              "Own|P-100|");  // nothing of the row was stored
    // The built-in record is written nowhere.
    EXPECT_EQ(StoredServiceCode(), "<no key>");
    EXPECT_FALSE(std::filesystem::exists(machine_.path()));

    // A reference to the frame's own menu, so the checks after the second code see its current
    // state.
    const MenuItems& bar = frame_.menu;
    // The menu began with three popups; Support is appended behind Help.
    ASSERT_EQ(bar.size(), 4u);
    EXPECT_EQ(bar[3].popupId, 33009);
    EXPECT_EQ(bar[3].text, "Support");
    EXPECT_EQ(Ids(*bar[3].sub), (std::vector<int>{32120, 32127, 32145}));
    // This list is held by a shared pointer, so the reference would stay valid even if the menu
    // bar grew again.
    const MenuItems& options = *bar[1].sub;
    EXPECT_EQ(Ids(*options[3].sub), (std::vector<int>{32123, 32126, 32128}));  // device 1
    EXPECT_EQ(Ids(*options[1].sub), (std::vector<int>{32121, 32814}));         // device 2
    EXPECT_EQ((*options[3].sub)[2].text, "Device Calibration");

    // A second correct code only closes the dialog.
    CProject second;
    // The additions must not be made twice: the bar keeps four popups, Support three items and
    // device 1 three items.
    Open(second, own, false);
    second.m_pressId = DayCode();
    EXPECT_EQ(second.OnOK(), vexo::IDCANCEL);
    EXPECT_EQ(bar.size(), 4u);
    EXPECT_EQ(Ids(*bar[3].sub).size(), 3u);
    EXPECT_EQ(options[3].sub->size(), 3u);
    EXPECT_EQ(StoredServiceCode(), "<no key>");
}

TEST_F(ProjectDialogs, NearMissesOfTheCodeAreOrdinaryPressIds) {
    CDataObject* own = AddProject("Own", "P-100");
    // The same characters in lower case, which shows that the comparison heeds the case of
    // letters.
    std::string lower = DayCode();
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    SystemTime tomorrow = MakeSystemTime(2026, 12, 20);
    // Besides the wrong day and the wrong case, the code is tried with one character too many at
    // the end, one missing at the front, and one too many at the front. The text has to match as a
    // whole, not in a part.
    const std::string cases[] = {CodeOf(kDefaultChars, kDefaultLayout, tomorrow), lower, DayCode() + "1",
                                 DayCode().substr(1), "1" + DayCode()};
    for (const std::string& code : cases) {
        SCOPED_TRACE(code);
        CProject dialog;
        Open(dialog, own, false);
        dialog.m_pressId = code;
        EXPECT_EQ(dialog.OnOK(), vexo::IDOK);
        // A text that is no code goes the ordinary way, so it ends up in the row as its Press ID.
        EXPECT_TRUE(dialog.WasSaved());
        EXPECT_EQ(One(db, "SELECT " + T("PressID") + " FROM PROJECTS"), code);
    }
    EXPECT_TRUE(IsRestricted());
    EXPECT_EQ(frame_.menu.size(), 3u);
}

TEST_F(ProjectDialogs, AnotherRecordOpensItsOwnCodeOnly) {
    SKIP_UNLESS_ROOT();
    const std::string record = MakeServiceCodeRecord("Ab3dE9", "DDMMYYcccccc", kServiceCodeMinIterations);
    // An empty string would mean that the characters, the layout or the iteration count were
    // refused.
    ASSERT_FALSE(record.empty());
    StoreServiceCode(record);
    CDataObject* own = AddProject("Own", "P-100");

    // A valid machine-wide record takes the place of the built-in one instead of adding to it, so
    // the default code of the day no longer opens anything.
    CProject byDefault;
    Open(byDefault, own, false);
    byDefault.m_pressId = DayCode();
    EXPECT_EQ(byDefault.OnOK(), vexo::IDOK);  // stored as an ordinary Press ID
    EXPECT_TRUE(IsRestricted());

    CProject theirs;
    Open(theirs, own, false);
    // The layout puts the date first: 19, 12 and 26, followed by the six characters of the record.
    theirs.m_pressId = "191226Ab3dE9";
    EXPECT_EQ(theirs.OnOK(), vexo::IDCANCEL);
    EXPECT_FALSE(IsRestricted());
}

// A record made with any PBKDF2 tool: "pbkdf2-sha256$<layout>$<iterations>$<salt hex>$<hash hex>".
std::string RecordOf(const std::string& chars, const std::string& layout) {
    // The salt is these sixteen characters as bytes, not the eight bytes they would spell as hex
    // digits. In the record it therefore takes 32 digits.
    const std::string salt = "0123456789abcdef";
    uint8_t hash[32];
    // Only the fixed characters are hashed, while the date stays out, so one record serves for
    // every day. The iteration count must be the one written into the record at the end, or the
    // hash would not match.
    pbkdf2_hmac_sha256(chars.size(), reinterpret_cast<const uint8_t*>(chars.data()), 100000, salt.size(),
                       reinterpret_cast<const uint8_t*>(salt.data()), sizeof hash, hash);
    std::string hex;
    for (uint8_t b : hash) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    std::string saltHex;
    for (char c : salt) {
        char two[3];
        // The cast keeps the value between 0 and 255; a negative char would widen to more than two
        // digits and be cut off by the buffer.
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        saltHex += two;
    }
    return "pbkdf2-sha256$" + layout + "$100000$" + saltHex + "$" + hex;
}

// Only a record that root alone can have written opens the service mode.
TEST_F(ProjectDialogs, ARecordOthersCanWriteOpensNothing) {
    const std::string record = RecordOf("Qx7Lm2", "DDMMYYcccccc");
    const std::string code = "191226Qx7Lm2";
    CDataObject* own = AddProject("Own", "P-100");
    // Each attempt uses a new dialog on the same row. A code that does not open is stored as a
    // Press ID and gives IDOK, one that opens gives IDCANCEL. The opening attempt has to come
    // last, since nothing here sets the restricted mode again.
    auto tryCode = [&](const char* where, bool opens) {
        SCOPED_TRACE(where);
        CProject dialog;
        Open(dialog, own, false);
        dialog.m_pressId = code;
        EXPECT_EQ(dialog.OnOK(), opens ? vexo::IDCANCEL : vexo::IDOK);
        EXPECT_EQ(IsRestricted(), !opens);
    };
    // The user's own settings, which the user can write.
    ASSERT_TRUE(vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, kServiceKey)
                    ->SetString("ServiceCode", record));
    // The record itself is well formed and fits the code; it is turned down for the place it was
    // found in.
    tryCode("in the user's settings", false);
    // A plain return instead of a skip, because the part that needs no root has already been
    // checked.
    if (!vexo::test::ScopedMachineSettings::CanBeTrusted()) return;
    StoreServiceCode(record, 0666);
    tryCode("machine file writable by all", false);
    // The mode is put right again, so that the owner is the only thing wrong in the next attempt.
    StoreServiceCode(record, 0644);
    ASSERT_EQ(::chown(machine_.path().c_str(), 65534, 65534), 0);
    tryCode("machine file of another user", false);
    // With the owner restored, the same record and the same code open the mode. This shows that
    // the refusals before came from the owner and the mode, not from the record.
    ASSERT_EQ(::chown(machine_.path().c_str(), 0, 0), 0);
    tryCode("machine file of root, 0644", true);
}

TEST_F(ProjectDialogs, BrokenRecordsOpenNothingAndStayAsTheyAre) {
    SKIP_UNLESS_ROOT();
    std::string brokenHash = MakeServiceCodeRecord(kDefaultChars, kDefaultLayout, kServiceCodeMinIterations);
    // Changes the last hex digit of the hash to a different one in any case: 0 becomes 1, and
    // everything else becomes 0. The record still parses but fits no code.
    brokenHash.back() = brokenHash.back() == '0' ? '1' : '0';
    // After the wrong hash come a text without fields, a record with only 99 iterations, and a
    // layout whose last place is an X.
    const std::string cases[] = {
        brokenHash, "garbage", "pbkdf2-sha256$ccDDcMMcYYcc$99$00$00",
        "pbkdf2-sha256$ccDDcMMcYYcX$100000$5ec1b9c45c254fdb$" + std::string(64, '0')};
    CDataObject* own = AddProject("Own", "P-100");
    for (const std::string& record : cases) {
        SCOPED_TRACE(record);
        StoreServiceCode(record);
        // A new capture for each record, so a message from an earlier round cannot satisfy the
        // check below.
        vexo::DebugCapture debug;
        CProject dialog;
        Open(dialog, own, false);
        // This code would open the mode if a broken record made the program fall back on the
        // built-in one. It must not: the text is stored as a Press ID.
        dialog.m_pressId = DayCode();
        EXPECT_EQ(dialog.OnOK(), vexo::IDOK);
        EXPECT_TRUE(IsRestricted());
        // Only the record with the changed hash gets past the parser, so it is the one case
        // without the message.
        EXPECT_EQ(debug.Contains("does not parse"), record != brokenHash);
    }
}

TEST(ServiceCodeRecord, RefusesWhatCannotMakeACode) {
    // Each row breaks one rule and keeps the others, so a refusal can be put down to that rule.
    const struct {
        const char* chars;
        const char* layout;
        uint32_t iterations;
    } cases[] = {
        {"Ab3dE", "DDMMYYcccccc", 100000},   // five characters
        {"Ab*dE9", "DDMMYYcccccc", 100000},  // the filter drops '*'
        {"Ab d9E", "DDMMYYcccccc", 100000},  // blank
        {"Ab3dE9", "DDMMYYccccc", 100000},   // eleven places
        {"Ab3dE9", "DDDMYYcccccc", 100000},  // three day places
        {"Ab3dE9", "DDMMYYcccccc", 99999},   // too few iterations
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeServiceCodeRecord(c.chars, c.layout, c.iterations), "") << c.chars << " " << c.layout;
    // This layout alternates characters and date digits, which shows that the two digits of a date
    // part need not stand together.
    const std::string a = MakeServiceCodeRecord("Ab3dE9", "cDcDcMcMcYcY", 100000);
    const std::string b = MakeServiceCodeRecord("Ab3dE9", "cDcDcMcMcYcY", 100000);
    EXPECT_NE(a, b);  // salted
    const SystemTime day = MakeSystemTime(2031, 2, 3);
    // 3 February 2031 gives the digits 030231. Set between the characters this makes A0, b3, 30,
    // d2, E3 and 91.
    EXPECT_TRUE(MatchesServiceCode(a, "A0b330d2E391", day));
    EXPECT_TRUE(MatchesServiceCode(b, "A0b330d2E391", day));
    // 2 March gives 020331 and would need A0b230d3E391, so swapping day and month is noticed.
    EXPECT_FALSE(MatchesServiceCode(a, "A0b330d2E391", MakeSystemTime(2031, 3, 2)));
}

// ---- CProject: the device choices ----

TEST_F(ProjectDialogs, NewProjectWithoutDefaultsTakesTheSecondAnalyser) {
    // With 0 in both parameters there is no default device, and the dialog has to choose by the
    // kinds it finds.
    SetDefaultDevices(0, 0);
    struct Case {
        std::vector<int32_t> kinds;
        // The two numbers are expected positions in the choice lists, not device ids. Position 0
        // of the device 2 list is "[no device]", which the line count includes.
        int device1;
        int device2;
        size_t device2Lines;
    };
    const Case cases[] = {
        {{kDeviceZem7101, kDeviceZem7102, kDeviceTorva}, 1, 1, 2},
        {{kDeviceZem7101, kDeviceZem7102}, 1, 0, 1},  // "[no device]" when there is none
        {{kDeviceZem7101, kDeviceTorva}, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SetDevices(c.kinds);
        CDataObject* row = app->m_projects->AddNew();
        CProject dialog;
        Open(dialog, row, true);
        EXPECT_EQ(dialog.m_device1Selection, c.device1);
        EXPECT_EQ(dialog.m_device2Selection, c.device2);
        ASSERT_EQ(dialog.m_device2Lines.size(), c.device2Lines);
        EXPECT_EQ(dialog.m_device2Lines[0], "[no device]");
        EXPECT_TRUE(dialog.m_okEnabled);
        // Removes the unsaved row, so that the next case starts without leftovers in the project
        // list.
        row->Delete(true);
    }
}

TEST_F(ProjectDialogs, ExistingProjectShowsItsStoredDevices) {
    SetDevices({kDeviceZem7101, kDeviceZem7102, kDeviceTorva, kDeviceUvo});
    // The ids are looked up by device type, since they are given when the devices are added.
    const int32_t second = FindChildWithDeviceType(app->m_devices, kDeviceZem7102)->GetID();
    const int32_t uvo = FindChildWithDeviceType(app->m_devices, kDeviceUvo)->GetID();
    CDataObject* own = AddProject("Own", "P-100");
    // Written to the record in memory only; the dialog takes the devices from the row it was
    // given, so no save is needed.
    own->GetRecord()->SetIntValue("HardwareDevice1", second, false);
    own->GetRecord()->SetIntValue("HardwareDevice2", uvo, false);
    CProject dialog;
    Open(dialog, own, false);
    // Compared by id, because the position depends on how the choices are ordered.
    EXPECT_EQ(CProject::ChoiceAt(dialog.m_device1Choices, dialog.m_device1Selection).id, second);
    EXPECT_EQ(CProject::ChoiceAt(dialog.m_device2Choices, dialog.m_device2Selection).id, uvo);
    // Lines and choices run in parallel, so one selection index serves both.
    EXPECT_EQ(dialog.m_device1Lines.size(), dialog.m_device1Choices.size());
    // A position outside the list gives a choice with ID 0, the same as no device.
    EXPECT_EQ(CProject::ChoiceAt(dialog.m_device1Choices, 99).id, 0);
}

TEST_F(ProjectDialogs, AZem7103MovesDevice2ToTheFirstLsaAndOkFollowsTheChoices) {
    SetDevices({kDeviceZem7101, kDeviceZem7103, kDeviceTorva, kDeviceZem7103Lsa});
    CDataObject* own = AddProject("Own", "P-100");
    CProject dialog;
    Open(dialog, own, false);
    // The value -1 stands for not found, and the two ASSERTs below stop the test before it could
    // be used as a position.
    int zem7103 = -1, lsa = -1;
    for (size_t i = 0; i < dialog.m_device1Choices.size(); ++i)
        if (dialog.m_device1Choices[i].type == kDeviceZem7103) zem7103 = static_cast<int>(i);
    for (size_t i = 0; i < dialog.m_device2Choices.size(); ++i)
        if (dialog.m_device2Choices[i].type == kDeviceZem7103Lsa && lsa < 0) lsa = static_cast<int>(i);
    ASSERT_GE(zem7103, 0);
    ASSERT_GE(lsa, 0);
    // Device 2 is first put on "[no device]", so the LSA selection below can only come from the
    // change of device 1.
    dialog.OnDevice2Changed(0);
    dialog.OnDevice1Changed(zem7103);
    EXPECT_EQ(dialog.m_device2Selection, lsa);

    // Both on ID 0: OK is disabled; the opened dialog had it enabled.
    SetDevices({kDeviceTorva});
    CProject none;
    Open(none, own, false);
    EXPECT_TRUE(none.m_okEnabled);
    EXPECT_TRUE(none.m_device1Lines.empty());
    none.OnDevice2Changed(0);
    EXPECT_FALSE(none.m_okEnabled);
    none.OnDevice2Changed(1);
    EXPECT_TRUE(none.m_okEnabled);
}

TEST_F(ProjectDialogs, DevicesButtonRunsTheDeviceListAndRefills) {
    SetDevices({kDeviceZem7101});
    CDataObject* own = AddProject("Own", "P-100");
    CProject dialog;
    Open(dialog, own, false);
    EXPECT_EQ(dialog.m_device2Lines.size(), 1u);
    dialogs_.script.push_back([this](CDialogModel& d) {
        // The cast to a reference throws if another dialog was opened, which fails the test.
        auto& devices = dynamic_cast<CDevicesDialogModel&>(d);
        // The device dialog works on the app's own list and not on a copy, so a device added there
        // is found when the project dialog refills its choices.
        EXPECT_EQ(devices.m_devices, app->m_devices);
        EXPECT_FALSE(devices.m_externalDatabase);
        EXPECT_TRUE(AddDefaultDevice(devices.m_devices, kDeviceTorva));
        return vexo::IDOK;
    });
    dialog.OnDevices();
    EXPECT_EQ(dialogs_.templates, (std::vector<int>{130}));
    // The Torva added by the step joins "[no device]", so one line becomes two.
    EXPECT_EQ(dialog.m_device2Lines.size(), 2u);
}

// ---- CProjects ----

class ProjectsTree : public ProjectDialogs {
protected:
    ProjectsTree() : tree_(items_) {}

    // A project with one session of two curves, stored raw.
    void AddMeasuredProject(const std::string& name) {
        // The app's database is closed while raw SQL writes to the file and opened again at the
        // end, so that the app reads the new rows.
        app->CloseDatabase();
        // The name goes into the statement as it is and must hold no quote. It serves as Press ID
        // too, so it has to differ between projects.
        Exec(db, "INSERT INTO PROJECTS (Name, PressID, ZEM7101) VALUES ('" + name + "', '" + name + "', 1);");
        Exec(db,
             "INSERT INTO SESSIONS (Description, PROJECTS) VALUES ('S1', (SELECT max(ID) FROM PROJECTS));");
        Exec(db,
             "INSERT INTO SESSIONS (Description, PROJECTS) VALUES ('S2', (SELECT max(ID) FROM PROJECTS));");
        // Both curves go to S1 and none to S2. An earlier project has an S1 of its own, so max(ID)
        // picks the one just inserted.
        Exec(db,
             "INSERT INTO CURVES (SESSIONS) VALUES ((SELECT max(ID) FROM SESSIONS WHERE Description = "
             "'S1'));");
        Exec(db,
             "INSERT INTO CURVES (SESSIONS) VALUES ((SELECT max(ID) FROM SESSIONS WHERE Description = "
             "'S1'));");
        ASSERT_TRUE(app->OpenProjectDatabase(nullptr, false));
    }
    // Hides the Open of the base fixture, which takes a CProject. The tree is attached before
    // OnInitDialog, because that call fills it and may already select a project.
    void Open(CProjects& dialog) {
        dialog.SetApp(app.get());
        dialog.SetLists(app->m_projects, app->m_devices);
        dialog.AttachTree(&tree_);
        dialog.OnInitDialog();
    }
    // Opens every item down to the node's and selects it, as the user clicks.
    bool Select(CProjects& dialog, CDataObject* node) {
        // A node has an item only once the items above it have been opened, so the search and the
        // opening take turns. The limit of eight rounds makes a node that never appears end in
        // false, not in an endless loop.
        for (int round = 0; round < 8; ++round) {
            if (TreeItem item = tree_.FindObjectItem(node, 0)) {
                items_.Select(item);
                // Selecting in the memory tree is not enough; the dialog is told by this call, as
                // the tests do wherever they select an item.
                dialog.OnSelectionChanged();
                return true;
            }
            ExpandAll(items_.Root());
        }
        return false;
    }
    void ExpandAll(TreeItem item) {
        for (TreeItem child = items_.FirstChild(item); child; child = items_.NextSibling(child)) {
            // Opened before going down, so that children created by the opening are visited as
            // well.
            tree_.ExpandItem(child);
            ExpandAll(child);
        }
    }
    // Positions count from 1 and follow the current sort order, so the same number can mean
    // another project after a new sort.
    CDataObject* Project(int n) { return app->m_projects->GetItem(n); }
    CDataObject* Session(CDataObject* project, int n) {
        return project->GetChildListByName("SESSIONS")->GetItem(n);
    }
    CDataObject* Curve(CDataObject* session, int n) {
        return session->GetChildListByName("CURVES")->GetItem(n);
    }

    // Declared before tree_, which is built on it; this way it is constructed first and destroyed
    // last.
    test::MemoryTreeItems items_;
    CDataObjectTree tree_;
};

TEST_F(ProjectsTree, OkOpensTheProjectOfTheSelectedNodeWithItsSession) {
    AddMeasuredProject("P1");
    CProjects dialog;
    Open(dialog);
    EXPECT_EQ(dialog.m_sortLines, (std::vector<std::string>{"Date", "Name", "Press ID", "Description"}));
    EXPECT_EQ(dialog.m_sortSelection, 0);

    // The root item: no project at or above it.
    ASSERT_TRUE(Select(dialog, app->m_projects));
    // The selected root belongs to no single project, so OK is refused and the dialog stays open.
    EXPECT_EQ(dialog.OnOK(), std::nullopt);
    EXPECT_FALSE(dialog.IsOpened());

    CDataObject* project = Project(1);
    CDataObject* first = Session(project, 1);
    ASSERT_TRUE(Select(dialog, first));
    // Curves are no items of this tree (their list is only counted); an item
    // of a curve takes its session's project and session all the same.
    const TreeItem curve = items_.InsertLast(tree_.FindObjectItem(first, 0), "curve", 4, Curve(first, 2));
    items_.Select(curve);
    dialog.OnSelectionChanged();
    EXPECT_EQ(dialog.m_projectName, "P1");
    ASSERT_EQ(dialog.OnOK(), vexo::IDOK);
    EXPECT_TRUE(dialog.IsOpened());
    EXPECT_EQ(dialog.GetProject(), project);
    EXPECT_EQ(dialog.GetSession(), first);
    // The raw row came without a date, so the program filled it in from the fixed local time.
    EXPECT_EQ(One(db, "SELECT " + T("CreateDate") + " FROM PROJECTS"), "19-12-2026 10:11:12");
}

TEST_F(ProjectsTree, AProjectWithoutAChosenSessionOpensItsNewest) {
    AddMeasuredProject("P1");
    CProjects dialog;
    Open(dialog);
    // Selecting the project itself names no session. OK then takes the one with the highest ID,
    // which is S2 here.
    ASSERT_TRUE(Select(dialog, Project(1)));
    EXPECT_EQ(dialog.OnOK(), vexo::IDOK);
    ASSERT_NE(dialog.GetSession(), nullptr);
    EXPECT_EQ(RecordInt(dialog.GetSession()->GetRecord(), "ID"),
              std::stoi(One(db, "SELECT max(ID) FROM SESSIONS")));
}

TEST_F(ProjectsTree, ThePreviousProjectIsSelectedWhenTheTreeFills) {
    AddMeasuredProject("P1");
    AddMeasuredProject("P2");
    const std::string p2 = One(db, "SELECT ID FROM PROJECTS WHERE " + T("Name") + " = 'P2'");
    // Set after the last reopening and before the dialog opens, as the selection is made while the
    // tree is filled.
    app->m_rootRow->GetRecord()->SetIntValue("LastProjectID", std::stoi(p2), false);
    CProjects dialog;
    Open(dialog);
    EXPECT_EQ(dialog.m_projectName, "P2");
    ASSERT_NE(dialog.GetProject(), nullptr);
    EXPECT_EQ(dialog.GetProject()->GetID(), std::stoi(p2));
}

TEST_F(ProjectsTree, NewProjectNotSavedLeavesNoRowAndASavedOneOpens) {
    AddMeasuredProject("P1");
    CProjects dialog;
    Open(dialog);
    ASSERT_TRUE(Select(dialog, Project(1)));
    // The project chosen before New, which must be chosen again once the new one has been
    // cancelled.
    CDataObject* kept = dialog.GetProject();
    dialogs_.script.push_back([](CDialogModel& d) {
        auto& project = dynamic_cast<CProject&>(d);
        EXPECT_TRUE(project.m_isNew);
        return project.OnCancel();
    });
    // Cancelling the inner dialog leaves the projects dialog open, and the row made for the new
    // project does not stay in the table.
    EXPECT_EQ(dialog.OnNew(), std::nullopt);
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM PROJECTS"), "1");
    EXPECT_EQ(dialog.GetProject(), kept);
    EXPECT_FALSE(dialog.IsNewProject());

    dialogs_.script.push_back([](CDialogModel& d) {
        auto& project = dynamic_cast<CProject&>(d);
        // The scripted host runs nothing but this step, so the step has to open the dialog itself
        // before it fills the fields.
        project.OnInitDialog();
        project.m_name = "Line 5";
        project.m_pressId = "P-500";
        // A refused OK has no value and becomes 0, which is not IDOK, so the check of OnNew below
        // would fail.
        return project.OnOK().value_or(0);
    });
    EXPECT_EQ(dialog.OnNew(), vexo::IDOK);
    EXPECT_TRUE(dialog.IsOpened());
    EXPECT_TRUE(dialog.IsNewProject());
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM PROJECTS"), "2");
    EXPECT_EQ(One(db, "SELECT " + T("Name") + " FROM PROJECTS WHERE " + T("PressID") + " = 'P-500'"),
              "Line 5");
}

TEST_F(ProjectsTree, DeleteOnTheRootAfterYesEmptiesTheDatabase) {
    AddMeasuredProject("P1");
    AddMeasuredProject("P2");
    CProjects dialog;
    Open(dialog);
    // The root item stands for the whole project list, so deleting there means all projects.
    ASSERT_TRUE(Select(dialog, app->m_projects));
    // The answer No is tried first, to show that both projects survive it.
    prompt.Answer(vexo::IDNO);
    dialog.OnDelete();
    EXPECT_EQ(One(db, "SELECT COUNT(*) FROM PROJECTS"), "2");
    prompt.Answer(vexo::IDYES);
    dialog.OnDelete();
    EXPECT_EQ(prompt.last().text, "Do you really want to delete?");
    EXPECT_EQ(prompt.last().caption, "Notify");
    EXPECT_EQ(prompt.last().flags, vexo::MB_ICONERROR | vexo::MB_YESNO);
    // Two projects with two sessions and two curves each came to four sessions and four curves;
    // they must go together with their projects.
    EXPECT_EQ(
        One(db,
            "SELECT (SELECT COUNT(*) FROM PROJECTS) || '|' || (SELECT COUNT(*) FROM SESSIONS) || '|' || "
            "(SELECT COUNT(*) FROM CURVES)"),
        "0|0|0");
    EXPECT_EQ(dialog.GetProject(), nullptr);
    EXPECT_EQ(dialog.OnOK(), std::nullopt);
}

TEST_F(ProjectsTree, DeletingASessionLeavesTheOthers) {
    AddMeasuredProject("P1");
    CProjects dialog;
    Open(dialog);
    // Position 1 is S1, which holds both curves. Deleting it leaves the project and S2, and no
    // curves.
    ASSERT_TRUE(Select(dialog, Session(Project(1), 1)));
    prompt.Answer(vexo::IDYES);
    dialog.OnDelete();
    EXPECT_EQ(One(db, "SELECT (SELECT COUNT(*) FROM PROJECTS) || '|' || (SELECT group_concat(" +
                          T("Description") + ") FROM SESSIONS) || '|' || (SELECT COUNT(*) FROM CURVES)"),
              "1|S2|0");
}

TEST_F(ProjectsTree, SortLinesChooseTheSortColumn) {
    AddMeasuredProject("B");
    AddMeasuredProject("A");
    CProjects dialog;
    Open(dialog);
    CDataRecord* list = app->m_projects->GetRecord();
    // The columns belong to the sort lines by position. The line shown as Date sorts by ID, that
    // is by the order in which the rows were added.
    const char* columns[] = {"ID", "Name", "PressID", "Description"};
    for (int line = 0; line < 4; ++line) {
        dialog.OnSortChanged(line);
        EXPECT_EQ(RecordInt(list, "$$sortfield"), list->FindField(columns[line])) << line;
    }
    // B was added before A, so sorting by name puts A first, and sorting by ID puts B first again.
    dialog.OnSortChanged(1);
    EXPECT_EQ(CDataObject::GetNameText(Project(1)), "A");
    dialog.OnSortChanged(0);
    EXPECT_EQ(CDataObject::GetNameText(Project(1)), "B");
}

TEST(ProjectsDatabaseName, LongNamesKeepTheirEnds) {
    // Of these 90 characters the first and last 35 are kept, and the 20 between them give way to
    // nine others. The result has 79 characters, as many as the name below that stays as it is.
    const std::string head(35, 'h'), middle(20, 'm'), tail(35, 't');
    EXPECT_EQ(CProjects::ShortDatabaseName(head + middle + tail), head + "...\\ ...\\" + tail);
    const std::string short79(79, 'x');
    EXPECT_EQ(CProjects::ShortDatabaseName(short79), short79);
    std::string wide;
    // 90 characters of two bytes each. The cut counts characters: 70 remain with 140 bytes, and
    // the nine in the middle bring the size to 149.
    for (int i = 0; i < 90; ++i) wide += "\xC3\xB6";
    const std::string shortened = CProjects::ShortDatabaseName(wide);
    EXPECT_EQ(shortened.size(), 2u * 70 + 9);
}

TEST_F(ProjectsTree, ExternalDatabaseIsViewedOnly) {
    AddMeasuredProject("P1");
    // Closed before the copy, so that the file is complete and no longer in use by the app.
    app->CloseDatabase();
    std::filesystem::copy_file(db, folder.File("other.db"));
    const std::string external = folder.File("other.db");
    const std::string before = ProjectDatabase::ReadBytes(external);
    ASSERT_TRUE(app->OpenProjectDatabase(external.c_str(), false));
    ASSERT_TRUE(app->m_externalDatabase);
    CProjects dialog;
    Open(dialog);
    EXPECT_FALSE(dialog.m_newEnabled);
    EXPECT_FALSE(dialog.m_deleteEnabled);
    EXPECT_EQ(dialog.m_databaseName, external);
    ASSERT_TRUE(Select(dialog, Project(1)));
    // Opening a project from the app's own database stores a date in its row; here the project
    // opens as well, but nothing may be written.
    EXPECT_EQ(dialog.OnOK(), vexo::IDOK);
    EXPECT_TRUE(dialog.IsOpened());
    // The comparison waits for the close, so that a change written only at that point would be
    // noticed too.
    app->CloseDatabase();
    EXPECT_EQ(ProjectDatabase::ReadBytes(external), before);
}

TEST_F(ProjectsTree, ImportAndCancelReportNoProject) {
    AddMeasuredProject("P1");
    CProjects dialog;
    Open(dialog);
    ASSERT_TRUE(Select(dialog, Project(1)));
    // Import closes with IDOK, just like opening a project. The caller has to ask
    // IsImportRequested and IsOpened to tell the two apart, even with a project selected.
    EXPECT_EQ(dialog.OnImport(), vexo::IDOK);
    EXPECT_TRUE(dialog.IsImportRequested());
    EXPECT_FALSE(dialog.IsOpened());
    EXPECT_EQ(dialog.OnCancel(), vexo::IDCANCEL);
    // Cancelling also drops the selected project, so a caller cannot take it for a chosen one.
    EXPECT_EQ(dialog.GetProject(), nullptr);
}

}  // namespace
}  // namespace zem

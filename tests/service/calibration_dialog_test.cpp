// The calibration dialog's page actions, request chain and service-mode
// steps against a fake link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/settings.h"
#include "tests/service/calibration_dialog_fixture.h"
#include "tests/support/machine_settings.h"
#include "zem/devices/control/hardware.h"

namespace zem::test {
namespace {

using Lines = std::vector<std::string>;

// Runs one click per table row and compares the complete list of sent requests, so a missing,
// extra or reordered request fails the row. Rows with an empty list prove that the click sends
// nothing, for example a motor button with kind 2 or a height step with no combo selection.
TEST_F(CalibrationDialogTest, PageActionsSendTheirRequestsInOrder) {
    const struct {
        const char* name;
        int page;
        // Number of the control within its page. Click turns it into the dialog-wide id with the
        // current page, so the same number can mean different controls: 63 stores a height step on
        // page 2 and a position on page 3.
        int local;
        // Notification kind passed on to OnControl. It decides whether a control reacts: the gain
        // combo 34 sends on kind 1 and ignores kind 0, while motor button 37 sends on kind 0 and
        // ignores kind 2.
        int kind;
        // Fills edits, combos and live device values before the click. It may be null for rows
        // that need no input, so the loop tests it first.
        std::function<void(CalibrationDialogTest&, CCalDeviceData&)> prepare;
        Lines expected;
    } cases[] = {
        {"battery",
         0,
         17,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData& d) {
             // The entered volts become millivolts and the stored offset is taken off: 12.50 V
             // gives 12500, less 120 is the 12380 expected in S234. The raw reading 3001 goes out
             // unchanged in S235.
             t.Type(15, "12.50");
             d.Info.SetVoltageOffset(120);
             d.Word162 = 3001;
         },
         {"S234/0=12380", "S235/0=3001", "S237/0=1"}},
        {"temperature whatever the offset",
         0,
         13,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData& d) {
             // Unlike the battery row, the offset must not enter the result: 25.00 goes out as
             // 25000, not as 25040 or 24960.
             t.Type(11, "25.00");
             d.Info.SetTemperatureOffset(-40);
             d.Temperature = 2222;
         },
         {"S230/0=25000", "S231/0=2222", "S233/0=1"}},
        {"cycles",
         0,
         4,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) {
             t.Type(3, "4711");
             // Text that is not a number is sent as 0, hence S238/1=0 beside the valid 4711.
             t.Type(115, "x");
         },
         {"S238/0=4711", "S238/1=0", "S239/0=1"}},
        {"serial without quote",
         0,
         9,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) {
             // The combo selection picks the type number sent in S240: entry 0 gives 7200 here,
             // entry 2 gives 7103 in the next row.
             t.Combo(0, 8, 3, 0);
             // The quote is dropped and the remaining four characters are padded with five blanks
             // to a field of nine.
             t.Type(7, "AB\"12");
         },
         {"S240/0=7200", "T241/0=AB12     ", "S242/0=1"}},
        {"serial cut in Windows-1252",
         0,
         9,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) {
             t.Combo(0, 8, 3, 2);
             // The cut to nine characters must count Windows-1252 bytes. The kept text "Größe1234"
             // is nine bytes there but eleven in UTF-8, so cutting the UTF-8 text at nine would
             // lose the last two digits.
             t.Type(7, "Größe12345\t");
         },
         {"S240/0=7103", "T241/0=" + vexo::Utf8ToCp1252("Größe1234"), "S242/0=1"}},
        {"service mode guard",
         0,
         130,
         0,
         nullptr,
         {"S253/0=" + std::to_string(CALCalibrationModel::kServiceModeGuard)}},
        {"full reset",
         0,
         132,
         0,
         nullptr,
         {"S255/0=" + std::to_string(CALCalibrationModel::kFullResetGuard)}},
        {"backup", 0, 142, 0, nullptr, {"S130/0=1"}},
        {"correction toggled off",
         1,
         23,
         0,
         [](CalibrationDialogTest&, CCalDeviceData& d) { d.Flag165 = 1; },
         {"S165/1=0"}},
        {"zero height stored",
         1,
         135,
         0,
         [](CalibrationDialogTest&, CCalDeviceData& d) { d.Word39[1] = 1999; },
         {"S218/0=1999", "S219/0=1"}},
        {"to the middle",
         1,
         49,
         0,
         [](CalibrationDialogTest&, CCalDeviceData& d) { d.Word183 = 20001; },
         {"S182/0=10000"}},
        {"motor button", 1, 37, 0, nullptr, {"S181/0=-2500"}},
        {"motor button pressed only", 1, 37, 2, nullptr, {}},
        {"motor button with Space", 1, 46, 1, nullptr, {"S181/0=2500"}},
        {"8 kN position stored",
         1,
         98,
         0,
         [](CalibrationDialogTest&, CCalDeviceData& d) {
             // Both values are taken from the live device data at the click: 1500 goes out in
             // S217, 777 in S216, and S219 follows last.
             d.Temperature = 1500;
             d.MotorPosition = 777;
         },
         {"S217/0=1500", "S216/0=777", "S219/0=1"}},
        {"height step",
         2,
         63,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData& d) {
             // The selected entry becomes the request index, so entry 3 addresses index 3 in S198
             // to S203.
             t.Combo(2, 62, 10, 3);
             t.Type(55, "2000");
             // The two edits are added before sending: 100 + 50 gives the 150 of S201/3.
             t.Type(57, "100");
             t.Type(59, "50");
             d.Word39[1] = 1234;
         },
         {"S198/3=2000", "S201/3=150", "S199/3=1234", "S202/3=1", "S203/3=1", "G245/11"}},
        {"height step reset",
         2,
         64,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.Combo(2, 62, 10, 0); },
         {"S198/0=0", "S201/0=0", "S199/0=4095", "S202/0=0", "S203/0=1", "G245/11"}},
        {"height step without a step chosen",
         2,
         63,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.Combo(2, 62, 10, -1); },
         {}},
        {"position on the 8 kN entry",
         3,
         63,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.Combo(3, 131, 11, 0); },
         {}},
        {"position stored",
         3,
         63,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) {
             // Entry 0 of this combo is the 8 kN entry, which stores nothing, so the request index
             // is one less than the selection: entry 4 goes out as S195/3.
             t.Combo(3, 131, 11, 4);
             t.Type(55, "8123");
         },
         {"S195/3=8123", "G245/15"}},
        {"position full reset", 3, 65, 0, nullptr, {"S197/0=1", "G245/15", "G215/0"}},
        {"position combo moves the motor",
         3,
         131,
         1,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.Combo(3, 131, 11, 2); },
         {"S182/0=4000"}},
        {"gain",
         4,
         34,
         1,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.Combo(4, 34, 8, 5); },
         {"S157/0=5", "S42/0=1"}},
        {"gain clicked",
         4,
         34,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.Combo(4, 34, 8, 5); },
         {}},
        {"Entf without selection", 4, 138, 0, nullptr, {"S220/0=-1", "G245/10", "S42/0=1"}},
        {"force list stored", 4, 88, 0, nullptr, {"S212/0=1"}},
        {"relay started", 5, 111, 0, nullptr, {"S23/1=1"}},
        {"hide without selection", 6, 119, 0, nullptr, {}},
        {"hide the chosen entry",
         6,
         119,
         0,
         [](CalibrationDialogTest& t, CCalDeviceData&) { t.pages_.ListOf(6, 117).SetSelectionMark(4); },
         {"S72/4=1", "S245/14=0"}},
        {"calibration entry", 6, 123, 0, nullptr, {"S74/0=31", "S245/14=0"}},
        {"code of another page", 0, 23, 0, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dropping the model makes Model() build a new one, so no chain, timer state or accepted
        // page carries over from the previous row. The device context is kept.
        model_.reset();
        link_.sent.clear();
        CALCalibrationModel& m = Model();
        CCalDeviceData& d = *D1().CalData();
        d.MaxRawHeight = 2000;  // unloaded: live at the target
        d.Word40[1] = 2000;
        // The page has to be set before prepare and Click, because Type and Click both address
        // controls through the current page.
        pages_.SetPage(c.page);
        if (c.prepare) c.prepare(*this, d);
        Click(c.local, c.kind);
        // Gives the chain 300 timer rounds of 10 ms, enough for the longest row since the fake
        // link answers at once.
        Run(3000);
        EXPECT_EQ(link_.sent, c.expected);
        // The chain must have ended by itself and released the dialog, also in rows that send
        // nothing.
        EXPECT_FALSE(m.ChainRunning());
        EXPECT_TRUE(host_.enabled);
    }
}

TEST_F(CalibrationDialogTest, GuardNumbersComeFromTheMachineSettings) {
    // Without the machine-wide file the built-in numbers hold and nothing is
    // written; the user's own settings do not count.
    vexo::test::ScopedMachineSettings machine;
    // Writes a differing number through the ordinary settings store. The guards must still return
    // the built-in values, which shows that this route is not read.
    ASSERT_TRUE(vexo::SettingsStore::CreateKey(vexo::Hive::LocalMachine, "SOFTWARE\\VEXO\\ZEM2")
                    ->SetDword("ServiceModeGuard", 1));
    EXPECT_EQ(CALCalibrationModel::ServiceModeGuard(), CALCalibrationModel::kServiceModeGuard);
    EXPECT_EQ(CALCalibrationModel::FullResetGuard(), CALCalibrationModel::kFullResetGuard);
    EXPECT_FALSE(std::filesystem::exists(machine.path()));
    if (!vexo::test::ScopedMachineSettings::CanBeTrusted())
        GTEST_SKIP() << "only root can make the machine file";
    // The setting is an unsigned 32-bit value but the request carries a signed one: 0x80000001 is
    // 2147483649, which less 2^32 gives the expected -2147483647.
    machine.Write(vexo::test::ScopedMachineSettings::Dword("ServiceModeGuard", 0x80000001u) +
                  vexo::test::ScopedMachineSettings::Dword("FullResetGuard", 7));
    const struct {
        int local;
        Lines expected;
    } cases[] = {{130, {"S253/0=-2147483647"}}, {132, {"S255/0=7"}}};
    for (const auto& c : cases) {
        model_.reset();
        link_.sent.clear();
        Model();
        pages_.SetPage(0);
        Click(c.local);
        Run(3000);
        EXPECT_EQ(link_.sent, c.expected) << c.local;
    }
}

TEST_F(CalibrationDialogTest, MotorMovesGoOnWithoutAnAnswer) {
    CALCalibrationModel& m = Model();
    CCalDeviceData& d = *D1().CalData();
    d.MaxRawHeight = 2000;
    d.Word40[1] = 2000;
    d.Word183 = 20001;
    // With no answers, a request that waited for one would hold back the next. Both moves must
    // therefore go out without joining the chain.
    link_.silent = true;
    pages_.SetPage(1);
    // The target is half of Word183 in integer division: 20001 / 2 gives 10000.
    Click(49);
    Click(48);  // already at 0: nothing
    Click(45);
    // 300 ms is well below the 101 polls of 10 ms that a chained request waits for its answer, so
    // the second move cannot have come from a timeout.
    Run(300);
    EXPECT_EQ(link_.sent, (Lines{"S182/0=10000", "S181/0=1000"}));
    EXPECT_FALSE(m.ChainRunning());
}

TEST_F(CalibrationDialogTest, PageChangeIsRefusedWhileTheSpringIsLoaded) {
    CALCalibrationModel& m = Model();
    CCalDeviceData& d = *D1().CalData();
    d.MaxRawHeight = 2000;
    // A live height of 1900 against the unloaded 2000 counts as a loaded spring, and the motor is
    // away from its 8 kN position, so the page change is refused.
    d.Word40[1] = 1900;
    d.Info.SetPosition8000N(5000);
    d.MotorPosition = 100;
    // The view switches first and the model is told afterwards, as with a real tab control. A
    // refusal therefore has to select the last accepted page again, here page 0.
    pages_.SetPage(4);
    m.OnControl(CALCalibrationModel::kTabControl, 0, 0);
    EXPECT_EQ(host_.log,
              (Lines{"message Für diese Aktion muss die Kraft-Feder entlastet werden!", "select 0"}));
    EXPECT_EQ(pages_.CurrentPage(), 0);
    EXPECT_EQ(m.LastAcceptedPage(), 0);
    Run(2000);
    // The prefix S18 covers both motor commands, S181 and S182. Other requests may be sent here,
    // so the test does not demand an empty list.
    for (const std::string& line : link_.sent) EXPECT_EQ(line.rfind("S18", 0), std::string::npos) << line;

    // With the motor at the 8 kN position the page is taken without a move.
    host_.log.clear();
    link_.sent.clear();
    d.MotorPosition = 5000;
    pages_.SetPage(4);
    m.OnControl(CALCalibrationModel::kTabControl, 0, 0);
    Run(2000);
    EXPECT_TRUE(host_.log.empty());
    EXPECT_EQ(m.LastAcceptedPage(), 4);
    // Entering page 4 sends its own requests, and S182 is not among them because the motor already
    // stands at 5000.
    EXPECT_EQ(link_.sent, (Lines{"S157/0=0", "S42/0=1", "S165/1=0"}));

    // Unloaded, a page change drives the motor to the 8 kN position.
    link_.sent.clear();
    d.Word40[1] = 2000;
    d.MotorPosition = 3000;
    pages_.SetPage(1);
    m.OnControl(CALCalibrationModel::kTabControl, 0, 0);
    Run(2000);
    EXPECT_EQ(link_.sent, (Lines{"S182/0=5000"}));
    EXPECT_EQ(m.LastAcceptedPage(), 1);
}

TEST_F(CalibrationDialogTest, TestPointsFillTheTableAndTheHundredAndFirstOverwritesTheFirst) {
    CALCalibrationModel& m = Model();
    CCalDeviceData& d = *D1().CalData();
    pages_.SetPage(5);
    d.Word157[0] = 3;
    // The table holds 100 entries, so the click with i = 100 wraps to entry 0 and leaves 1100 and
    // 150 there, while entry 1 keeps the 1001 of i = 1.
    for (int i = 0; i < 101; ++i) {
        d.ResultBlock[2] = 1000 + i;  // test height AD
        d.ResultBlock[4] = 50 + i;    // test force AD
        Click(85);
    }
    Run(500);
    // Recording a point changes the table in memory and sends nothing to the device.
    EXPECT_TRUE(link_.sent.empty());
    EXPECT_EQ(d.TestTable[0].HeightAD, 1100);
    EXPECT_EQ(d.TestTable[0].ForceAD, 150);
    EXPECT_EQ(d.TestTable[1].HeightAD, 1001);
    EXPECT_EQ(d.TestTable[99].HeightAD, 1099);
    EXPECT_EQ(d.TestTable[99].Gain, 3);
    EXPECT_EQ(d.TestTable[99].Valid, 1);
    Click(87);
    Run(500);
    EXPECT_EQ(d.TestTable[0].Valid, 0);
    EXPECT_EQ(link_.sent, (Lines{"S42/0=1"}));
    (void)m;
}

TEST_F(CalibrationDialogTest, OfflineDeviceShowsTheWaitWindowAndEndsAtTheFirstPoll) {
    CALCalibrationModel& m = Model();
    // Has to follow Model(), which marks the device as identified when it builds the model.
    D1().Identified = false;
    const int32_t state = D1().TaskState;
    m.OnInitDialog();
    Run(10);
    EXPECT_EQ(host_.log, (Lines{"wait Waiting for automatic mode change of ZEM7200"}));
    EXPECT_FALSE(host_.enabled);
    EXPECT_TRUE(host_.ended.empty());
    Run(10);
    EXPECT_EQ(host_.ended, (std::vector<int>{2}));
    EXPECT_FALSE(host_.waitWindow);
    EXPECT_TRUE(link_.sent.empty());
    // Leaving because the device is offline must not touch its task state.
    EXPECT_EQ(D1().TaskState, state);
    Run(1000);
    // The dialog must end once: timers that keep running may not call EndDialog again.
    EXPECT_EQ(host_.ended.size(), 1u);
}

TEST_F(CalibrationDialogTest, SilentDeviceGetsTenSendsThenTheChainIsDropped) {
    CALCalibrationModel& m = Model();
    link_.silent = true;
    m.OnInitDialog();
    Run(30);
    ASSERT_EQ(link_.sent, (Lines{"S157/0=0"}));
    EXPECT_FALSE(host_.enabled);
    EXPECT_TRUE(host_.waitCursor);
    // 101 unanswered polls 10 ms apart, then the send timer's 100 ms.
    Run(1080);
    EXPECT_EQ(link_.sent.size(), 1u);
    Run(20);
    ASSERT_EQ(link_.sent.size(), 2u);
    EXPECT_EQ(link_.times[1] - link_.times[0], 101u * 10 + 100);
    // Ten sends 1110 ms apart need about 11 seconds, so 20 seconds would show an eleventh one.
    Run(20000);
    // Round brackets build a vector of ten equal lines; braces would not give that list.
    EXPECT_EQ(link_.sent, Lines(10, "S157/0=0"));
    EXPECT_FALSE(m.ChainRunning());
    EXPECT_FALSE(host_.waitCursor);
    // The wait window of the service mode keeps the dialog disabled, the
    // chain does not: a request of the user goes out again.
    EXPECT_TRUE(host_.waitWindow);
    link_.silent = false;
    m.OnControl(32, 0, 0);
    Run(200);
    EXPECT_EQ(link_.sent.back(), "S42/0=1");
}

TEST_F(CalibrationDialogTest, DeviceGoneOfflineReleasesTheChainAndLeaves) {
    CALCalibrationModel& m = Model();
    link_.silent = true;
    pages_.SetPage(4);
    m.OnControl(32, 0, 0);
    Run(30);
    ASSERT_EQ(link_.sent, (Lines{"S42/0=1"}));
    D1().Identified = false;
    // One tick is enough to drop the chain, while the dialog ends in a later step. The two checks
    // below hold that order.
    Run(10);
    EXPECT_FALSE(m.ChainRunning());
    EXPECT_TRUE(host_.ended.empty());
    Run(100);
    EXPECT_EQ(host_.ended, (std::vector<int>{2}));
    // The request left unanswered is not repeated once the device is offline.
    EXPECT_EQ(link_.sent.size(), 1u);
}

TEST_F(CalibrationDialogTest, DeviceOneReplacedWhileOpenEndsTheDialog) {
    CALCalibrationModel& m = Model();
    m.OnInitDialog();
    Run(30);
    context_->OpenDeviceByType(kDeviceZem7200, nullptr, nullptr);  // device 1 gone
    Run(600);
    EXPECT_EQ(host_.ended, (std::vector<int>{2}));
    EXPECT_FALSE(m.ChainRunning());
    // The model must let go of its device pointer, since the object it was given in SetSource has
    // been replaced.
    EXPECT_EQ(m.Device(), nullptr);
}

}  // namespace
}  // namespace zem::test

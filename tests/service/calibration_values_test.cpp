// The value texts, combos and point lists of the calibration pages, written
// from the real device block into the recording dialog.
#include "zem/service/calibration_values.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/service/builtin_language.h"
#include "tests/service/calibration_sample.h"
#include "tests/service/recording_calibration_view.h"
#include "zem/devices/control/cal/cal_device_data.h"

namespace zem {
namespace {

// Gives the display code a device block with known words, runs an answer command or a fill, and
// compares the text, selection or rows the recording view then holds. CCalibrationValues reads the
// block through a pointer, so a test changes the data and repeats a call to see the new state. The
// page is set before UpdateDisplay, which leaves controls the shown page lacks unwritten, while
// the two point lists are filled whatever page is shown. Selections are made after the combos are
// filled, since a fill can reset them.
class CalibrationValuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no text is compared
        // without its language data.
        ASSERT_TRUE(language_.loaded);
        values_.SetData(&data_);
    }

    std::vector<std::string> Items(int page, int local) { return view_.At(page, local).items; }

    test::BuiltInLanguage language_;
    CLanguageStore& store_ = language_.store;
    CCalDeviceData data_;
    test::RecordingCalibrationView view_;
    // Members are built in the order declared, so the view and the store it refers to must stay
    // above it.
    CCalibrationValues values_{view_, store_};
};

struct DisplayCase {
    const char* name;
    std::function<void(CCalDeviceData&)> setup;
    // Serves both as the page shown during the call and as the page of the control that is read
    // back.
    int page;
    int command;
    // Picks the value where one command answers several: command 40 shows the force with index 0
    // and the height with index 1.
    int index;
    // Control number within the page; the full id is 40000 + page x 1000 + this number, so 130 on
    // page 0 is 40130.
    int local;
    const char* expected;
};

TEST_F(CalibrationValuesTest, UpdateDisplayWritesTheValueTextOfEachAnswer) {
    const DisplayCase cases[] = {
        {"battery",
         [](CCalDeviceData& d) {
             // The reading is scaled by A / B and the offset added: 3000 x 12000 / 3000 + 120 =
             // 12120 thousandths, shown as 12.12V.
             d.Word162 = 3000;
             d.Info.SetVoltageScaleA(12000);
             d.Info.SetVoltageScaleB(3000);
             d.Info.SetVoltageOffset(120);
         },
         0, 162, 0, 16, "AD: 3000 | Real: 12.12V"},
        {"battery without reference AD",
         [](CCalDeviceData& d) {
             // B stays 0, so there is nothing to divide by; the text shows 0.00V and not the
             // offset of 0.12.
             d.Word162 = 3000;
             d.Info.SetVoltageScaleA(12000);
             d.Info.SetVoltageOffset(120);
         },
         0, 162, 0, 16, "AD: 3000 | Real: 0.00V"},
        {"temperature without reference AD",
         [](CCalDeviceData& d) {
             // As for the battery, a zero B gives 0.00 even though the offset is set. The reading
             // is padded to four places.
             d.Temperature = 812;
             d.Info.SetTemperatureScaleA(25000);
             d.Info.SetTemperatureOffset(300);
         },
         0, 160, 0, 12, "AD:  812 | Real: 0.00'C"},
        {"temperature",
         [](CCalDeviceData& d) {
             // 2000 x 25000 / 2500 = 20000, less 500 makes 19500, shown as 19.50. The offset may
             // be negative.
             d.Temperature = 2000;
             d.Info.SetTemperatureScaleA(25000);
             d.Info.SetTemperatureScaleB(2500);
             d.Info.SetTemperatureOffset(-500);
         },
         0, 160, 0, 12, "AD: 2000 | Real: 19.50'C"},
        {"live height",
         [](CCalDeviceData& d) {
             // The percentage is the distance below the target: 100 - 1900 x 100 / 2000 = 5. The
             // next case leaves the target 0 and gets the reading alone.
             d.Word40[1] = 1900;
             d.MaxRawHeight = 2000;
         },
         1, 40, 1, 28, "1900 (5%)"},
        {"live height without target", [](CCalDeviceData& d) { d.Word40[1] = 1900; }, 1, 40, 1, 28, "1900"},
        {"stable height",
         [](CCalDeviceData& d) {
             d.Word39[1] = 1000;
             d.MaxRawHeight = 2000;
         },
         2, 39, 1, 31, "1000 (50%)"},
        {"live force", [](CCalDeviceData& d) { d.Word40[0] = 2048; }, 4, 40, 0, 27, "2048 (50%)"},
        {"peak force", [](CCalDeviceData& d) { d.Word41[0] = 40; }, 5, 41, 0, 30, "  40 (0%)"},
        {"service mode on", [](CCalDeviceData& d) { d.Info.SetServiceMode(1); }, 0, 253, 0, 130,
         "Service Mode: [aktiviert]"},
        {"service mode off", [](CCalDeviceData&) {}, 0, 253, 0, 130, "Service Mode: [deaktiviert]"},
        {"spring rate", [](CCalDeviceData& d) { d.SpringRate = 12.5; }, 2, 214, 0, 110, "12.500 KN/mm"},
        {"device clock",
         [](CCalDeviceData& d) {
             // Day and month are read digit by digit from the hex form: the low bytes 0x12 and
             // 0x31 become 31.12.
             d.DeviceDate = 0x00441231;
             // The hex digits are the clock's decimal digits: 0x134509 is 13:45:09.
             d.DeviceTime = 0x00134509;
         },
         0, 90, 0, 113, "31.12.2014 13:45:09"},
        {"test force on page 5", [](CCalDeviceData& d) { d.ResultBlock[5] = 12345; }, 5, 45, 0, 71,
         "Kraft: 12.345KN"},
        {"calibration temperature without reference AD",
         [](CCalDeviceData& d) { d.Info.SetCalibrationTemperature(3000); }, 2, 217, 0, 66, "TCal: -----"},
        {"calibration temperature",
         [](CCalDeviceData& d) {
             // 3000 x 25000 / 4000 = 18750, shown as 18.75. The case before leaves B at 0 and gets
             // dashes, where the live temperature shows 0.00.
             d.Info.SetCalibrationTemperature(3000);
             d.Info.SetTemperatureScaleA(25000);
             d.Info.SetTemperatureScaleB(4000);
         },
         2, 217, 0, 66, "TCal: 18.75'C"},
        {"target", [](CCalDeviceData& d) { d.MaxRawHeight = 2000; }, 1, 166, 1, 21, "Target: 2000"},
        {"free", [](CCalDeviceData& d) { d.Word166 = 12; }, 1, 166, 0, 19, "Free:   12"},
        {"correction adjust", [](CCalDeviceData& d) { d.Word165 = -7; }, 1, 165, 0, 20, "Adjust:   -7"},
        {"zero height AD on page 1", [](CCalDeviceData& d) { d.Info.SetReferenceRawHeight(3790); }, 1, 218, 0,
         134, "3790"},
        {"zero height without a height table", [](CCalDeviceData& d) { d.Info.SetReferenceRawHeight(3790); },
         2, 218, 0, 137, "-----"},
        {"8 kN position", [](CCalDeviceData& d) { d.Info.SetPosition8000N(7000); }, 1, 216, 0, 139, "7000"},
        {"temperature reference",
         [](CCalDeviceData& d) {
             // The reference is A plus the offset with no reading involved: 25000 - 300 = 24700,
             // shown as 24.70.
             d.Info.SetTemperatureScaleA(25000);
             d.Info.SetTemperatureOffset(-300);
         },
         0, 230, 0, 11, "24.70"},
        {"voltage reference",
         [](CCalDeviceData& d) {
             // 12000 + 120 = 12120, shown as 12.12; B is not needed here.
             d.Info.SetVoltageScaleA(12000);
             d.Info.SetVoltageOffset(120);
         },
         0, 234, 0, 15, "12.12"},
        {"cycle count", [](CCalDeviceData& d) { d.Info.SetCyclesLeft(4711); }, 0, 238, 0, 3, "4711"},
        {"cycle limit", [](CCalDeviceData& d) { d.Info.SetTotalCycles(100000); }, 0, 238, 1, 115, "100000"},
        {"height offset", [](CCalDeviceData& d) { d.Info.SetHeightZeroOffset(-25); }, 2, 215, 0, 107, "-25"},
        {"serial number", [](CCalDeviceData& d) { d.Info.SetSerialNumber("SN-0815"); }, 0, 241, 0, 7,
         "SN-0815"},
        {"serial number in UTF-8", [](CCalDeviceData& d) { d.Info.SetSerialNumber("Größe"); }, 0, 241, 0, 7,
         "Größe"},
        {"serial number in Windows-1252",
         [](CCalDeviceData& d) {
             // The literal is split because a hex escape takes every hex digit that follows, and
             // the final e would become part of \xDF. The two bytes are not valid UTF-8, so the
             // text is read as Windows-1252.
             d.Info.SetSerialNumber(
                 "Gr\xF6\xDF"
                 "e");
         },
         0, 241, 0, 7, "Größe"},
    };
    // Each case gets its own block and view, so no value or text carries over and the order of the
    // cases does not matter.
    for (const DisplayCase& c : cases) {
        SCOPED_TRACE(c.name);
        CCalDeviceData data;
        c.setup(data);
        test::RecordingCalibrationView view;
        CCalibrationValues values(view, store_);
        values.SetData(&data);
        view.SetPage(c.page);
        values.UpdateDisplay(c.command, c.index);
        EXPECT_EQ(view.TextOf(c.page, c.local), c.expected);
    }
}

TEST_F(CalibrationValuesTest, ControlsThePageLacksAreNotWritten) {
    data_.ResultBlock[5] = 12345;
    view_.SetPage(4);  // page 4 has a static 71, but the test force is shown on page 5 only
    values_.UpdateDisplay(45, 0);
    values_.UpdateDisplay(218, 0);  // neither page 1 nor 2
    values_.UpdateDisplay(253, 0);  // button 130 is on page 0
    // A command without a display is ignored.
    values_.UpdateDisplay(4711, 0);
    EXPECT_TRUE(view_.Writes().empty());

    view_.SetPage(0);
    values_.UpdateDisplay(253, 0);
    ASSERT_EQ(view_.Writes().size(), 1u);
    EXPECT_EQ(view_.Writes()[0].id, 40130);
    // The count must stay at 1: the new text is compared with what the control already holds.
    values_.UpdateDisplay(253, 0);  // the same text again is not written
    EXPECT_EQ(view_.Writes().size(), 1u);

    // Without a block the fill and the display return without writing.
    values_.SetData(nullptr);
    values_.FillModelCombo(true);
    values_.UpdateDisplay(162, 0);
    EXPECT_EQ(view_.Writes().size(), 1u);
}

TEST_F(CalibrationValuesTest, SliderCheckAndGainComboFollowTheDevice) {
    data_.MotorPosition = 5000;
    data_.Word183 = 20000;
    data_.Flag165 = 1;
    data_.Word157[0] = 3;
    view_.SetPage(1);
    values_.UpdateDisplay(182, 0);
    // Index 1 of command 165 sets the check box from Flag165; index 0 would write the adjust text.
    values_.UpdateDisplay(165, 1);
    EXPECT_EQ(view_.TextOf(1, 47), "Position: 5000");
    EXPECT_EQ(view_.At(1, 51).maximum, 20000);
    EXPECT_EQ(view_.At(1, 51).position, 5000);
    EXPECT_TRUE(view_.At(1, 23).checked);

    view_.SetPage(4);
    // The test supplies the gain entries, as the command is expected only to select one.
    // Word157[0] is an entry index and not the factor: 3 selects "8-fach".
    for (int i = 0; i < 8; ++i) view_.AddComboItem(44034, std::to_string(1 << i) + "-fach");
    values_.UpdateDisplay(157, 0);
    EXPECT_EQ(view_.At(4, 34).sel, 3);
}

TEST_F(CalibrationValuesTest, TestRowsShowTheAnsweredStepAndCommand42EmptiesThem) {
    view_.SetPage(4);
    data_.ResultBlock[0] = 1;    // test step index
    data_.ResultBlock[1] = 150;  // reference height
    // The index passed equals the step in ResultBlock[0], so the row of step 1 is written.
    values_.UpdateDisplay(43, 1);
    EXPECT_EQ(view_.TextOf(4, 78), "VIZ: 150µm");

    data_.ResultBlock[0] = 0;
    // The log still holds the text written for step 1, which would hide whether the next calls
    // write.
    view_.ClearWrites();
    // The block now answers step 0 while the calls ask for steps 1 and 7; a mismatch writes
    // nothing, so a late answer cannot land in the wrong row.
    values_.UpdateDisplay(43, 1);
    values_.UpdateDisplay(44, 1);
    values_.UpdateDisplay(46, 7);
    EXPECT_TRUE(view_.Writes().empty());

    data_.ResultBlock[3] = 2500;  // reference force
    data_.ResultBlock[4] = 812;   // force reading
    for (int i = 0; i < 3; ++i)
        for (int c : {43, 44, 46}) {
            // Step and index move together so that all nine fields get a text, which command 42
            // then has to empty. Rows lie four ids apart: 74 to 76, 78 to 80 and 82 to 84.
            data_.ResultBlock[0] = i;
            values_.UpdateDisplay(c, i);
        }
    EXPECT_EQ(view_.TextOf(4, 79), "VIZ: 2.500KN");
    EXPECT_EQ(view_.TextOf(4, 84), "Force: 812 AD");

    // Clears the step values, so the texts in 70 to 72 can come only from the result words set
    // next.
    data_.ResultBlock = {};
    data_.ResultBlock[6] = 90;    // result reference height
    data_.ResultBlock[7] = 8000;  // result reference force
    data_.ResultBlock[8] = 1234;  // live force reading
    values_.UpdateDisplay(42, 0);
    for (int id : {74, 75, 76, 78, 79, 80, 82, 83, 84}) EXPECT_EQ(view_.TextOf(4, id), "") << id;
    EXPECT_EQ(view_.TextOf(4, 70), "VIZ: 90µm");
    EXPECT_EQ(view_.TextOf(4, 71), "VIZ: 8.000KN");
    EXPECT_EQ(view_.TextOf(4, 72), "Force: 1234 AD");

    view_.SetPage(5);
    // Page 5 has a single row: command 43 writes it although index -1 does not match step 2.
    data_.ResultBlock[0] = 2;
    data_.ResultBlock[1] = 77;
    // The text is put in directly so that a write by command 44 would show; ResultBlock[3] is 0
    // and could not give 1.000KN.
    view_.At(5, 71).text = "Kraft: 1.000KN";
    values_.UpdateDisplay(43, -1);
    values_.UpdateDisplay(44, -1);
    EXPECT_EQ(view_.TextOf(5, 70), "Höhe: 77µm");
    EXPECT_EQ(view_.TextOf(5, 71), "Kraft: 1.000KN");
}

TEST_F(CalibrationValuesTest, PositionAndHeightStepCombosShowEachPointsState) {
    // Combo entry 0 is the 8 kN position, so point 0 appears as entry 1. Entry k stands for motor
    // position k x 2000.
    data_.Info.SetPositionPoint(0, {1000, 2000, 3000, 1});
    // Height steps have no extra entry in front: point 1 is entry 1, labelled 4000N.
    data_.Info.SetHeightPoint(1, {2000, 3000, 500, 1});
    view_.SetPage(3);
    values_.FillPositionCombo(true);
    const std::vector<std::string> positions = Items(3, 131);
    ASSERT_EQ(positions.size(), 11u);
    EXPECT_EQ(positions[0], "(8KN-Position)");
    EXPECT_EQ(positions[1], "MP:2000 [kalibriert]");
    EXPECT_EQ(positions[2], "MP:4000 [nicht kalibriert]");
    EXPECT_EQ(positions[10], "MP:20000 [nicht kalibriert]");
    EXPECT_EQ(view_.At(3, 131).sel, 0);

    view_.SetComboSel(43131, 4);
    // False keeps the user's choice over a refill; true goes back to entry 0.
    values_.FillPositionCombo(false);
    EXPECT_EQ(view_.At(3, 131).sel, 4);
    values_.FillPositionCombo(true);
    EXPECT_EQ(view_.At(3, 131).sel, 0);

    view_.SetPage(2);
    values_.FillHeightSteps(false);  // nothing selected before: the first step
    const std::vector<std::string> steps = Items(2, 62);
    ASSERT_EQ(steps.size(), 10u);
    EXPECT_EQ(steps[0], "2000N [nicht kalibriert]");
    EXPECT_EQ(steps[1], "4000N [kalibriert]");
    EXPECT_EQ(steps[9], "20000N [nicht kalibriert]");
    EXPECT_EQ(view_.At(2, 62).sel, 0);
}

TEST_F(CalibrationValuesTest, SelectedStepAndPositionPickThePointShown) {
    test::FillSampleCalibration(data_);
    view_.SetPage(2);
    values_.FillHeightSteps(true);
    // Step 2 of the sample is force 2000, height value 3000 and height 1400, the values expected
    // below.
    view_.SetComboSel(42062, 2);
    values_.UpdateDisplay(203, 0);  // step saved: the selected step again
    EXPECT_EQ(view_.TextOf(2, 55), "2000");
    EXPECT_EQ(view_.TextOf(2, 57), "1400");
    EXPECT_EQ(view_.TextOf(2, 59), "1400");
    EXPECT_EQ(view_.TextOf(2, 68), "3000 (22%)");  // 100 - 3000 x 100 / 3800
    // Page 2 has no position combo: it counts as the 8 kN entry.
    values_.UpdateDisplay(190, 0);
    EXPECT_EQ(view_.TextOf(2, 55), "8000");

    view_.SetPage(3);
    values_.FillPositionCombo(true);
    values_.UpdateDisplay(190, 0);
    values_.UpdateDisplay(191, 0);
    EXPECT_EQ(view_.TextOf(3, 55), "8000");
    EXPECT_EQ(view_.TextOf(3, 68), " 900 (77%)");  // the height value at 0 µm
    // Entry 3 is position point 2, since entry 0 is the 8 kN position: force 2000 and height value
    // 3000.
    view_.SetComboSel(43131, 3);
    values_.UpdateDisplay(190, 0);
    values_.UpdateDisplay(191, 0);
    EXPECT_EQ(view_.TextOf(3, 55), "2000");
    EXPECT_EQ(view_.TextOf(3, 68), "3000 (22%)");
    // Page 3 has no height-step combo: the first step.
    values_.UpdateDisplay(198, 0);
    EXPECT_EQ(view_.TextOf(3, 55), "0");
}

TEST_F(CalibrationValuesTest, ZeroPointGroupsOfPage2) {
    // Sample heights fall from 1800 to 0 µm in steps of 200, so 0 µm is the last point until an
    // offset moves the table.
    test::FillSampleCalibration(data_);
    data_.Info.SetHeightZeroOffset(-100);  // heights 1700 µm down to -100 µm: 0 µm lies inside
    view_.SetPage(2);
    values_.UpdateDisplay(215, 0);  // offset answer: offset, then the steps and groups
    EXPECT_EQ(view_.TextOf(2, 107), "-100");
    EXPECT_EQ(Items(2, 62).size(), 10u);
    EXPECT_EQ(view_.TextOf(2, 92), "0µm");
    // With the offset, 0 µm lies midway between point 8 (100 µm, 8000 N, value 1200) and point 9
    // (-100 µm, 9000 N, value 900), which gives 8500 N and 1050.
    EXPECT_EQ(view_.TextOf(2, 90), "8.500KN");
    EXPECT_EQ(view_.TextOf(2, 94), "1050 [1.28V]");
    // The percentage is taken from half the target, 3800 / 2 = 1900.
    EXPECT_EQ(view_.TextOf(2, 96), "44.7%");  // 100 - 1050 x 100 / 1900
    // The second group starts from 8 kN and finds the height there: point 8 matches exactly, so no
    // value between points is needed.
    EXPECT_EQ(view_.TextOf(2, 101), "8.000KN");
    EXPECT_EQ(view_.TextOf(2, 105), "1200 [1.46V]");
    EXPECT_EQ(view_.TextOf(2, 103), "100µm");

    // Integer halving gives 0, so the percentage has no divisor and reads "fehlt", while the
    // interpolated value beside it stays.
    data_.MaxRawHeight = 1;  // half the target is 0
    values_.FillHeightSteps(false);
    EXPECT_EQ(view_.TextOf(2, 94), "1050 [1.28V]");
    EXPECT_EQ(view_.TextOf(2, 96), "fehlt");

    // A zero on the edge does not count as inside the table, so the whole group reads "fehlt".
    data_.Info.SetHeightZeroOffset(0);  // 0 µm is the last point: outside
    values_.FillHeightSteps(false);
    for (int id : {92, 90, 94, 96}) EXPECT_EQ(view_.TextOf(2, id), "fehlt") << id;
}

TEST_F(CalibrationValuesTest, ModelComboSelectsTheReportedModel) {
    view_.SetPage(0);
    data_.Info.SetModelNumber(kModelNumberZem7103);
    values_.FillModelCombo(true);
    EXPECT_EQ(Items(0, 8), (std::vector<std::string>{"ZEM7200", "ZEM7101", "ZEM7103"}));
    EXPECT_EQ(view_.At(0, 8).sel, 2);

    data_.Info.SetModelNumber(1234);
    // The unknown number 1234 is not looked up here, because false leaves the selection alone.
    // Command 240 does look it up and falls back to entry 0.
    values_.FillModelCombo(false);  // keeps the selection
    EXPECT_EQ(view_.At(0, 8).sel, 2);
    values_.UpdateDisplay(240, 0);
    EXPECT_EQ(view_.At(0, 8).sel, 0);
    data_.Info.SetModelNumber(kModelNumberZem7101);
    values_.FillModelCombo(true);
    EXPECT_EQ(view_.At(0, 8).sel, 1);
    // Number and combo index must map back to each other, or a model picked in the combo would
    // stand for another number.
    EXPECT_EQ(ModelNumberOf(ModelIndexOf(kModelNumberZem7101)), kModelNumberZem7101);
}

TEST_F(CalibrationValuesTest, ForcePointListEndsAtTheFirstPointNotSet) {
    test::FillSampleCalibration(data_);
    // Points 4 and up are still set, but the list stops at the gap and shows three rows.
    data_.Info.SetForcePoint(3, {});
    view_.SetPage(0);  // the list of page 4 is filled whatever page is shown
    values_.FillForcePointList();
    CListCtrlEx& list = view_.ListOf(4, 86);
    EXPECT_EQ(test::ListColumn(list, 0), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(list.GetItemText(1, 1), "500 N");
    EXPECT_EQ(list.GetItemText(1, 2), "1700 µm");  // height at 3450, between the points at 3600 and 3300
    EXPECT_EQ(list.GetItemText(1, 3), "200 AD");
    EXPECT_EQ(list.GetItemText(1, 4), "3450 AD");
    // The last row is marked, here the third of three.
    EXPECT_EQ(list.GetSelectionMark(), 2);
    EXPECT_EQ(list.GetExtendedStyle(), kCalListStyle);

    data_.Info.SetForcePoint(0, {5000, 100, 10, 0, 1});  // beyond the target: no height
    values_.FillForcePointList();
    EXPECT_EQ(list.GetItemText(0, 2), "außerhalb");

    // With the first point not set the list is empty whatever follows, and the old rows must be
    // gone.
    data_.Info.SetForcePoint(0, {});
    values_.FillForcePointList();
    EXPECT_EQ(list.GetItemCount(), 0);
    EXPECT_EQ(list.GetSelectionMark(), -1);
}

TEST_F(CalibrationValuesTest, TestPointListShowsForceAndHeightOfEachPoint) {
    test::FillSampleCalibration(data_);
    // Ends the list after two rows although the later sample points are set.
    data_.TestTable[2] = {};
    // The force comes from the force table: reading 200 is force point 1, 500 N. Height value 3450
    // lies midway between 1800 and 1600 µm.
    data_.TestTable[0] = {3450, 200, 0, 1};  // the reading of force point 1
    data_.TestTable[1] = {4000, 200, 0, 1};  // above the target: no height
    values_.FillTestPointList();
    CListCtrlEx& list = view_.ListOf(5, 86);
    ASSERT_EQ(list.GetItemCount(), 2);
    EXPECT_EQ(list.GetItemText(0, 1), "0.500 KN");
    EXPECT_EQ(list.GetItemText(0, 2), "1700 µm");
    EXPECT_EQ(list.GetItemText(1, 2), "out of range!");
    EXPECT_EQ(list.GetSelectionMark(), 1);
}

}  // namespace
}  // namespace zem

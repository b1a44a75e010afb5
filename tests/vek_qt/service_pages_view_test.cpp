// The raw command, VT5200 and crimp position pages offscreen against the
// press simulator, with the real controller.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>

#include "tests/vek/controller_fixture.h"
#include "tests/vek_qt/keep_picture.h"
#include "vekstation/CrimpPositionView.h"
#include "vekstation/QmvDataView.h"
#include "vekstation/RepeatControlView.h"
#include "vekstation/VekCmdView.h"
#include "vekstation/Vt5200HwInfoView.h"

namespace vek {
namespace {

using vexo::test::Bytes;

// The first byte of a parameter telegram; the parameter number follows, and in a write the value
// as two bytes. {kSetPar, 19, 0, 99} writes 99 to parameter 19.
constexpr uint8_t kSetPar = 50, kGetPar = 51;

// High byte first: 316 becomes 0x01, 0x3C. Bits above the lower 16 are dropped.
Bytes Word(int v) { return {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)}; }

// Sends the key presses with key code 0, so the widget can judge them by their text alone.
// sendEvent returns after the widget has handled the event, so the effect can be checked at once.
void Type(QWidget* w, const QString& text) {
    for (QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &press);
    }
}

class ServicePagesViewTest : public ControllerTest {
protected:
    // Runs before the ControllerTest base is destroyed, while the controller and the press are
    // still there. The controller is stopped first, so that it no longer works with the press when
    // the pending entries are dropped.
    ~ServicePagesViewTest() override {
        StopController();
        press.ClearPending();
    }
    // The tests rely on a call returning just what was sent since the previous call, so reading it
    // also sets the starting point for the next check.
    std::vector<Bytes> Sent() { return SentSince(press, mark); }
};

TEST_F(ServicePagesViewTest, VekCmdSendsTheChosenCommandAndShowsItsReply) {
    TVekCmdView view(&prompt);
    int resets = 0;
    view.Model().ResetPanel = [&] { ++resets; };
    // ASSERT, because row 36 is chosen further down and must exist.
    ASSERT_EQ(view.lbPredefinedCmds->count(), 43);
    EXPECT_EQ(view.lbPredefinedCmds->currentRow(), 0);
    EXPECT_TRUE(view.rbHex->isChecked());
    EXPECT_EQ(view.memResult->toPlainText(), "");
    // 256 bytes at eight to a line make 32 lines. A decimal cell is three characters wide plus a
    // blank.
    view.rbDec->click();  // the start buffer 0 .. 255
    EXPECT_EQ(view.memResult->document()->blockCount(), 32);
    EXPECT_EQ(view.memResult->document()->firstBlock().text(), "  0   1   2   3   4   5   6   7 ");

    // Typing: only blank, "$", digits and hex letters, upper case, three at most.
    Type(view.edCmd, "3cgz$9");
    // "3" stays, "c" becomes "C", "g" and "z" are dropped, "$" is the third character and so "9"
    // no longer fits. The position is not checked: "$" may also stand last.
    EXPECT_EQ(view.edCmd->text(), "3C$");
    view.edCmd->clear();

    view.Show(controller.get());
    press.Answer(VEK_CMD_GET_ID, {ToBytes("R51A000001")});
    view.lbPredefinedCmds->setCurrentRow(36);
    // Takes over the chosen row: command, expected reply size, an empty result box. Nothing is
    // sent yet; the first telegram comes with btSend.
    view.Button1->click();
    EXPECT_EQ(view.edCmd->text(), "$3C");
    EXPECT_EQ(view.seResultSize->value(), 10);
    EXPECT_EQ(view.memResult->toPlainText(), "");
    view.rbHex->click();
    view.btSend->click();
    // A single byte, as there is no parameter to follow the command.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{0x3C}}));
    EXPECT_EQ(resets, 1);
    // Ten bytes: eight on the first line, two on the second. Each cell ends in a blank, also
    // before the line break.
    EXPECT_EQ(view.memResult->toPlainText(), "$52 $35 $31 $41 $30 $30 $30 $30 \n$30 $31 ");
    // Changing the format shows the bytes already received in the new form; the empty Sent() below
    // also proves that this asks the press nothing.
    view.rbAscii->click();
    EXPECT_EQ(view.memResult->toPlainText(), "'R' '5' '1' 'A' '0' '0' '0' '0' \n'0' '1' ");
    EXPECT_EQ(LineCount("[Vek Tx] VekCmd"), 1);
    view.show();
    Keep(view, "vek_cmd.png");

    // A parameter that is not a number: nothing goes out.
    view.edParameter->setText("1 X 3");
    view.btSend->click();
    // "1" alone would be valid, but the wrong "X" stops the whole command before its first byte,
    // and the ResetPanel hook is not called either.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(resets, 1);
    // A refused command: the error box, the result box as it was.
    press.Answer(VEK_CMD_GET_ID, {{}, true});
    // With "1 X 3" still in the field the command would not reach the press, and its refusal could
    // not be tested.
    view.edParameter->clear();
    view.btSend->click();
    // One box in the whole test, so the wrong parameter above raised none through this prompt.
    EXPECT_EQ(prompt.count(), 1u);
    EXPECT_EQ(view.memResult->toPlainText(), "'R' '5' '1' 'A' '0' '0' '0' '0' \n'0' '1' ");
}

TEST_F(ServicePagesViewTest, Vt5200ShowsTheBoardRecords) {
    // Builds the identification record: print art (2 bytes), article number (10), index (4), year
    // (2), week (1), run number (2) and a last byte, 22 in all.
    Bytes id = Word(7);
    // The explicit length keeps the padding zeros, which a plain literal would lose at the first
    // one. They must not show up in the field.
    for (char c : std::string("4711-12\0\0\0", 10)) id.push_back(static_cast<uint8_t>(c));
    for (char c : std::string("C\0\0\0", 4)) id.push_back(static_cast<uint8_t>(c));
    // 0x07E3 is 2019, then week 12, and 0x0102 is run number 258.
    for (uint8_t b : {0x07, 0xE3, 12, 0x01, 0x02, 0}) id.push_back(b);
    press.Answer(kGetPar, 193, {id});
    Bytes info(27, 0);
    const std::string notation =
                          "VT5200 M\xFC"
                          "nchen",
                      custom = "ACME";
    // The notation starts at byte 0 and the custom text at byte 20; the zeros between them end the
    // notation.
    std::copy(notation.begin(), notation.end(), info.begin());
    std::copy(custom.begin(), custom.end(), info.begin() + 20);
    press.Answer(kGetPar, 194, {info});

    TVt5200HwInfoView view(&prompt);
    view.Show(controller.get());
    EXPECT_EQ(view.edPrintArt->text(), "(7) VT5200");
    EXPECT_EQ(view.edArticleNumber->text(), "4711-12");
    EXPECT_EQ(view.edIndex->text(), "C");
    EXPECT_EQ(view.edYear->text(), "2019");
    EXPECT_EQ(view.edWeek->text(), "12");
    EXPECT_EQ(view.edRunNumber->text(), "258");
    // The single byte 0xFC from the press has to arrive as the character that UTF-8 writes as C3
    // BC.
    EXPECT_EQ(view.edNotation->text(), QString::fromUtf8("VT5200 M\xC3\xBCnchen"));
    EXPECT_EQ(view.edCustom->text(), "ACME");
    view.show();
    Keep(view, "vt5200_hw_info.png");

    // "Get Parameter" with a refused information record: the identification anew, the error box.
    id[1] = 5;
    press.Answer(kGetPar, 193, {id});
    press.Answer(kGetPar, 194, {{}, true});
    // The two records are taken over separately: the first one read well and changes its fields,
    // the refused second leaves "ACME" standing.
    view.Button1->click();
    EXPECT_EQ(view.edPrintArt->text(), "(5) undefined");
    EXPECT_EQ(view.edCustom->text(), "ACME");
    EXPECT_EQ(prompt.count(), 1u);
}

TEST_F(ServicePagesViewTest, CrimpPositionBarShowsThePressAndWritesOnlyTheUsersMoves) {
    // A zero for parameter reads in general, then particular values for 19, 240 and 22.
    press.Answer(kGetPar, {Word(0)});
    press.Answer(kGetPar, 19, {Word(50)});
    press.Answer(kGetPar, 240, {Word(316)});
    press.Answer(kGetPar, 22, {Word(2345)});
    press.Answer(VEK_CMD_GET_QUALITY, {Word(0)});
    TCrimpPositionView view(ui, timers, &prompt);
    EXPECT_EQ(view.CrimpPositionTrackBar->orientation(), Qt::Vertical);
    EXPECT_EQ(view.CrimpPositionTrackBar->value(), 20);
    EXPECT_TRUE(view.ckDebugQmvTeach->isChecked());
    view.Show(controller.get());
    // The bar runs against the position: bar = 100 - position, and 50 is its own mirror image. The
    // fields show the position times 10 and times 4, here 500 and 200.
    EXPECT_EQ(view.CrimpPositionTrackBar->value(), 50);
    EXPECT_EQ(view.edNominalCrimpPosition_um->text(), "500");
    EXPECT_EQ(view.edNominalCrimpPosition_Inc->text(), "200");
    // Setting the bar from the press must not count as a move of the user, or the value just read
    // would be written back.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 19}}));

    view.CrimpPositionTrackBar->setValue(0);  // as the user drags it
    EXPECT_EQ(view.edNominalCrimpPosition_um->text(), "1000");
    EXPECT_EQ(view.edNominalCrimpPosition_Inc->text(), "400");
    // Bar 0 is position 100. The second telegram, for parameter 20, goes out while ckDebugQmvTeach
    // is ticked.
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 19, 0, 100}, {kSetPar, 20, 0, 1}}));
    // The bar already stands at 0, so there is no move and no telegram.
    view.SbIncreaseCrimpheight->click();
    EXPECT_TRUE(Sent().empty());
    // Takes the tick away: the next move writes parameter 19 alone.
    view.ckDebugQmvTeach->click();
    view.SbDecreaseCrimpheight->click();
    EXPECT_EQ(view.CrimpPositionTrackBar->value(), 1);
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kSetPar, 19, 0, 99}}));

    // A press outside the bar: shown, the bar left alone, nothing written.
    press.Answer(kGetPar, 19, {Word(120)});
    view.Show(controller.get());
    // Position 120 would be bar -20, which the bar cannot show. It keeps 1 from the last move,
    // while the fields give the true 1200 and 480.
    EXPECT_EQ(view.CrimpPositionTrackBar->value(), 1);
    EXPECT_EQ(view.edNominalCrimpPosition_um->text(), "1200");
    EXPECT_EQ(view.edNominalCrimpPosition_Inc->text(), "480");
    EXPECT_EQ(Sent(), (std::vector<Bytes>{{kGetPar, 19}}));

    // A crimp: the actual values; a logged row.
    press.Answer(kGetPar, 19, {Word(80)});
    view.Show(controller.get());
    view.Model().Table.AddEntry({2345, 316, 0, 0, 0, 0});
    // Three reads of the same parameter 104, told apart by their order alone: 310, 42 and 560 end
    // up in ed_i2t_mot, ed_ths and ed_UKZ.
    press.AnswerNext(kGetPar, 104, {Word(310)});
    press.AnswerNext(kGetPar, 104, {Word(42)});
    press.AnswerNext(kGetPar, 104, {Word(560)});
    press.SendMessage(VEK_CMD_READY);
    // The values are read after the message, so the controller must run first. Parameter 240 gives
    // 316 increments: 316 / 4 * 10 = 790. The nominal position 80 is 320 increments, hence the
    // difference of 4.
    ASSERT_TRUE(RunUntil([&] { return view.edActualCrimpPosition_um->text() == "790"; }));
    EXPECT_EQ(view.edDifferenceCrimpPosition_inc->text(), "4");
    EXPECT_EQ(view.edDebugPeakForce->text(), "2345");
    EXPECT_EQ(view.ed_i2t_mot->text() + " " + view.ed_ths->text() + " " + view.ed_UKZ->text(), "310 42 560");
    EXPECT_EQ(view.F1Book1->Table->model()->index(1, 1).data().toString(), "316");
    view.show();
    Keep(view, "crimp_position.png");
    view.btClear->click();
    EXPECT_EQ(view.F1Book1->Table->model()->index(1, 0).data().toString(), "");
}

}  // namespace
}  // namespace vek

/*
 * Shows the hardware record of the device in eight read-only edits. Data flows one way: Show or
 * the button lets the model read inside RunPageAction, and ShowModel then copies the model's
 * strings into the edits. OnChanged triggers the same copy while the model is at work. The edits
 * stay empty until the first of these calls.
 */
#include "vekstation/Vt5200HwInfoView.h"

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "vekstation/PageAction.h"

namespace vek {

TVt5200HwInfoView::TVt5200HwInfoView(vexo::IUserPrompt* prompt, QWidget* parent)
    : QWidget(parent), prompt_(prompt) {
    setObjectName("fraVT5200HwInfo");
    setFixedSize(720, 489);
    auto* title = new QLabel("VT5200 Hardware Info", this);
    QFont bold("Tahoma");
    bold.setBold(true);
    title->setFont(bold);
    title->setGeometry(8, 4, 250, 20);

    auto row = [this](const char* caption, const char* name, int y, int width) {
        auto* label = new QLabel(caption, this);
        // The caption sits 3 pixels below the top of its 23 pixel high edit, which centres its 17
        // pixels.
        label->setGeometry(16, y + 3, 130, 17);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        edit->setGeometry(150, y, width, 23);
        return edit;
    };
    edPrintArt = row("Print Art:", "edPrintArt", 40, 160);
    edArticleNumber = row("Article Number:", "edArticleNumber", 70, 160);
    edIndex = row("Index:", "edIndex", 100, 80);
    edYear = row("Year:", "edYear", 130, 80);
    edWeek = row("Week:", "edWeek", 160, 80);
    edRunNumber = row("Sequential Number:", "edRunNumber", 190, 80);
    edNotation = row("Notation:", "edNotation", 240, 240);
    edCustom = row("Custom:", "edCustom", 270, 160);
    Button1 = new QPushButton("Get Parameter", this);
    Button1->setObjectName("Button1");
    Button1->setGeometry(16, 450, 120, 25);
    connect(Button1, &QPushButton::clicked, this, [this] { GetParameter(); });
    model_.OnChanged = [this] { ShowModel(); };
}

// The model outlives this body, so its callback into the page is cut first.
TVt5200HwInfoView::~TVt5200HwInfoView() { model_.OnChanged = nullptr; }

void TVt5200HwInfoView::Show(TVekController* controller) {
    RunPageAction(prompt_, [&] { model_.Show(controller); });
    ShowModel();
}

// ShowModel follows the action, so the edits show the model's state even if OnChanged was not
// called.
void TVt5200HwInfoView::GetParameter() {
    RunPageAction(prompt_, [&] { model_.ReadHwInfo(); });
    ShowModel();
}

void TVt5200HwInfoView::ShowModel() {
    // Pairs each edit with the address of its model string; a new field needs its entry here to be
    // displayed.
    const std::pair<QLineEdit*, const std::string*> edits[] = {
        {edPrintArt, &model_.edPrintArt}, {edArticleNumber, &model_.edArticleNumber},
        {edIndex, &model_.edIndex},       {edYear, &model_.edYear},
        {edWeek, &model_.edWeek},         {edRunNumber, &model_.edRunNumber},
        {edNotation, &model_.edNotation}, {edCustom, &model_.edCustom},
    };
    for (const auto& [edit, text] : edits) edit->setText(QString::fromStdString(*text));
}

}  // namespace vek

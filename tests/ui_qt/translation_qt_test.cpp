/*
 * Checks that dialogs and menus take their texts from the program-wide language store by numeric
 * id, and that the language combo is filled from it. The fixture loads the store before each test,
 * and Make and Command give widgets and menu actions the ids that the store's rows are keyed by. A
 * dialog translates itself when it is first shown; after a change of language the tests call
 * TranslateWindow or TranslateMenu themselves. As the store outlives a test, the fixture sets
 * language 1, English, again at the end.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTreeWidget>

#include "platform/qt/control_id.h"
#include "ui_qt_test_support.h"
#include "zem/ui/qt/lang_dialog.h"
#include "zem/ui/qt/qt_translation.h"

namespace zem::qt {
namespace {

using vexo::qt::SetControlId;

// Makes a child widget that its parent owns. The text goes through SetWidgetText because the kinds
// differ: a group box has a title where a button has a text.
template <typename W>
W* Make(QWidget* parent, int id, const char* text) {
    auto* w = new W(parent);
    SetControlId(w, id);
    QtWindowModel::SetWidgetText(w, text);
    return w;
}

// A settings dialog as a dialog template would build it.
class SettingsDialog final : public CLangDialog {
public:
    // 120 is both the dialog id and the id of its caption in the store. Several texts set here
    // differ from the stored ones, such as "OK" against "Ok", so a translation shows even in
    // English.
    SettingsDialog() : CLangDialog(120) {
        setWindowTitle("ZEM settings");
        ok = Make<QPushButton>(this, 1, "OK");
        cancel = Make<QPushButton>(this, 2, "Cancel");
        group = Make<QGroupBox>(this, 1300, "Units");
        // Its parent is the group box, so the translation has to go deeper than the direct
        // children of the dialog.
        metric = Make<QCheckBox>(group, 1301, "Metric");  // inside the group box
        // The store has no row 1303, so this text has to survive.
        noText = Make<QLabel>(this, 1303, "No text for me");
        // Carries the same words as the Cancel button but no id. If it stays "Cancel" in German,
        // texts are replaced by id and not by their wording.
        noId = Make<QLabel>(this, -1, "Cancel");
        // Id 2 has a stored text, yet a control that starts empty has to stay empty.
        emptyLabel = Make<QLabel>(this, 2, "");
        // The store holds "Never used" for 1302, which would show up in the field if it were
        // translated.
        edit = Make<QLineEdit>(this, 1302, "");
        page = new QDialog(this, Qt::Widget);  // an embedded page translates itself
        pageButton = Make<QPushButton>(page, 2, "Cancel");
    }
    // Plain pointers, since each widget belongs to its Qt parent and goes with it.
    QPushButton *ok, *cancel, *pageButton;
    QGroupBox* group;
    QCheckBox* metric;
    QLabel *noText, *noId, *emptyLabel;
    QLineEdit* edit;
    QDialog* page;
};

class TranslationQtTest : public ::testing::Test {
protected:
    // Reloading for each test also undoes the placeholder values that the menu test changes.
    void SetUp() override { test::LoadTestTexts(); }
    void TearDown() override { g_languageStore.SetLanguage(1); }
};

TEST_F(TranslationQtTest, DialogTranslatesItselfByControlIdAndSwitchesLanguage) {
    SettingsDialog dialog;
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Program settings");
    EXPECT_EQ(dialog.ok->text(), "Ok");
    EXPECT_EQ(dialog.cancel->text(), "Cancel");
    EXPECT_EQ(dialog.metric->text(), "&Metric");
    EXPECT_EQ(dialog.noText->text(), "No text for me");
    // The lookup by id finds the check box inside the group box too.
    EXPECT_EQ(dialog.GetDlgItem(1301), dialog.metric);

    g_languageStore.SetLanguage(2);
    // The dialog is already open, so the new language is brought in by an explicit call.
    TranslateWindow(&dialog, dialog.GetDialogId());
    EXPECT_EQ(dialog.windowTitle(), "Programmeinstellungen");
    EXPECT_EQ(dialog.ok->text(), "Ok") << "empty German text falls back to English";
    EXPECT_EQ(dialog.cancel->text(), "Abbrechen");
    EXPECT_EQ(dialog.group->title(), "Einheiten");
    EXPECT_EQ(dialog.metric->text(), "&Metrisch");
    // Controls without id, with an empty text, or inside an embedded page keep their texts.
    EXPECT_EQ(dialog.noId->text(), "Cancel");
    EXPECT_EQ(dialog.emptyLabel->text(), "");
    EXPECT_EQ(dialog.edit->text(), "");
    // This button shares id 2 with dialog.cancel, which has become "Abbrechen"; only its place
    // inside the page keeps it out.
    EXPECT_EQ(dialog.pageButton->text(), "Cancel");

    g_languageStore.SetLanguage(1);
    TranslateWindow(&dialog, dialog.GetDialogId());
    // Going back works because the ids decide, not the German words now standing in the widgets.
    EXPECT_EQ(dialog.cancel->text(), "Cancel");
    EXPECT_EQ(dialog.windowTitle(), "Program settings");
}

TEST_F(TranslationQtTest, DialogIdWithoutTextKeepsItsCaption) {
    // No row 4711 exists. That leaves just the caption alone: the button in the same dialog is
    // still translated.
    CLangDialog dialog(4711);
    dialog.setWindowTitle("Resource caption");
    auto* cancel = Make<QPushButton>(&dialog, 2, "Cancel");
    g_languageStore.SetLanguage(2);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Resource caption");
    EXPECT_EQ(cancel->text(), "Abbrechen");
}

TEST_F(TranslationQtTest, DerivedTextsSetAfterInitWin) {
    class Derived final : public CLangDialog {
    public:
        Derived() : CLangDialog(120) { button = Make<QPushButton>(this, 2, "Cancel"); }
        bool OnInitDialog() override {
            // The base class translates the controls, so a text of one's own has to be set after
            // this call; set before, it would be replaced by the stored "Cancel".
            const bool result = CLangDialog::OnInitDialog();
            button->setText("Own");
            return result;
        }
        QPushButton* button;
    } dialog;
    dialog.show();
    EXPECT_EQ(dialog.button->text(), "Own");
    EXPECT_EQ(dialog.windowTitle(), "Program settings");
}

TEST_F(TranslationQtTest, BackgroundColourShowsThroughStaticsOnly) {
    CLangDialog dialog(120);
    auto* label = Make<QLabel>(&dialog, 1300, "Units");
    auto* tree = new QTreeWidget(&dialog);
    dialog.SetBackgroundColor(QColor(10, 20, 30));
    EXPECT_TRUE(dialog.HasBackground());
    // The label takes the colour into its palette but does not paint it itself, so the dialog
    // behind shows through.
    EXPECT_FALSE(label->autoFillBackground());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(10, 20, 30));
    // A tree keeps its own background, or its rows would stand on the dialog colour.
    EXPECT_NE(tree->viewport()->palette().color(QPalette::Base), QColor(10, 20, 30));
}

// The menu owns the action. Actions carry their id in the same way as widgets, which is how a
// command finds its text.
QAction* Command(QMenu* menu, int id, const char* text) {
    QAction* action = menu->addAction(text);
    SetControlId(action, id);
    return action;
}

TEST_F(TranslationQtTest, MenuBarTranslatesByCommandIdAndPopupNumber) {
    QMenuBar bar;
    QMenu* project = bar.addMenu("Project");
    QAction* open = Command(project, 57601, "Open");
    project->addSeparator();
    QAction* exit = Command(project, 57665, "Exit");
    QMenu* options = bar.addMenu("Options");
    QAction* curves = Command(options, 32174, "Curves");
    QMenu* device = options->addMenu("Device");
    QAction* settings = Command(device, 32173, "Settings");
    QMenu* empty = bar.addMenu("Unknown");  // no command with a text: keeps its title
    Command(empty, 32999, "Nothing");

    EXPECT_FALSE(TranslateMenu(&bar, 0));
    // Popups have no command id; their texts are numbered from 34000 by position, so the first is
    // 34001 and the second 34002.
    EXPECT_EQ(project->title(), "&Project");
    EXPECT_EQ(open->text(), "&Open...");
    EXPECT_EQ(exit->text(), "E&xit");
    EXPECT_EQ(options->title(), "&Options");
    EXPECT_EQ(curves->text(), "Curves");
    EXPECT_EQ(device->title(), "ZEM Device") << "popup 1 of base 20 is 34021";
    EXPECT_EQ(settings->text(), "Settings ZEM Device");
    EXPECT_EQ(empty->title(), "Unknown");
    EXPECT_EQ(vexo::qt::ControlId(open), 57601);
    // Position 1, right after the Curves command.
    EXPECT_EQ(options->actions().at(1)->menu(), device) << "the popup keeps its submenu";

    g_languageStore.SetLanguage(2);
    TranslateMenu(&bar, 0);
    EXPECT_EQ(project->title(), "&Projekt");
    EXPECT_EQ(open->text(), "Ö&ffnen...");
    EXPECT_EQ(curves->text(), "Kurven");
    // The German text of 34021 is empty, so the English "$ACTIVEDEVICE1$" is used, and its value
    // was taken while English was current. That is why no "Gerät" appears.
    EXPECT_EQ(device->title(), "ZEM Device");
    EXPECT_EQ(settings->text(), "Einstellungen ZEM Device");

    // Placeholder entries are recorded once and re-texted alone.
    CMenuTextEntryList entries;
    CollectMenuEntries(&bar, entries);
    // The Device title and the Settings command, the two entries whose texts hold a placeholder.
    ASSERT_EQ(entries.GetCount(), 2);
    // A marker: a full translation would overwrite it, while the pass over the recorded entries
    // has to leave it.
    open->setText("changed by hand");
    // Placeholders are numbered from 1 in the order they were added, so 1 is $DEVICE1$ and 3 is
    // $ACTIVEDEVICE1$. ApplyPlaceholders has to follow before the menu is given its texts again.
    g_languageStore.SetPlaceholderValue(1, "ZEM7200");
    g_languageStore.SetPlaceholderValue(3, "ZEM7200");
    g_languageStore.ApplyPlaceholders();
    RetranslateMenuEntries(&bar, entries);
    EXPECT_EQ(device->title(), "ZEM7200");
    EXPECT_EQ(settings->text(), "Einstellungen ZEM7200");
    EXPECT_EQ(open->text(), "changed by hand");
}

TEST_F(TranslationQtTest, LanguageComboListsTheLanguages) {
    QComboBox combo;
    QtLanguageCombo adapter(&combo);
    g_languageStore.SetLanguage(2);
    g_languageStore.FillLanguageCombo(&adapter, -1);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "English");
    EXPECT_EQ(combo.currentIndex(), 1);
    adapter.SetCurSel(5);
    EXPECT_EQ(combo.currentIndex(), -1);
}

}  // namespace
}  // namespace zem::qt

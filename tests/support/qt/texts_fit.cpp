/*
 * Measures the texts of a window's controls with each control's font and reports those that need
 * more pixels than they have. TextsThatDoNotFit walks the child widgets and picks a check by
 * control type; each check works out the needed and the available size and appends a message built
 * by Line to the one list. Nothing is painted or resized: the sizes are those the controls have at
 * the call, so the layout must be final by then.
 */
#include "tests/support/qt/texts_fit.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOption>

#include "platform/qt/control_id.h"

namespace zem::test {
namespace {

std::string Line(const char* kind, const QWidget* w, const QString& text, int needs, int has) {
    return std::string(kind) + " " + std::to_string(vexo::qt::ControlId(w)) + " '" + text.toStdString() +
           "' needs " + std::to_string(needs) + " px, has " + std::to_string(has) + " px";
}

// Widest line of a text; "&" marks of buttons are not drawn.
int TextWidth(const QFontMetrics& fm, QString text, bool mnemonic) {
    // The character after the mark is kept: "&Open" is measured as "Open", and "A && B" as "A &
    // B", since a doubled mark draws one ampersand.
    if (mnemonic) text.replace(QRegularExpression("&(.)"), "\\1");
    int widest = 0;
    // The font metrics measure a string as one run, so each line is measured alone and the widest
    // one decides.
    for (const QString& line : text.split('\n')) widest = std::max(widest, fm.horizontalAdvance(line));
    return widest;
}

void CheckLabel(const QLabel* label, std::vector<std::string>& cut) {
    const QString text = label->text();
    // Rich text holds markup that the font metrics would count as drawn characters, so such labels
    // are left out.
    if (text.isEmpty() || label->textFormat() == Qt::RichText) return;
    const QFontMetrics fm(label->font());
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
        // The width is the label's own and the height practically unlimited, so the result is the
        // height the wrapped text wants. Text that wraps to 45 px in a label 30 px high is
        // reported.
        const QRect needed = fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
        if (needed.height() > room.height())
            cut.push_back(Line("label(height)", label, text, needed.height(), room.height()));
        // A single word longer than the line is cut as well.
        for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
            // Wrapping breaks between words only, so a long word can run out at the side while the
            // height still fits.
            const int w = fm.horizontalAdvance(word);
            if (w > room.width()) cut.push_back(Line("label(word)", label, word, w, room.width()));
        }
        return;
    }
    const int needs = TextWidth(fm, text, false);
    if (needs > room.width()) cut.push_back(Line("label", label, text, needs, room.width()));
}

void CheckIndicatorButton(const QAbstractButton* button, QStyle::PixelMetric indicator,
                          QStyle::PixelMetric spacing, const char* kind, std::vector<std::string>& cut) {
    const QString text = button->text();
    if (text.isEmpty()) return;
    const QFontMetrics fm(button->font());
    const QStyle* style = button->style();
    // Indicator, gap and text share the button's width: 13 + 6 + 60 px need 79, which a button 75
    // px wide does not have.
    const int needs = style->pixelMetric(indicator, nullptr, button) +
                      style->pixelMetric(spacing, nullptr, button) + TextWidth(fm, text, true);
    if (needs > button->width()) cut.push_back(Line(kind, button, text, needs, button->width()));
}

void CheckPushButton(const QPushButton* button, std::vector<std::string>& cut) {
    const QString text = button->text();
    if (text.isEmpty()) return;
    const QFontMetrics fm(button->font());
    // The bevel's frame on either side.
    const int frame = 2 * button->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
    // A text that fills the room exactly still fits: 60 px of text with a 2 px frame on either
    // side needs 64, and only a narrower button is reported.
    const int needs = TextWidth(fm, text, true) + frame;
    if (needs > button->width()) cut.push_back(Line("button", button, text, needs, button->width()));
}

void CheckCombo(const QComboBox* combo, std::vector<std::string>& cut) {
    QStyleOptionComboBox option;
    // The style works out the edit field from this option, so it needs the combo box's rectangle
    // and state; the field leaves out the room of the arrow.
    option.initFrom(combo);
    option.editable = combo->isEditable();
    const QRect field =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm(combo->font());
    // Each entry is measured, not just the current one, as a later choice would show it in the
    // same field.
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        const int needs = fm.horizontalAdvance(text);
        if (needs > field.width()) cut.push_back(Line("combo entry", combo, text, needs, field.width()));
    }
}

}  // namespace

std::vector<std::string> TextsThatDoNotFit(const QWidget* window) {
    std::vector<std::string> cut;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        // isHidden() tells of the control itself, so the controls of a window that is not on
        // screen yet are still checked. Children that are windows of their own, such as popups,
        // are passed over.
        if (w->isHidden() || w->window() != window->window()) continue;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            CheckLabel(label, cut);
        else if (const auto* check = qobject_cast<const QCheckBox*>(w))
            CheckIndicatorButton(check, QStyle::PM_IndicatorWidth, QStyle::PM_CheckBoxLabelSpacing,
                                 "check box", cut);
        else if (const auto* radio = qobject_cast<const QRadioButton*>(w))
            CheckIndicatorButton(radio, QStyle::PM_ExclusiveIndicatorWidth,
                                 QStyle::PM_RadioButtonLabelSpacing, "radio button", cut);
        else if (const auto* push = qobject_cast<const QPushButton*>(w))
            CheckPushButton(push, cut);
        else if (const auto* combo = qobject_cast<const QComboBox*>(w))
            CheckCombo(combo, cut);
    }
    return cut;
}

}  // namespace zem::test

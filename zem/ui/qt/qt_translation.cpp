/*
 * Lets the language store read and replace the texts of Qt windows, menus and combo boxes through
 * its own interfaces. A window model gathers its controls once, when it is built, and then serves
 * them by index, while a menu model asks the menu for its current actions on each call. Both hold
 * their widgets through QPointer, so a widget destroyed in the meantime reads as null and is
 * skipped. The free functions at the end build a model on the stack, pass it to the store and drop
 * it on return.
 */
#include "zem/ui/qt/qt_translation.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "platform/qt/control_id.h"

namespace zem::qt {

namespace {

// Lists a parent before its descendants. A container without a control id is not listed itself,
// but the search still goes down into it.
void CollectControls(QWidget* parent, std::vector<QPointer<QWidget>>& out) {
    for (QObject* object : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        // Skips non-widget children such as layouts and actions, and also windows that merely have
        // this widget as their parent.
        if (!widget || widget->isWindow()) continue;
        if (vexo::qt::ControlId(widget) != 0) out.emplace_back(widget);
        // An embedded dialog translates its own controls.
        if (!qobject_cast<QDialog*>(widget)) CollectControls(widget, out);
    }
}

QList<QAction*> Actions(const QWidget* menu) { return menu ? menu->actions() : QList<QAction*>(); }

}  // namespace

// Controls added to the window after this point are not seen; build a new model for them. A null
// window gives a model with no children.
QtWindowModel::QtWindowModel(QWidget* window) : window_(window) {
    if (window) CollectControls(window, children_);
}

void QtWindowModel::SetCaption(const std::string& text) {
    if (window_) window_->setWindowTitle(QString::fromStdString(text));
}

// Null has two causes: an index out of range, or a control deleted since construction. The deleted
// one keeps its slot, so the indexes of the others do not shift.
QWidget* QtWindowModel::Child(int i) const {
    if (i < 0 || i >= GetChildCount()) return nullptr;
    return children_[static_cast<size_t>(i)].data();
}

int QtWindowModel::GetChildId(int i) const {
    QWidget* child = Child(i);
    return child ? vexo::qt::ControlId(child) : 0;
}

std::string QtWindowModel::GetChildText(int i) const { return WidgetText(Child(i)); }

void QtWindowModel::SetChildText(int i, const std::string& text) { SetWidgetText(Child(i), text); }

std::string QtWindowModel::WidgetText(const QWidget* widget) {
    if (!widget) return {};
    // QAbstractButton covers push buttons, check boxes, radio buttons and tool buttons alike.
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text().toStdString();
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text().toStdString();
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title().toStdString();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text().toStdString();
    return {};
}

// Accepts the same widget kinds as WidgetText, so keep the two in step. Other kinds are left
// alone.
void QtWindowModel::SetWidgetText(QWidget* widget, const std::string& text) {
    if (!widget) return;
    const QString value = QString::fromStdString(text);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        group->setTitle(value);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(value);
}

QtMenuModel::QtMenuModel(QWidget* menuBarOrMenu) : menu_(menuBarOrMenu) {}

int QtMenuModel::GetItemCount() const { return static_cast<int>(Actions(menu_).size()); }

int QtMenuModel::GetItemId(int position) const {
    const QList<QAction*> actions = Actions(menu_);
    if (position < 0 || position >= actions.size()) return kSeparator;
    QAction* action = actions[position];
    // The submenu test comes first, so a popup reports kPopup even when AppendPopup gave its
    // action a control id.
    if (action->menu()) return kPopup;
    if (action->isSeparator()) return kSeparator;
    return vexo::qt::ControlId(action);
}

// The returned model only refers to the submenu and does not own it. Null stands for a bad
// position or an item without a submenu.
std::unique_ptr<IMenuModel> QtMenuModel::GetSubMenu(int position) {
    const QList<QAction*> actions = Actions(menu_);
    if (position < 0 || position >= actions.size()) return nullptr;
    QMenu* sub = actions[position]->menu();
    return sub ? std::make_unique<QtMenuModel>(sub) : nullptr;
}

void QtMenuModel::SetItemText(int position, const std::string& text) {
    const QList<QAction*> actions = Actions(menu_);
    if (position < 0 || position >= actions.size()) return;
    // The action keeps its id property and, for a popup, its menu.
    actions[position]->setText(QString::fromStdString(text));
}

// The parent bar or menu owns the new popup; the caller owns only the returned model.
std::unique_ptr<IMenuModel> QtMenuModel::AppendPopup(int id, const std::string& text) {
    QMenu* popup = nullptr;
    const QString title = QString::fromStdString(text);
    if (auto* bar = qobject_cast<QMenuBar*>(menu_.data()))
        popup = bar->addMenu(title);
    else if (auto* menu = qobject_cast<QMenu*>(menu_.data()))
        popup = menu->addMenu(title);
    if (!popup) return nullptr;
    // The id goes on the menu's action, not on the QMenu, because that action is what the parent
    // lists among its items.
    vexo::qt::SetControlId(popup->menuAction(), id);
    return std::make_unique<QtMenuModel>(popup);
}

bool QtMenuModel::AppendItem(int commandId, const std::string& text) {
    // Also catches a menu that is null or already destroyed, so menu_ can be dereferenced below.
    if (!qobject_cast<QMenuBar*>(menu_.data()) && !qobject_cast<QMenu*>(menu_.data())) return false;
    // addAction does not take ownership, so the menu is made the action's parent and deletes it
    // along with itself.
    auto* action = new QAction(QString::fromStdString(text), menu_.data());
    vexo::qt::SetControlId(action, commandId);
    menu_->addAction(action);
    return true;
}

void QtLanguageCombo::AddString(const std::string& text) {
    if (combo_) combo_->addItem(QString::fromStdString(text));
}

void QtLanguageCombo::SetCurSel(int index) {
    // Qt takes -1 as no selection. With 3 entries, indexes 0 to 2 select and 3 clears the
    // selection.
    if (combo_) combo_->setCurrentIndex(index >= 0 && index < combo_->count() ? index : -1);
}

void TranslateWindow(QWidget* window, int id, CLanguageStore& store) {
    QtWindowModel model(window);
    store.TranslateWindow(&model, id);
}

void TranslateChildren(QWidget* window, CLanguageStore& store) {
    QtWindowModel model(window);
    store.TranslateChildren(&model);
}

bool TranslateMenu(QWidget* menuBarOrMenu, int base, CLanguageStore& store) {
    QtMenuModel model(menuBarOrMenu);
    return store.TranslateMenu(&model, base);
}

void CollectMenuEntries(QWidget* mainMenu, CMenuTextEntryList& list, CLanguageStore& store) {
    QtMenuModel model(mainMenu);
    store.CollectMenuEntries(&model, list, nullptr, 0);
}

void RetranslateMenuEntries(QWidget* mainMenu, const CMenuTextEntryList& list, CLanguageStore& store) {
    QtMenuModel model(mainMenu);
    store.RetranslateMenuEntries(&model, list);
}

}  // namespace zem::qt

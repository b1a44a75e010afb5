/*
 * Keeps the controls of all pages as children of one tab bar and reports their clicks and keys by
 * window id. Each Add method builds a control and passes it to Place, which gives it its id and
 * position, installs the event filter and lists it in both the page model and controls_. These two
 * lists share their indices: the model decides what to show or focus and calls back through
 * ITabPagesView with an index. Input caught by the filter is posted through the dispatcher, so
 * reports and focus moves run after the event. Lookups by local id all go through Find.
 */
#include "zem/ui/qt/my_tab_ctrl.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>

#include "platform/qt/application.h"
#include "platform/qt/control_id.h"
#include "platform/qt/ui_dispatcher.h"
#include "zem/ui/qt/custom_draw_slider.h"

namespace zem::qt {

namespace {

QString FromUtf8(const std::string& text) { return QString::fromStdString(text); }

// Only the low byte counts: 0x102 gives 2 and so PartiallyChecked, while 3 gives Unchecked.
Qt::CheckState CheckStateOf(int state) {
    switch (state & 0xFF) {
        case 1:
            return Qt::Checked;
        case 2:
            return Qt::PartiallyChecked;
        default:
            return Qt::Unchecked;
    }
}

Qt::Alignment EditAlignment(unsigned style) {
    // Right is tested first, so it wins when both alignment bits are set.
    if (style & ES_RIGHT) return Qt::AlignRight | Qt::AlignVCenter;
    if (style & ES_CENTER) return Qt::AlignHCenter | Qt::AlignVCenter;
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

CMyTabCtrl::CMyTabCtrl(QWidget* parent, vexo::IUiDispatcher* dispatcher)
    : QTabBar(parent), dispatcher_(dispatcher) {
    // A dispatcher passed in or taken from the application is only borrowed and must outlive this
    // control. One is created and owned here only when there is neither.
    if (!dispatcher_) {
        if (auto* app = vexo::qt::Application::Instance()) {
            dispatcher_ = &app->Dispatcher();
        } else {
            ownDispatcher_ = std::make_unique<vexo::qt::QtUiDispatcher>();
            dispatcher_ = ownDispatcher_.get();
        }
    }
    setDrawBase(false);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // The index is -1 once the last tab is removed, and there is no page to select then.
        if (index >= 0) SelectPage(index);
    });
    InitPages();
}

CMyTabCtrl::~CMyTabCtrl() = default;

void CMyTabCtrl::InitPages() { pages_.InitPages(); }

// The model gets this control as its view and may call SelectTab on it. Setting the tab that is
// already current emits no currentChanged, so the two do not call each other without end.
void CMyTabCtrl::SelectPage(int page) { pages_.SelectPage(page, *this); }

void CMyTabCtrl::ShowControl(size_t index, bool show) {
    // A control deleted elsewhere leaves a null pointer in its slot. The slot itself stays,
    // because removing it would shift the indices shared with the page model.
    if (index < controls_.size() && controls_[index]) controls_[index]->setVisible(show);
}

void CMyTabCtrl::FocusControl(size_t index) {
    if (index < controls_.size() && controls_[index]) controls_[index]->setFocus(Qt::OtherFocusReason);
}

// The local id is translated for the page, looked up in the model, and the index found there is
// used in controls_. The result is null for an unknown id and also for a control deleted since.
QWidget* CMyTabCtrl::Find(int localId, int page) const {
    const int index = pages_.IndexOfId(pages_.TranslateId(localId, page));
    return index >= 0 ? controls_[size_t(index)].data() : nullptr;
}

QWidget* CMyTabCtrl::GetControl(int localId, int page) const { return Find(localId, page); }

QSize CMyTabCtrl::TextSize(const std::string& text) const {
    // This is the tab bar's own font, which Place also gives to the controls, so the measured size
    // fits the text they show.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(FromUtf8(text)), metrics.height()};
}

void CMyTabCtrl::Place(QWidget* control, int localId, int page, unsigned flags, int dx, int dy, int width,
                       int height, unsigned style, bool focusable) {
    const int id = pages_.TranslateId(localId, page);
    // The position is asked for before the new control is added to the model, so it depends only
    // on the earlier ones.
    const vexo::Point at = pages_.NextPosition(flags, dx, dy);
    // The id must be set before any event is reported, since PostControlEvent reads it back from
    // the control.
    vexo::qt::SetControlId(control, id);
    control->setFont(font());
    control->setGeometry(at.x, at.y, std::max(width, 0), std::max(height, 0));
    if (style & WS_DISABLED) control->setEnabled(false);
    control->setVisible(pages_.VisibleOnAdd(pages_.ResolvePage(page)));
    control->installEventFilter(this);
    // The viewport of a scroll area receives the mouse events while the area itself gets the keys,
    // so both need the filter.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) area->viewport()->installEventFilter(this);
    // These two additions belong together and must stay in the same order for every control, or an
    // index from the model would pick the wrong widget.
    pages_.Add(id, page, focusable, {at.x, at.y, at.x + width, at.y + height});
    controls_.emplace_back(control);
}

QCheckBox* CMyTabCtrl::AddCheckBox(int checkState, const std::string& text, int localId, int page,
                                   unsigned flags, int dx, int dy, int width, int height, unsigned style,
                                   unsigned) {
    auto* box = new QCheckBox(FromUtf8(text), this);
    const QSize extent = TextSize(text);
    // Room for the box is added to the text only where a size is zero: a text of 40 by 13 gives a
    // control of 56 by 17.
    Place(box, localId, page, flags, dx, dy, width ? width : extent.width() + 16,
          height ? height : extent.height() + 4, style, true);
    box->setCheckState(CheckStateOf(checkState));
    return box;
}

QRadioButton* CMyTabCtrl::AddRadioButton(int checkState, const std::string& text, int localId, int page,
                                         unsigned flags, int dx, int dy, unsigned style) {
    auto* radio = new QRadioButton(FromUtf8(text), this);
    const QSize extent = TextSize(text);
    Place(radio, localId, page, flags, dx, dy, extent.width() + 16, extent.height() + 4, style, true);
    // A radio button has no third state, so a low byte of 2 leaves it off.
    radio->setChecked((checkState & 0xFF) == 1);
    return radio;
}

QPushButton* CMyTabCtrl::AddButton(const std::string& text, int localId, int page, unsigned flags, int dx,
                                   int dy, int width, int height, unsigned style) {
    auto* button = new QPushButton(FromUtf8(text), this);
    const QSize extent = TextSize(text);
    Place(button, localId, page, flags, dx, dy, width ? width : extent.width(),
          height ? height : extent.height() + 8, style, true);
    return button;
}

QLineEdit* CMyTabCtrl::AddEdit(const std::string& text, int localId, int page, unsigned flags, int dx, int dy,
                               int width, int height, unsigned style) {
    auto* edit = new QLineEdit(this);
    // The limit is set before the text, so a longer initial text is cut to 260 characters too.
    edit->setMaxLength(260);
    edit->setText(FromUtf8(text));
    edit->setAlignment(EditAlignment(style));
    if (style & ES_READONLY) edit->setReadOnly(true);
    if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
    // Only the height has a default here; a zero width stays zero.
    Place(edit, localId, page, flags, dx, dy, width, height ? height : 20, style, true);
    return edit;
}

QLabel* CMyTabCtrl::AddStatic(const std::string& text, int localId, int page, unsigned flags, int dx, int dy,
                              int width, int height, unsigned style, unsigned exStyle) {
    auto* label = new QLabel(FromUtf8(text), this);
    // Plain text keeps Qt from reading tags in the text as markup, which would also make the size
    // measured below wrong.
    label->setTextFormat(Qt::PlainText);
    if (style & SS_RIGHT)
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
    else if (style & SS_CENTER)
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    else
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)) label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    const QSize extent = TextSize(text);
    // Negative sizes take the default here as well, unlike in AddCheckBox and AddButton, where
    // only zero does.
    Place(label, localId, page, flags, dx, dy, width > 0 ? width : extent.width(),
          height > 0 ? height : extent.height() + 4, style, false);
    return label;
}

QComboBox* CMyTabCtrl::AddComboBox(const std::string& items, int selection, int localId, int page,
                                   unsigned flags, int dx, int dy, int width, int height, unsigned style,
                                   unsigned) {
    auto* combo = new QComboBox(this);
    for (const std::string& item : SplitComboItems(items)) combo->addItem(FromUtf8(item));
    // The items must be in place first, as the selection is checked against their count. With
    // three items 0 to 2 are valid and 3 gives -1. Qt selects the first item by itself when it is
    // added, so -1 has to be set explicitly to show no choice.
    combo->setCurrentIndex(selection >= 0 && selection < combo->count() ? selection : -1);
    Place(combo, localId, page, flags, dx, dy, width, height, style, true);
    // The given height includes the drop-down list; the box itself keeps its own.
    const int boxHeight = combo->sizeHint().height();
    // With a box height of 22, a given height of 200 is cut to 22, while 18 is kept as given.
    if (height <= 0 || height > boxHeight) combo->resize(width, boxHeight);
    // Place has set the translated id, which is read back here and captured by value for the
    // reports.
    const int id = vexo::qt::ControlId(combo);
    if (ReportsComboSelChange(id)) {
        // activated: the user's choices only, not SetComboSel.
        connect(combo, &QComboBox::activated, this, [this, id](int) {
            // The posted call may run after this control is gone, so it holds a guarded pointer
            // instead of a bare this.
            QPointer<CMyTabCtrl> self(this);
            Post([self, id] {
                if (self) self->ReportToParent(id, kPageEventSpaceUp);
            });
        });
    }
    return combo;
}

CCustomDrawSliderCtrl* CMyTabCtrl::AddSlider(int minimum, int maximum, int position, int localId, int page,
                                             unsigned flags, int dx, int dy, int width, int height,
                                             unsigned style) {
    auto* slider = new CCustomDrawSliderCtrl((style & TBS_VERT) ? Qt::Vertical : Qt::Horizontal, this);
    if (style & TBS_NOTICKS)
        slider->setTickPosition(QSlider::NoTicks);
    else if (style & TBS_BOTH)
        slider->setTickPosition(QSlider::TicksBothSides);
    else if (style & TBS_TOP)  // TBS_LEFT for a vertical one
        slider->setTickPosition(QSlider::TicksAbove);
    else
        slider->setTickPosition(QSlider::TicksBelow);
    // Without automatic ticks a range of 0 to 100 gets an interval of 100, so ticks at 0 and 100
    // only. The lower limit of 1 covers equal ends, because Qt takes an interval of 0 as a request
    // to choose one itself.
    slider->setRange(minimum, maximum);
    // Without automatic ticks only the ends get one.
    slider->setTickInterval((style & TBS_AUTOTICKS) ? 1 : std::max(maximum - minimum, 1));
    // The value is set after the range because the slider clamps it to the range in force: with 0
    // to 10, a position of 15 becomes 10.
    slider->setValue(position);
    Place(slider, localId, page, flags, dx, dy, width, height, style, true);
    return slider;
}

QTreeWidget* CMyTabCtrl::AddListCtrl(int localId, int page, unsigned flags, int dx, int dy, int width,
                                     int height, unsigned style, unsigned) {
    auto* list = new QTreeWidget(this);
    // With no branch signs and no expanding, the tree widget looks and works like a flat list.
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->header()->setSectionsClickable(false);
    // The list is added as not focusable, so the Up and Down keys pass it over when they move
    // between controls.
    Place(list, localId, page, flags, dx, dy, std::max(width, 0), std::max(height, 0), style, false);
    return list;
}

QGroupBox* CMyTabCtrl::AddGroupBox(const std::string& text, int localId, int page, int width, int height,
                                   unsigned flags, int dx, int dy) {
    auto* group = new QGroupBox(FromUtf8(text), this);
    Place(group, localId, page, flags, dx, dy, width, height, 0, false);
    group->lower();  // behind the controls it frames
    return group;
}

QRect CMyTabCtrl::PageRect(int localId, int page) const {
    const QWidget* w = Find(localId, page);
    // A missing control gives an empty rectangle at 0, so all four edge methods return 0 for it.
    return w ? w->geometry().translated(-kPageOriginX, -kPageOriginY) : QRect();
}

int CMyTabCtrl::GetControlTop(int localId, int page) const { return PageRect(localId, page).y(); }
int CMyTabCtrl::GetControlBottom(int localId, int page) const {
    const QRect r = PageRect(localId, page);
    // QRect::bottom() would be one less: a control at 0 with height 20 ends at 20 here, where
    // bottom() gives 19. A control placed at the result therefore adjoins without overlap.
    return r.y() + r.height();
}
int CMyTabCtrl::GetControlLeft(int localId, int page) const { return PageRect(localId, page).x(); }
int CMyTabCtrl::GetControlRight(int localId, int page) const {
    const QRect r = PageRect(localId, page);
    // Computed from the width for the same reason as in GetControlBottom.
    return r.x() + r.width();
}

int CMyTabCtrl::SetCheck(int localId, int state, int page) {
    if (auto* box = qobject_cast<QCheckBox*>(Find(localId, page))) {
        box->setCheckState(CheckStateOf(state));
        return 1;
    }
    if (auto* radio = qobject_cast<QRadioButton*>(Find(localId, page))) {
        radio->setChecked((state & 0xFF) == 1);
        return 1;
    }
    return 0;
}

int CMyTabCtrl::SetSliderPos(int localId, int position, int page) {
    auto* slider = qobject_cast<QSlider*>(Find(localId, page));
    if (!slider) return 0;
    slider->setValue(position);
    // The result tells only that the slider was found; a position outside the range is clamped and
    // still returns 1.
    return 1;
}

int CMyTabCtrl::GetComboSel(int localId, int page) const {
    const auto* combo = qobject_cast<const QComboBox*>(Find(localId, page));
    // No selection gives -1, whereas 0 stands for the first item as well as for a missing combo
    // box.
    return combo ? combo->currentIndex() : 0;
}

int CMyTabCtrl::SetComboSel(int localId, int index, int page) {
    auto* combo = qobject_cast<QComboBox*>(Find(localId, page));
    if (!combo) return 0;
    // An index out of range clears the selection instead of leaving the old one.
    if (index < 0 || index >= combo->count()) {
        combo->setCurrentIndex(-1);
        return -1;  // CB_ERR
    }
    combo->setCurrentIndex(index);
    return index;
}

int CMyTabCtrl::GetListSelectionMark(int localId, int page) const {
    const auto* list = qobject_cast<const QTreeWidget*>(Find(localId, page));
    if (!list) return 0;
    const QModelIndex current = list->currentIndex();
    // The list is flat, so the row in the model is the position in the list; -1 means no current
    // row.
    return current.isValid() ? current.row() : -1;
}

std::string CMyTabCtrl::GetControlText(int localId, int page) const {
    const QWidget* w = Find(localId, page);
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text().toStdString();
    if (const auto* label = qobject_cast<const QLabel*>(w)) return label->text().toStdString();
    // The common button base covers check boxes, radio buttons and push buttons. Sliders and lists
    // match none of the casts and give an empty text.
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text().toStdString();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->currentText().toStdString();
    if (const auto* group = qobject_cast<const QGroupBox*>(w)) return group->title().toStdString();
    return {};
}

int CMyTabCtrl::GetControlTextLength(int localId, int page) const {
    // In characters (code points), not bytes.
    int count = 0;
    // In UTF-8 the bytes after the first of a character have the form 10xxxxxx and are skipped.
    // The two bytes C3 A9 of one accented letter therefore count as 1.
    for (const char ch : GetControlText(localId, page))
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) ++count;
    return count;
}

int CMyTabCtrl::GetControlInt(int localId, int page) const {
    bool ok = false;
    // The whole text must be a decimal number that fits an int: " 42 " gives 42, while "42px", an
    // empty text and an overflow give 0.
    const int value = QString::fromStdString(GetControlText(localId, page)).trimmed().toInt(&ok);
    return ok ? value : 0;
}

// The numbers match those CheckStateOf takes, so a state read here can be given back to SetCheck
// unchanged.
int CMyTabCtrl::IsChecked(int localId, int page) const {
    const QWidget* w = Find(localId, page);
    if (const auto* box = qobject_cast<const QCheckBox*>(w)) {
        switch (box->checkState()) {
            case Qt::Checked:
                return 1;
            case Qt::PartiallyChecked:
                return 2;
            default:
                return 0;
        }
    }
    if (const auto* radio = qobject_cast<const QRadioButton*>(w)) return radio->isChecked() ? 1 : 0;
    return 0;
}

void CMyTabCtrl::Post(std::function<void()> fn) { dispatcher_->Post(std::move(fn)); }

void CMyTabCtrl::ReportToParent(int windowId, int kind) { emit pageControlEvent(windowId, kind); }

void CMyTabCtrl::PostControlEvent(QObject* watched, int kind) {
    // A list's clicks land on its viewport: they count for the list.
    QObject* window = watched;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(watched->parent());
        area && area->viewport() == watched)
        window = area;
    QPointer<CMyTabCtrl> self(this);
    QPointer<QObject> source(window);
    // First to the tab control itself, then from it to its owner with the
    // window's id; a window gone by then reports nothing.
    Post([self, source, kind] {
        // The id is read in this first step, while the source still exists. The second step
        // carries only the number, so the report goes out even if the source is deleted in
        // between.
        if (!self || !source) return;
        const int id = vexo::qt::ControlId(source);
        self->Post([self, id, kind] {
            if (self) self->ReportToParent(id, kind);
        });
    });
}

// Returning true keeps the event from the control; false lets the control handle it as usual.
bool CMyTabCtrl::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            switch (key->key()) {
                case Qt::Key_Down:
                case Qt::Key_Up: {
                    const bool previous = key->key() == Qt::Key_Up;
                    QPointer<CMyTabCtrl> self(this);
                    // The focus moves only after this key event is finished. The event is
                    // swallowed, so Up and Down change neither a slider's value nor the row of a
                    // list or combo box.
                    Post([self, previous] {
                        if (self) self->pages_.MoveFocus(previous, *self);
                    });
                    return true;
                }
                case Qt::Key_Left:
                case Qt::Key_Right:
                case Qt::Key_Tab:
                case Qt::Key_Backtab:
                    // These keys can move the focus without going through MoveFocus, so the
                    // model's focus index is reset and the control still gets the key.
                    pages_.ResetFocusIndex();
                    return false;
                case Qt::Key_Escape:
                    // Escape stops here and does not travel on to a parent, such as a dialog that
                    // would close on it.
                    return true;
                default:
                    return false;
            }
        }
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A held key sends repeated releases; skipping those leaves one report for the real
            // release.
            if (key->key() == Qt::Key_Space && !key->isAutoRepeat())
                PostControlEvent(watched, kPageEventSpaceUp);
            return false;
        }
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonPress:
            // Qt sends the second press of a double click as its own event type, which is not
            // handled here. A double click is therefore reported as down, up, up.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                PostControlEvent(watched, event->type() == QEvent::MouseButtonPress ? kPageEventButtonDown
                                                                                    : kPageEventButtonUp);
            return false;
        default:
            return QTabBar::eventFilter(watched, event);
    }
}

}  // namespace zem::qt

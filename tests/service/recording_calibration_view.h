// A calibration dialog without a screen: the page controls of the seven
// pages by global id, each keeping what was written into it, and a log of
// every write. Lists are real extended list controls. Every text that
// arrives is checked to be valid UTF-8.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/encoding.h"
#include "zem/service/calibration_values.h"
#include "zem/ui/list_ctrl_ex.h"

namespace zem::test {

// The texts of one column, row by row.
inline std::vector<std::string> ListColumn(const CListCtrlEx& list, int column) {
    // The rows come out top to bottom, so entry 0 is the first row; a list without rows gives an
    // empty vector.
    std::vector<std::string> out;
    for (int r = 0; r < list.GetItemCount(); ++r) out.push_back(list.GetItemText(r, column));
    return out;
}

// Only List changes how a control is built: the view's constructor gives it a real list and a row
// adapter. The other kinds differ in nothing but the value kept in Control::kind.
enum class CalControlKind { Group, Static, Edit, Button, Check, Combo, Slider, List };

// The controls of each page by local id.
inline std::vector<std::pair<int, CalControlKind>> CalPageControls(int page) {
    using K = CalControlKind;
    // Pairs each id of one group with the same kind, so that a page reads as one line per kind.
    const auto many = [](K kind, std::initializer_list<int> ids) {
        std::vector<std::pair<int, K>> out;
        for (int id : ids) out.push_back({id, kind});
        return out;
    };
    std::vector<std::pair<int, K>> c;
    // Appends to the page's table. The order has no effect on the view, but an id may stand only
    // once per page: the constructor stores by id, and a second entry would replace the first.
    const auto add = [&c](std::vector<std::pair<int, K>> more) {
        c.insert(c.end(), more.begin(), more.end());
    };
    // Local ids repeat between pages: 25 is a static on pages 1 to 5, and 51 is a slider on pages
    // 1 and 3. A local id therefore names a control only together with its page.
    switch (page) {
        case 0:
            add(many(K::Group, {1, 128}));
            add(many(K::Static, {2, 116, 5, 6, 10, 12, 14, 16, 112, 113}));
            add(many(K::Edit, {3, 115, 7, 11, 15}));
            add(many(K::Button, {4, 9, 13, 17, 114, 130, 142, 141, 140, 132}));
            add(many(K::Combo, {8}));
            break;
        case 1:
            add(many(K::Group, {1, 36}));
            add(many(K::Static, {18, 19, 20, 21, 25, 26, 28, 29, 31, 133, 134, 47, 139}));
            add(many(K::Check, {23}));
            add(many(K::Button, {22, 135, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 48, 49, 50, 98}));
            add(many(K::Slider, {51}));
            break;
        case 2:
            add(many(K::Group, {1, 97, 99, 128, 129}));
            add(many(K::Static,
                     {25, 26, 28, 29, 31, 67,  68,  52,  53,  56,  54,  58,  60,  61,  89,  90,  91,
                      92, 93, 94, 95, 96, 100, 101, 102, 103, 104, 105, 106, 109, 110, 136, 137, 66}));
            add(many(K::Edit, {55, 57, 59, 107}));
            add(many(K::Button, {63, 64, 65, 108}));
            add(many(K::Combo, {62}));
            break;
        case 3:
            add(many(K::Group, {1, 128, 129}));
            add(many(K::Static, {25, 26, 28, 29, 31, 67, 68, 52, 53, 56, 61, 47}));
            add(many(K::Edit, {55}));
            add(many(K::Button, {63, 64, 65}));
            add(many(K::Combo, {131}));
            add(many(K::Slider, {51}));
            break;
        case 4:
            add(many(K::Group, {1, 128, 129}));
            add(many(K::Static, {25, 24, 33, 26, 28, 27, 29, 31, 30, 73, 74, 75, 76,
                                 77, 78, 79, 80, 81, 82, 83, 84, 69, 70, 71, 72}));
            add(many(K::Button, {32, 138, 87, 85, 88}));
            add(many(K::Combo, {34}));
            add(many(K::List, {86}));
            break;
        case 5:
            add(many(K::Group, {1, 128, 129}));
            add(many(K::Static, {25, 24, 33, 26, 28, 27, 29, 31, 30, 69, 70, 71}));
            add(many(K::Button, {32, 87, 85, 111}));
            add(many(K::Combo, {34}));
            add(many(K::List, {86}));
            break;
        case 6:
            add(many(K::Group, {1}));
            add(many(K::List, {117}));
            add(many(K::Button, {118, 119, 122, 123, 124, 125, 126, 127}));
            break;
        // A page outside 0 to 6 has no controls, which leaves the result empty.
        default:
            break;
    }
    return c;
}

// Stands where the dialog would be. The code under test writes through the ICalibrationView
// methods; each setter looks the control up by global id, changes its state and logs the write. An
// id that no page has is ignored without a log entry. Tests then read the state through At, TextOf
// and ListOf, or the sequence through Writes.
class RecordingCalibrationView final : public ICalibrationView {
public:
    // One logged write, with its value as text whatever its type was. Cells written through
    // GetList go straight to the real list and leave no entry here.
    struct Write {
        int id;
        std::string what;  // "text", "check", "sel", "reset", "item", "range", "pos"
        std::string value;
    };

    // Carries the fields of all kinds at once; a test reads those that fit the control's kind, and
    // the others keep their defaults.
    struct Control final : ITextControl {
        Control(RecordingCalibrationView* owner, int globalId, CalControlKind k)
            : view(owner), id(globalId), kind(k) {}
        std::string GetText() const override { return text; }
        // A text equal to the present one is logged too, so needless rewrites can be seen in the
        // log.
        void SetText(const std::string& t) override {
            text = t;
            view->Log(id, "text", t);
        }

        // A plain pointer back to the view that owns this control. The view has to stay at the
        // address where it was built, since every SetText logs through it.
        RecordingCalibrationView* view;
        int id;
        CalControlKind kind;
        std::string text;
        bool checked = false;
        std::vector<std::string> items;
        // -1 means that no entry is selected.
        int sel = -1;
        int minimum = 0, maximum = 0, position = 0;
        // Null for every kind but List.
        std::unique_ptr<CListCtrlEx> list;
        // Refers to the list above and is declared after it, so that it is destroyed first.
        std::unique_ptr<CListCtrlExRows> rows;
    };

    RecordingCalibrationView() {
        // Builds all pages up front, so writes to a page that isn't the current one are recorded
        // as well.
        for (int page = 0; page < kCalPageCount; ++page)
            for (const auto& [local, kind] : CalPageControls(page)) {
                const int id = CalControlId(page, local);
                auto control = std::make_unique<Control>(this, id, kind);
                if (kind == CalControlKind::List) {
                    control->list = std::make_unique<CListCtrlEx>();
                    control->rows = std::make_unique<CListCtrlExRows>(*control->list);
                    // The columns are in place before any row is written. The list of page 6
                    // leaves here without columns.
                    AddPointColumns(page, *control->list);
                }
                controls_[id] = std::move(control);
            }
    }

    // The test's way to switch pages. It changes only what CurrentPage reports and logs nothing.
    void SetPage(int page) { page_ = page; }

    // The point lists' columns as the dialog builds them (list 117 gets the
    // logbook columns from SetupLogbookColumns).
    static void AddPointColumns(int page, CListCtrlEx& list) {
        // Inserting at the present column count appends: the first caption becomes column 0, the
        // next column 1, and so on up to 4.
        if (page == 4)
            for (const char* caption : {"Nr.", "Kraft VIZ", "Höhe VIZ", "Kraft AD", "Höhe AD"})
                list.InsertColumn(list.GetColumnCount(), caption, LVCFMT_CENTER, 75);
        if (page == 5)
            for (const char* caption : {"Nr.", "Kraft KN", "Höhe µm"})
                list.InsertColumn(list.GetColumnCount(), caption, LVCFMT_CENTER, 150);
    }

    // ---- ICalibrationView ----
    ITextControl* GetTextControl(int id) override { return Find(id); }
    int CurrentPage() const override { return page_; }
    bool HasControl(int id) const override { return controls_.count(id) != 0; }
    void SetCheck(int id, bool checked) override {
        if (Control* c = Find(id)) {
            c->checked = checked;
            Log(id, "check", checked ? "1" : "0");
        }
    }
    // -1 stands both for an unknown id and for a combo without a selection.
    int GetComboSel(int id) const override {
        const auto it = controls_.find(id);
        return it == controls_.end() ? -1 : it->second->sel;
    }
    void SetComboSel(int id, int index) override {
        if (Control* c = Find(id)) {
            // As a drop-down list: an index without an entry clears the selection.
            c->sel = index >= 0 && index < static_cast<int>(c->items.size()) ? index : -1;
            // Logs the index asked for, not the outcome: index 5 on a combo of three entries
            // leaves sel at -1 but is logged as "5".
            Log(id, "sel", std::to_string(index));
        }
    }
    // The selection goes with the entries, so a caller has to fill the combo again before
    // SetComboSel can take hold.
    void ResetComboContent(int id) override {
        if (Control* c = Find(id)) {
            c->items.clear();
            c->sel = -1;
            Log(id, "reset", "");
        }
    }
    void AddComboItem(int id, const std::string& text) override {
        if (Control* c = Find(id)) {
            c->items.push_back(text);
            Log(id, "item", text);
        }
    }
    // The position is left as it is, even when it falls outside the new range.
    void SetSliderRange(int id, int minimum, int maximum) override {
        if (Control* c = Find(id)) {
            c->minimum = minimum;
            c->maximum = maximum;
            Log(id, "range", std::to_string(minimum) + ".." + std::to_string(maximum));
        }
    }
    // Kept as given, without clamping to the range, so that a test sees the very number the caller
    // sent.
    void SetSliderPos(int id, int position) override {
        if (Control* c = Find(id)) {
            c->position = position;
            Log(id, "pos", std::to_string(position));
        }
    }
    // Null for an unknown id and also for a control that is no list.
    IListRows* GetList(int id) override {
        Control* c = Find(id);
        return c && c->rows ? c->rows.get() : nullptr;
    }

    // ---- inspection ----
    Control* Find(int id) {
        const auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : it->second.get();
    }
    // For ids the test knows to exist: a local id the page lacks throws std::out_of_range, where
    // Find would return null.
    Control& At(int page, int local) { return *controls_.at(CalControlId(page, local)); }
    std::string TextOf(int page, int local) { return At(page, local).text; }
    // The control must be of kind List, as no other kind has a list to refer to.
    CListCtrlEx& ListOf(int page, int local) { return *At(page, local).list; }
    const std::vector<Write>& Writes() const { return writes_; }
    // Empties the log alone. Control states and the UTF-8 verdict stay.
    void ClearWrites() { writes_.clear(); }
    // Every text written, every combo item and every list cell valid UTF-8.
    bool AllTextsValid() const {
        // Judges all texts logged so far, including those overwritten since. The list cells, which
        // bypass the log, are checked below as they stand at this call.
        if (!allUtf8_) return false;
        for (const auto& [id, c] : controls_) {
            if (!c->list) continue;
            for (int r = 0; r < c->list->GetItemCount(); ++r)
                for (int k = 0; k < c->list->GetColumnCount(); ++k)
                    if (!vexo::IsValidUtf8(c->list->GetItemText(r, k))) return false;
        }
        return true;
    }
    // The row count of the fullest list, 0 when all are empty.
    int MaxListRows() const {
        int n = 0;
        for (const auto& [id, c] : controls_)
            if (c->list) n = std::max(n, c->list->GetItemCount());
        return n;
    }

    void Log(int id, const char* what, const std::string& value) {
        // Checked ahead of the logging switch, so that invalid text is noticed even in a run that
        // keeps no log. Once false, the flag stays false for the life of the view.
        if (!vexo::IsValidUtf8(value)) allUtf8_ = false;
        if (logging_) writes_.push_back({id, what, value});
    }
    // The fuzz run keeps no log.
    void SetLogging(bool on) { logging_ = on; }

private:
    std::map<int, std::unique_ptr<Control>> controls_;
    std::vector<Write> writes_;
    int page_ = 0;
    bool allUtf8_ = true;
    bool logging_ = true;
};

}  // namespace zem::test

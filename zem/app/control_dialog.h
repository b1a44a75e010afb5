// A dialog model whose controls are kept by id: the texts, entries,
// selections, checks and enable and show states that its view shows and
// hands back, and the data exchange of numbers in the "C" locale with the
// message and focus of a refused field.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "zem/app/dialog_host.h"

namespace zem {

// Entries and selection (-1 none) of a combo box.
struct ComboControl {
    std::vector<std::string> entries;
    int selected = -1;
};

// Formats the value as "%5.<decimals>f" and selects the first entry with that
// text; false (selection untouched) when none matches.
bool SelectComboValue(ComboControl& combo, double value, int decimals);

class CControlDialog : public CDialogModel {
public:
    static constexpr int kIdOk = 1;
    static constexpr int kIdCancel = 2;

    using CDialogModel::CDialogModel;

    // ---- control state, as the view shows it and hands it back ----
    const std::string& Text(int id) const;
    void SetText(int id, const std::string& text) { texts_[id] = text; }
    bool HasText(int id) const { return texts_.count(id) != 0; }
    bool IsEnabled(int id) const { return disabled_.count(id) == 0; }
    bool IsVisible(int id) const { return hidden_.count(id) == 0; }
    bool IsChecked(int id) const { return checked_.count(id) != 0; }
    void SetChecked(int id, bool checked);
    const ComboControl& Combo(int id) const;
    bool HasCombo(int id) const { return combos_.count(id) != 0; }
    // The user's choice of an entry (no handler runs; the view calls OnSelChange).
    void SelectEntry(int id, int index);
    // The control a refused OK put the focus on; 0 none.
    int FocusControl() const { return focus_; }

    void SetExternalDatabase(bool external) { external_ = external; }
    bool IsExternalDatabase() const { return external_; }

    // ---- handlers ----
    virtual void OnInitDialog() = 0;
    // True: the dialog closes with IDOK; false: it stays open.
    virtual bool OnOK() = 0;
    virtual void OnCancel() {}
    virtual void OnSelChange(int id) { (void)id; }
    // A button or check box was clicked.
    virtual void OnClicked(int id) { (void)id; }

protected:
    void Enable(int id, bool enable);
    void SetVisible(int id, bool visible);
    void SetFocusControl(int id) { focus_ = id; }
    ComboControl& ComboRef(int id) { return combos_[id]; }
    // The control's text as a number; on failure the data-exchange message,
    // the focus on the control and false (value untouched).
    bool ReadDouble(int id, double* value);
    bool ReadInt(int id, int32_t* value);
    // An integer within [low, high].
    bool ReadInt(int id, int32_t* value, int32_t low, int32_t high);
    // The control's text as the data exchange writes a number.
    void ShowDouble(int id, double value);
    void ShowInt(int id, int32_t value);

private:
    std::map<int, std::string> texts_;
    std::map<int, ComboControl> combos_;
    std::set<int> disabled_;
    std::set<int> hidden_;
    std::set<int> checked_;
    int focus_ = 0;
    bool external_ = false;
};

}  // namespace zem

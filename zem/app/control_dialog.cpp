/*
 * Keeps a dialog's control contents in maps and sets keyed by control id, apart from any real
 * window. Show methods format numbers into the texts, and read methods parse them back, recording
 * the control to focus and prompting the user on bad input.
 */
#include "zem/app/control_dialog.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/user_prompt.h"

namespace zem {

namespace {

// The format must take exactly one double; output beyond 63 characters is cut off.
std::string Printf(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return s.substr(b, e - b);
}

// The whole text as a finite number; a leading "+" is allowed.
bool ParseDouble(const std::string& text, double* value) {
    std::string t = Trim(text);
    // std::from_chars accepts no leading plus, so one is removed here; a second one, as in "++5",
    // is rejected below.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    double v = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // Parsing must use up the whole text, so "1,5" fails at the comma. The finite test is needed
    // because from_chars also reads "inf" and "nan".
    if (ec != std::errc() || end != t.data() + t.size() || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

bool ParseInt(const std::string& text, int32_t* value) {
    std::string t = Trim(text);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    if (t.empty() || t[0] == '+') return false;
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    // Rejects "3.5" for its leftover text and 2147483648 for overflow.
    if (ec != std::errc() || end != t.data() + t.size()) return false;
    *value = v;
    return true;
}

// Shared results for unknown ids, since the getters return references and must not create entries.
const std::string kEmpty;
const ComboControl kNoCombo;

}  // namespace

bool SelectComboValue(ComboControl& combo, double value, int decimals) {
    char text[64];
    // Pads to five characters: 2.5 with one decimal gives "  2.5", and an entry has to match that
    // exactly. Without a match the selection stays as it was.
    std::snprintf(text, sizeof text, "%5.*f", decimals, value);
    for (size_t i = 0; i < combo.entries.size(); ++i) {
        if (combo.entries[i] == text) {
            combo.selected = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

// ---- CControlDialog ----

const std::string& CControlDialog::Text(int id) const {
    const auto it = texts_.find(id);
    return it == texts_.end() ? kEmpty : it->second;
}

void CControlDialog::SetChecked(int id, bool checked) {
    if (checked)
        checked_.insert(id);
    else
        checked_.erase(id);
}

const ComboControl& CControlDialog::Combo(int id) const {
    const auto it = combos_.find(id);
    return it == combos_.end() ? kNoCombo : it->second;
}

void CControlDialog::SelectEntry(int id, int index) {
    // Creates an empty combo for a new id, whose selection then becomes -1.
    ComboControl& combo = combos_[id];
    combo.selected = index >= 0 && index < static_cast<int>(combo.entries.size()) ? index : -1;
}

void CControlDialog::Enable(int id, bool enable) {
    if (enable)
        disabled_.erase(id);
    else
        disabled_.insert(id);
}

// On failure the caller's value is left untouched.
bool CControlDialog::ReadDouble(int id, double* value) {
    if (ParseDouble(Text(id), value)) return true;
    focus_ = id;
    vexo::UserPrompt().MessageBox("Please enter a number.", "", vexo::MB_OK | vexo::MB_ICONEXCLAMATION);
    return false;
}

bool CControlDialog::ReadInt(int id, int32_t* value) {
    if (ParseInt(Text(id), value)) return true;
    focus_ = id;
    vexo::UserPrompt().MessageBox("Please enter an integer.", "", vexo::MB_OK | vexo::MB_ICONEXCLAMATION);
    return false;
}

bool CControlDialog::ReadInt(int id, int32_t* value, int32_t low, int32_t high) {
    // Parsed into a local first, so an out-of-range number does not reach the caller.
    int32_t v = 0;
    if (ParseInt(Text(id), &v) && v >= low && v <= high) {
        *value = v;
        return true;
    }
    focus_ = id;
    vexo::UserPrompt().MessageBox(
        "Please enter an integer between " + std::to_string(low) + " and " + std::to_string(high) + ".", "",
        vexo::MB_OK | vexo::MB_ICONEXCLAMATION);
    return false;
}

void CControlDialog::SetVisible(int id, bool visible) {
    if (visible)
        hidden_.erase(id);
    else
        hidden_.insert(id);
}

// Fifteen digits keep 0.1 as "0.1"; seventeen would show 0.10000000000000001.
void CControlDialog::ShowDouble(int id, double value) { SetText(id, Printf("%.15g", value)); }

void CControlDialog::ShowInt(int id, int32_t value) { SetText(id, std::to_string(value)); }

}  // namespace zem

/*
 * Runs the new, setup and delete actions on one selected DEVICES row. The editing step comes in as
 * a callback, told by its second argument whether the row is new, and its result decides whether
 * New keeps the row. With external_ set, New and Delete refuse while Setup still works. A standard
 * exception in one of these three actions ends as false.
 */
#include "zem/devices/control/device_list_model.h"

#include <exception>
#include <optional>

#include "platform/user_prompt.h"
#include "zem/base/lang_lookup.h"
#include "zem/model/data_object.h"

namespace zem {

namespace {
constexpr int kTextDeleteQuestion = 10004;
constexpr int kTextNotify = 10014;
constexpr int kTextDeviceInUse = 10113;

int Prompt(int textId, const char* text, unsigned flags) {
    return vexo::UserPrompt().MessageBox(LookupLangText(textId, text), LookupLangText(kTextNotify, "Notify"),
                                         flags);
}
}  // namespace

void CDeviceListModel::SelectNode(CDataObject* node) {
    selected_ = node ? node->FindByName("DEVICES", DataObjectRow) : nullptr;
    // A list is not a single row to edit, so finding one leaves nothing selected.
    if (selected_ && selected_->IsList()) selected_ = nullptr;
}

bool CDeviceListModel::IsEnabled(int controlId) const {
    if (controlId == kIdNew || controlId == kIdDelete) return !external_;
    return true;
}

bool CDeviceListModel::New(const RunSettings& run) {
    try {
        if (!list_ || external_ || !run) return false;
        CDataObject* row = list_->AddNew();
        if (!row) return false;
        selected_ = row;
        // The row is already in the list and selected while the callback runs, so a false result
        // has to take it out again.
        if (run(row, true)) return true;
        selected_ = nullptr;
        row->Delete(true);
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

bool CDeviceListModel::Setup(const RunSettings& run) {
    try {
        if (!selected_ || !run) return false;
        return run(selected_, false);
    } catch (const std::exception&) {
        return false;
    }
}

bool CDeviceListModel::Delete() {
    try {
        if (!selected_ || external_) return false;
        // The usage check asks the parent of the owning list, or the row itself when there is no
        // such parent.
        CDataObject* root = selected_->GetOwningList() ? selected_->GetOwningList()->GetParent() : nullptr;
        if (!root) root = selected_;
        // A count that cannot be read is no proof that no project uses the device.
        const std::optional<bool> inUse = root->IsDeviceInUse(selected_->GetID());
        if (!inUse || *inUse) {
            Prompt(kTextDeviceInUse, "The device cannot be deleted if it has any projects associated with!",
                   vexo::MB_ICONERROR);
            return false;
        }
        if (Prompt(kTextDeleteQuestion, "Do you really want to delete?",
                   vexo::MB_YESNO | vexo::MB_ICONERROR) != vexo::IDYES)
            return false;
        CDataObject* row = selected_;
        // Cleared before the deletion so that the selection does not point to a deleted row.
        selected_ = nullptr;
        row->Delete(true);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace zem

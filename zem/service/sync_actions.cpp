// The sync dialog's action assignment: the selected rows of a project list
// get an action, placeholder rows come and go in the other list so that
// each list shows what it will hold after the run, and rows are recoloured.
#include <cstdio>

#include "platform/encoding.h"
#include "zem/devices/control/cal/cal_device_data.h"
#include "zem/model/data_object.h"
#include "zem/service/sync_model.h"

namespace zem {

namespace {

// Cells count from 1. In the project lists cell 4 holds the entry number, cell 5 the mark that
// AssignAction sets, and cell 6 the measurement number, which is 0 on a project row.
int IntCell(const CListGridRow* row, int n) {
    const CListGridCell* c = row ? row->GetCell(n) : nullptr;
    return c ? c->intValue : 0;
}

void SetIntCell(CListGridRow* row, int n, int value) {
    if (CListGridCell* c = row ? row->GetCell(n) : nullptr) c->intValue = value;
}

std::string PcPressId(CDataObject* row) {
    CDataRecord* r = row ? row->GetRecord() : nullptr;
    return r && r->HasField("PressID") ? r->GetString("PressID") : std::string();
}

}  // namespace

// A pending action, 1 to 3, outranks the comparison: only with action 0 does the row show the
// colour of its state.
const COLORREF* CSyncModel::EntryText(const CSyncEntry& e) const {
    if (e.Action > 0 && e.Action < 4) return &kActionText[static_cast<size_t>(e.Action)];
    return &kStateText[static_cast<size_t>(e.State)];
}

const COLORREF* CSyncModel::EntryBackground(const CSyncEntry& e) const {
    if (e.Action > 0 && e.Action < 4) return &kActionBackground[static_cast<size_t>(e.Action)];
    return &kStateBackground[static_cast<size_t>(e.State)];
}

void CSyncModel::ColourEntryRow(CListGrid* grid, int row, const CSyncEntry& e) {
    // FindGridRow returns 0 for no match, so callers pass its result on without a test.
    CListGridRow* r = grid && row > 0 ? grid->GetRow(row) : nullptr;
    if (!r) return;
    r->SetColors(EntryText(e), EntryBackground(e));
    grid->RefreshRow(row);
}

// For rows coloured by action alone. Measurements have no comparison state, so for them action 0
// means the neutral first colour.
void CSyncModel::ColourActionRow(CListGrid* grid, int row, int action) {
    CListGridRow* r = grid && row > 0 ? grid->GetRow(row) : nullptr;
    if (!r || action < 0 || action > 3) return;
    r->SetColors(&kActionText[static_cast<size_t>(action)], &kActionBackground[static_cast<size_t>(action)]);
    grid->RefreshRow(row);
}

// The number and status cells stay blank until RefreshActionTexts fills them. The row goes to the
// end, where the callers pick it up through GetRowCount.
CListGridRow* CSyncModel::AddProjectRow(CListGrid* grid, int entry, const std::string& name) {
    CListGridRow* row = grid->AddRow(true);
    row->AddTextCell("", "", 0, GridEditNone);
    row->AddTextCell(name, "", 0, GridEditNone);
    row->AddTextCell("", "", 0, GridEditNone);
    row->AddIntCell(entry, "", 0, 0, GridEditNone);
    row->AddIntCell(0, "", 0, 0, GridEditNone);
    row->AddIntCell(0, "", 0, 0, GridEditNone);
    return row;
}

std::string CSyncModel::MeasurementLabel(const CSyncMeasurementEntry& m) const {
    char label[512];
    // A label that does not fit is cut at 511 bytes.
    std::snprintf(label, sizeof label, "-> %s: %s (%d %s)", Text(10085).c_str(),
                  vexo::Cp1252ToUtf8(m.MeasurementName).c_str(), m.CurveCount, Text(10090).c_str());
    return label;
}

void CSyncModel::DeletePcRowsOf(int entry) {
    CListGrid* pc = pcGrid_.get();
    // With -1 the search returns the last row of the entry, so the rows go from the bottom up: a
    // project in row 4 with measurements in 5 and 6 is removed as 6, 5, 4. The loop ends when the
    // search returns 0.
    for (int r; (r = FindGridRow(pc, 4, entry, 6, -1)) > 0;) {
        // Read before the delete, because the row is gone afterwards.
        const int j = IntCell(pc->GetRow(r), 6);
        pc->DeleteRow(r, true);
        if (CSyncMeasurementEntry* m = j >= 1 ? Measurement(j) : nullptr) {
            m->Action = kSyncNoAction;
            ColourActionRow(deviceGrid_.get(), FindGridRow(deviceGrid_.get(), 4, entry, 6, j), kSyncNoAction);
        }
    }
}

// Works in two passes because handling one row can add or delete others and so shift the numbers
// behind the selection. The first pass turns the selection into marks in the grid rows, which move
// along with them; the second handles the marked rows.
void CSyncModel::AssignAction(CListCtrlEx* list, int action) {
    CListGrid* grid = list == PcList() ? pcGrid_.get() : list == DeviceList() ? deviceGrid_.get() : nullptr;
    if (!grid) return;
    for (int i = 0; i < list->GetItemCount(); ++i) {
        if (!list->IsSelected(i)) continue;
        list->SetSelection(i, false);
        // List items count from 0, grid rows from 1.
        SetIntCell(grid->GetRow(i + 1), 5, 1);
    }
    for (int r = 1; r <= grid->GetRowCount(); ++r) {
        CListGridRow* row = grid->GetRow(r);
        if (IntCell(row, 5) == 0) continue;
        // Cleared before the row is handled, so that a restart of the loop does not handle it
        // twice.
        SetIntCell(row, 5, 0);
        const int count = grid->GetRowCount();
        const int entry = IntCell(row, 4);
        const int j = IntCell(row, 6);
        if (j >= 1)
            AssignMeasurementAction(grid, row, entry, j, action);
        else
            AssignProjectAction(grid, row, entry, action);
        // A changed row count makes the position useless, so the loop starts again at row 1. If
        // rows 2 and 5 are marked and handling row 2 deletes it, the second mark is found in row
        // 4.
        if (grid->GetRowCount() != count) r = 0;
    }
}

void CSyncModel::AssignProjectAction(CListGrid* grid, CListGridRow* row, int entry, int action) {
    CSyncEntry* e = Entry(entry);
    if (!e) return;
    CListGrid* pc = pcGrid_.get();
    CListGrid* device = deviceGrid_.get();
    CListGrid* other = grid == pc ? device : pc;
    bool colourOther = false;
    switch (e->State) {
        case kSyncIdentical:
            // Equal projects have nothing to copy, so either copy action turns into no action.
            e->Action = action == kSyncDeleteOnDevice ? kSyncDeleteOnDevice : kSyncNoAction;
            break;
        case kSyncMissingOnDevice:
            if (action == kSyncCopyToDevice) {
                // A name the device cannot take is never scheduled for copying; entry and rows
                // stay as they are.
                if (e->PressIdError) return;
                e->Action = kSyncCopyToDevice;
                int r = FindGridRow(device, 4, entry, 6, 0);
                // Copying twice must not add a second placeholder.
                if (r == 0) {
                    AddProjectRow(device, entry, PcPressId(e->ProjectRow));
                    r = device->GetRowCount();
                }
                ColourEntryRow(device, r, *e);
            } else if (action != kSyncCopyToPc) {
                const int r = FindGridRow(device, 4, entry, 6, 0);
                // Decided before the delete, while the row pointer can still be compared with a
                // row of the grid.
                const bool handledGone = r > 0 && device->GetRow(r) == row;
                if (r > 0) device->DeleteRow(r, true);
                e->Action = kSyncNoAction;
                // If the user acted on the placeholder itself, the row that remains is the one on
                // the PC side, so that one is recoloured.
                if (handledGone) ColourEntryRow(pc, FindGridRow(pc, 4, entry, 6, 0), *e);
            } else {
                // The project exists on the PC only, so there is nothing to fetch.
                return;
            }
            break;
        case kSyncMissingOnPc:
            if (action == kSyncCopyToPc) {
                e->Action = kSyncCopyToPc;
                int r = FindGridRow(pc, 4, entry, 6, 0);
                if (r == 0) {
                    AddProjectRow(pc, entry, vexo::Cp1252ToUtf8(e->DeviceRecord->PressIDText()));
                    r = pc->GetRowCount();
                }
                ColourEntryRow(pc, r, *e);
            } else {
                const bool handledInPc = grid == pc && FindGridRow(pc, 4, entry, 6, 0) == pc->IndexOf(row);
                // Measurement placeholders go together with the project placeholder, since they
                // cannot stand in the PC list without their project.
                DeletePcRowsOf(entry);
                e->Action = action == kSyncDeleteOnDevice ? kSyncDeleteOnDevice : kSyncNoAction;
                if (handledInPc) ColourEntryRow(device, FindGridRow(device, 4, entry, 6, 0), *e);
            }
            break;
        case kSyncDifferent:
            e->Action = action;
            // Only a reset returns the row in the other list to the colour of its state as well.
            colourOther = action == kSyncNoAction;
            break;
        default:
            e->Action = kSyncNoAction;
            break;
    }
    // The number is looked up afresh, because rows may have been added or deleted since the call
    // began.
    ColourEntryRow(grid, grid->IndexOf(row), *e);
    if (colourOther) ColourEntryRow(other, FindGridRow(other, 4, entry, 6, 0), *e);
}

void CSyncModel::AssignMeasurementAction(CListGrid* grid, CListGridRow* row, int entry, int j, int action) {
    CSyncMeasurementEntry* m = Measurement(j);
    CSyncEntry* e = Entry(entry);
    if (!m || !e) return;
    CListGrid* pc = pcGrid_.get();
    CListGrid* device = deviceGrid_.get();
    // Measurements travel from the device to the PC only, so a copy to the device counts as no
    // action.
    m->Action = action == kSyncCopyToDevice ? kSyncNoAction : action;
    if (m->Action == kSyncCopyToPc) {
        if (FindGridRow(pc, 4, entry, 6, j) == 0) {
            // No row at all for this entry means the PC lacks the project, so it is scheduled for
            // copying too and gets its own placeholder first.
            if (FindGridRow(pc, 4, entry, 6, -1) == 0) {
                e->Action = kSyncCopyToPc;
                ColourActionRow(device, FindGridRow(device, 4, entry, 6, 0), kSyncCopyToPc);
                AddProjectRow(pc, entry, vexo::Cp1252ToUtf8(e->DeviceRecord->PressIDText()));
                ColourActionRow(pc, pc->GetRowCount(), kSyncCopyToPc);
            }
            // Behind the last row of the entry, so measurements stay grouped under their project:
            // with the project in row 3 and placeholders in 4 and 5, the new one becomes row 6.
            const int at = FindGridRow(pc, 4, entry, 6, -1) + 1;
            CListGridRow* placeholder = pc->InsertRow(at, true);
            if (placeholder) {
                placeholder->AddTextCell("", "", 0, GridEditNone);
                placeholder->AddTextCell(MeasurementLabel(*m), "", 0, GridEditNone);
                placeholder->AddTextCell("", "", 0, GridEditNone);
                placeholder->AddIntCell(entry, "", 0, 0, GridEditNone);
                placeholder->AddIntCell(0, "", 0, 0, GridEditNone);
                placeholder->AddIntCell(j, "", 0, 0, GridEditNone);
                placeholder->SetEmphasis(true);
                ColourActionRow(pc, at, m->Action);
            }
        }
    } else {
        // With any other action the measurement will not arrive on the PC, so its placeholder is
        // removed there.
        const int r = FindGridRow(pc, 4, entry, 6, j);
        if (r > 0) pc->DeleteRow(r, true);
        ColourActionRow(device, FindGridRow(device, 4, entry, 6, j), m->Action);
    }
    ColourActionRow(grid, grid->IndexOf(row), m->Action);
}

}  // namespace zem

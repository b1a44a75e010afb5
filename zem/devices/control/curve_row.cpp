/*
 * Picks the CURVES row for a new curve, counting rows from 1, and keeps a device in step with its
 * partner through CurveIndex and CurveToggle.
 */
#include "zem/devices/control/curve_row.h"

#include "zem/devices/control/hardware.h"
#include "zem/devices/control/session_context.h"
#include "zem/model/data_object.h"

namespace zem {

CDataObject* ChooseCurveRow(CHardware& device, SessionSelection& selection, DBChildren* list,
                            bool partnerAfterAppend) {
    if (!selection.Measuring && device.ResultReceived) return nullptr;
    if (device.ResultReceived) {
        device.CurveToggle = !device.CurveToggle;
        ++device.CurveIndex;
    } else {
        // The first curve takes the index as it stands; later ones move it on beforehand.
        device.ResultReceived = 1;
    }
    if (!list) return nullptr;
    if (device.CurveIndex > list->GetCount()) {
        CDataObject* row = list->AddTempChild();
        selection.NewSessionCurves = list->GetCount();
        if (!partnerAfterAppend) return row;
    }
    if (CHardware* partner = device.Partner) {
        if (device.CurveIndex < partner->CurveIndex) {
            device.CurveIndex = partner->CurveIndex;
        } else if (device.CurveIndex == partner->CurveIndex && device.CurveToggle != partner->CurveToggle) {
            // Equal indexes with unlike toggles need a row of their own: with both devices at 3 of
            // 3 rows, row 4 is appended, this device moves to it and its toggle then matches the
            // partner's.
            list->AddTempChild();
            selection.NewSessionCurves = list->GetCount();
            device.CurveIndex = list->GetCount();
            device.CurveToggle = !device.CurveToggle;
        }
    }
    return list->GetItem(device.CurveIndex);
}

CDataObject* FirstCurveRow(CHardware& device, DBChildren* list) {
    if (!list) return nullptr;
    CDataObject* row = list->GetCount() == 0 ? list->AddTempChild() : list->GetItem(1);
    if (!row) {
        ++device.CurveIndex;
        row = list->GetItem(1, true);
    }
    return row;
}

}  // namespace zem

// The CURVES row a device's new curve goes into: both devices of a station
// keep the curves of one crimp in one row (the second finds the row that its
// partner appended).
#pragma once

namespace zem {

class CHardware;
class CDataObject;
class DBChildren;
struct SessionSelection;

// Null when no row is had: while the session is not measuring once a curve
// was stored, or when the device's index names no row (after a reset).
// Uses the device's CurveIndex, ResultReceived (a curve stored) and
// CurveToggle (row parity) and those of its partner. Without a list (no
// session) the device's flags move on as with one and no row is had. An
// appended row is the one chosen, unless partnerAfterAppend (the RZ58): then
// the partner's index and parity still decide, as for a row that exists.
CDataObject* ChooseCurveRow(CHardware& device, SessionSelection& selection, DBChildren* list,
                            bool partnerAfterAppend = false);

// The first row of the list, made when the list is empty; when it cannot
// be had, CurveIndex moves on and it is looked up once more without making.
CDataObject* FirstCurveRow(CHardware& device, DBChildren* list);

}  // namespace zem

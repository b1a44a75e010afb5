/*
 * Builds the Qt views of three parameter dialogs from flat lists of control descriptions. Each
 * factory first casts the general model to the one class it can show, then collects ControlSpec
 * entries in dialog units and hands them to CControlDialogView together with the model, a title
 * and a size. The two limit dialogs share their upper group through AddLimitRows, so a change to a
 * row there shows in both. The peak force dialog lists its own rows and adjusts one finished
 * control afterwards.
 */
#include "zem/app/qt/parameter_dialog_views.h"

#include <QLabel>

#include "zem/app/qt/control_dialog_view.h"

namespace zem::qt {

namespace {

using S = ControlSpec;

// The nine limit rows from the given top (dialog units).
void AddLimitRows(std::vector<ControlSpec>& c, int top) {
    struct Row {
        int label;
        const char* text;
        int control;
        S::Kind kind;
        int width;
        int unit;
        const char* unitText;
    };
    // A unit id of 0 marks a row without a unit label; its null unitText is then not read. The two
    // bytes before the m are the UTF-8 form of the micro sign, and since m is no hex digit the
    // escape ends where it should.
    const Row rows[] = {
        {1142, "Cmk Limit Force:", 1146, S::kEdit, 50, 0, nullptr},
        {1261, "Spec. Limit Force:", 1264, S::kEdit, 110, 1266, "%"},
        {1143, "Cmk Limit external Force:", 1145, S::kEdit, 50, 0, nullptr},
        {1262, "Spec. Limit external Force:", 1263, S::kEdit, 110, 1265, "%"},
        {1144, "Cmk Limit Shutheight:", 1147, S::kEdit, 50, 0, nullptr},
        {1260, "Spec. Limit Height:", 1267, S::kEdit, 50, 1269, "\xC2\xB5m"},
        {1296, "Offset Shutheight:", 1268, S::kEdit, 50, 1297, "\xC2\xB5m"},
        {1214, "Optimum Shutheight:", 1215, S::kEditList, 70, 1213, "mm"},
        {1318, "Teach Shutheight", 1868, S::kCheck, 12, 0, nullptr},
    };
    int y = top;
    for (const Row& r : rows) {
        // Set 2 units lower, a label 8 units high is centred on its control, which is 12 units
        // high.
        c.push_back({S::kLabel, r.label, r.text, 7, y + 2, 100, 8});
        c.push_back({r.kind, r.control, "", 110, y, r.width, 12});
        // The unit starts 4 units right of the control: at 164 for a width of 50, at 224 for a
        // width of 110.
        if (r.unit) c.push_back({S::kLabel, r.unit, r.unitText, 114 + r.width, y + 2, 20, 8});
        // From top 16 the ninth row starts at 16 + 8 * 16 = 144 and ends at 156, just inside the
        // group box, which ends at 160. A tenth row needs a taller group and moves everything
        // below it.
        y += 16;
    }
}

}  // namespace

std::unique_ptr<QDialog> MakeSetupZEMView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CSetupZEM*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    std::vector<ControlSpec> c;
    c.push_back({S::kGroup, 1224, "Parameters for machine capability test", 4, 4, 252, 156});
    AddLimitRows(c, 16);
    // The dialog height is 20 more than the value given here (166 and 186); the other two dialogs
    // keep the same distance, so change both numbers together.
    AddOkCancel(c, 260, 166);
    return std::make_unique<CControlDialogView>(*dialog, "Setup $ACTIVEDEVICE1$ and $ACTIVEDEVICE2$", 260,
                                                186, c, parent);
}

std::unique_ptr<QDialog> MakeStandardParametersView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CStandardParameters*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    std::vector<ControlSpec> c;
    c.push_back({S::kGroup, 1224, "Parameters for machine capability test", 4, 4, 252, 156});
    AddLimitRows(c, 16);
    // The first group ends at 160, this one runs from 164 to 204 and the next starts at 208, which
    // keeps gaps of 4 units.
    c.push_back({S::kGroup, 1225, "Program settings", 4, 164, 252, 40});
    c.push_back({S::kLabel, 1237, "Relay Cycle Time:", 7, 178, 100, 8});
    c.push_back({S::kDigits, CStandardParameters::kIdRelayOffTime, "", 110, 176, 50, 12});
    c.push_back({S::kLabel, 1157, "ms", 164, 178, 20, 8});
    c.push_back({S::kLabel, 1236, "Relay Cycles:", 7, 192, 100, 8});
    c.push_back({S::kDigits, CStandardParameters::kIdRelayCycles, "", 110, 190, 50, 12});
    c.push_back({S::kGroup, 1774, "Devices:", 4, 208, 252, 40});
    c.push_back({S::kLabel, 1768, "ZEM Device:", 7, 222, 100, 8});
    c.push_back({S::kList, CStandardParameters::kIdDevice1, "", 110, 220, 140, 12});
    c.push_back({S::kLabel, 1769, "external Device:", 7, 236, 100, 8});
    c.push_back({S::kList, CStandardParameters::kIdDevice2, "", 110, 234, 140, 12});
    AddOkCancel(c, 260, 254);
    return std::make_unique<CControlDialogView>(*dialog, "Specify standard parameters for new projects", 260,
                                                274, c, parent);
}

std::unique_ptr<QDialog> MakeDevicePeakForceView(CDialogModel& model, QWidget* parent) {
    auto* dialog = dynamic_cast<CDevicePeakForce*>(&model);
    if (!dialog) return nullptr;  // another model of the template: the host cancels it
    std::vector<ControlSpec> c = {
        {S::kLabel, 1218, "$DEVICE1$ Max-Force:", 7, 9, 110, 8},
        {S::kStatic, CDevicePeakForce::kIdMean1, "", 120, 7, 60, 12},
        {S::kLabel, 0, "kN", 184, 9, 20, 8},
        {S::kLabel, 1137, "$DEVICE2$ Max-Force:", 7, 25, 110, 8},
        {S::kStatic, CDevicePeakForce::kIdMean2, "", 120, 23, 60, 12},
        {S::kLabel, 0, "kN", 184, 25, 20, 8},
        {S::kLabel, 1204, "New Max-Force", 7, 43, 110, 8},
        {S::kEdit, CDevicePeakForce::kIdNewPeakForce, "", 120, 41, 60, 12},
        {S::kLabel, 0, "kN", 184, 43, 20, 8},
        {S::kLabel, CDevicePeakForce::kIdNotice,
         "Notice: After setting the new Peak-Force, software will do a teach-in!", 7, 60, 200, 24},
    };
    AddOkCancel(c, 214, 90);
    auto view =
        std::make_unique<CControlDialogView>(*dialog, "Setup $DEVICE2$ Peak-Force", 214, 110, c, parent);
    // Wrapping is set on the finished label, whose box is 24 units high instead of the usual 8.
    // The cast gives null if the control is no QLabel, and the step is then skipped.
    if (auto* notice = qobject_cast<QLabel*>(view->GetDlgItem(CDevicePeakForce::kIdNotice)))
        notice->setWordWrap(true);
    return view;
}

}  // namespace zem::qt

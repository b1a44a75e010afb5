/*
 * Leaves the restricted mode and extends the main menu to match. EnterServiceMode clears the flag
 * first and then lets AddServiceCommands append a new popup to the bar and one calibration command
 * to each device popup it finds. The flag is also what keeps the additions from being made twice.
 */
#include "zem/app/service_mode.h"

#include <memory>

#include "zem/app/command_table.h"
#include "zem/base/lang_lookup.h"
#include "zem/ui/menu_translation.h"

namespace zem {
namespace {

constexpr int kServicePopup = 33009;
constexpr int kDevice1Marker = kCmdDevice1Setup;
constexpr int kDevice2Marker = kCmdDevice2Setup;

constexpr CommandId kPopupItems[] = {kCmdComTimeout, kCmdGlobalParameters, kCmdDebugWindow};

bool Holds(IMenuModel& menu, int commandId) {
    for (int i = 0; i < menu.GetItemCount(); ++i) {
        if (menu.GetItemId(i) == commandId) return true;
    }
    return false;
}

// The first popup, depth first below the menu, that holds the command.
std::unique_ptr<IMenuModel> FindPopupHolding(IMenuModel& menu, int commandId) {
    for (int i = 0; i < menu.GetItemCount(); ++i) {
        if (menu.GetItemId(i) != IMenuModel::kPopup) continue;
        std::unique_ptr<IMenuModel> sub = menu.GetSubMenu(i);
        if (!sub) continue;
        // A popup's own items are tested before its nested popups, so the outermost holder on a
        // branch is returned.
        if (Holds(*sub, commandId)) return sub;
        if (auto deeper = FindPopupHolding(*sub, commandId)) return deeper;
    }
    return nullptr;
}

void Append(IMenuModel& menu, CommandId id) { menu.AppendItem(id, LookupLangText(id, CommandText(id))); }

}  // namespace

void AddServiceCommands(IMenuModel& menuBar) {
    // The device popups are looked up before the new popup joins the bar.
    std::unique_ptr<IMenuModel> device1 = FindPopupHolding(menuBar, kDevice1Marker);
    std::unique_ptr<IMenuModel> device2 = FindPopupHolding(menuBar, kDevice2Marker);
    if (auto popup = menuBar.AppendPopup(kServicePopup, LookupLangText(kServicePopup, "Support"))) {
        for (CommandId id : kPopupItems) Append(*popup, id);
    }
    if (device1) Append(*device1, kCmdDevice1Calibration);
    if (device2) Append(*device2, kCmdDevice2Calibration);
}

bool EnterServiceMode(IMenuModel* menuBar) {
    // Once the flag is clear, a further call ends here; appending again would put duplicate
    // entries into the menu.
    if (!IsRestricted()) return false;
    SetRestricted(false);
    if (menuBar) AddServiceCommands(*menuBar);
    return true;
}

}  // namespace zem

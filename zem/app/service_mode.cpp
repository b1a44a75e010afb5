#include "zem/app/service_mode.h"

#include <memory>

#include "zem/base/lang_lookup.h"
#include "zem/ui/menu_translation.h"

namespace zem {
namespace {

constexpr int kServicePopup = 33009;
constexpr int kDevice1Marker = 32123;
constexpr int kDevice2Marker = 32121;

struct ServiceItem {
    int id;
    const char* english;
};
constexpr ServiceItem kPopupItems[] = {
    {32120, "Com.Time-Out"}, {32127, "Global Projects Parameters"}, {32145, "&Debug Window"}};
constexpr ServiceItem kDevice1Item = {32128, "Device Calibration"};
constexpr ServiceItem kDevice2Item = {32814, "Device Calibration"};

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
        if (Holds(*sub, commandId)) return sub;
        if (auto deeper = FindPopupHolding(*sub, commandId)) return deeper;
    }
    return nullptr;
}

void Append(IMenuModel& menu, const ServiceItem& item) {
    menu.AppendItem(item.id, LookupLangText(item.id, item.english));
}

}  // namespace

void AddServiceCommands(IMenuModel& menuBar) {
    // The device popups are looked up before the new popup joins the bar.
    std::unique_ptr<IMenuModel> device1 = FindPopupHolding(menuBar, kDevice1Marker);
    std::unique_ptr<IMenuModel> device2 = FindPopupHolding(menuBar, kDevice2Marker);
    if (auto popup = menuBar.AppendPopup(kServicePopup, LookupLangText(kServicePopup, "Support"))) {
        for (const ServiceItem& item : kPopupItems) Append(*popup, item);
    }
    if (device1) Append(*device1, kDevice1Item);
    if (device2) Append(*device2, kDevice2Item);
}

bool EnterServiceMode(IMenuModel* menuBar) {
    if (!IsRestricted()) return false;
    SetRestricted(false);
    if (menuBar) AddServiceCommands(*menuBar);
    return true;
}

}  // namespace zem

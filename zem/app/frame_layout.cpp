#include "zem/app/frame_layout.h"

namespace zem {

vexo::Rect MainFrameGeometry(int screenWidth, int screenHeight) {
    const int width = screenWidth * 3 / 4;
    const int height = screenHeight * 3 / 4;
    const int x = (screenWidth - width) / 2;
    const int y = (screenHeight - height) / 2;
    return {x, y, x + width, y + height};
}

namespace {

MenuEntry Cmd(int id, const char* text) { return {id, text, {}}; }
MenuEntry Sep() { return {0, "", {}}; }
MenuEntry Popup(const char* text, std::vector<MenuEntry> entries) { return {-1, text, std::move(entries)}; }

std::vector<MenuEntry> BuildMainMenu() {
    return {
        Popup("&Project",
              {Cmd(57600, "&New"), Cmd(57601, "&Open..."), Cmd(57602, "&Close"), Sep(),
               Cmd(32143, "&View external Database"), Cmd(32131, "C&lose external Database"),
               Cmd(32113, "&Export Database"), Sep(), Cmd(57607, "&Print ..."), Cmd(57606, "P&rint Setup..."),
               Cmd(32817, "Export to Excel Shee&t"), Cmd(32821, "Save as JPEG"), Cmd(32822, "Save as PDF"),
               Sep(), Cmd(kExitCommand, "E&xit")}),
        Popup("&Sessions",
              {Cmd(32112, "&New"), Cmd(32104, "&Load"), Cmd(32105, "&Unload"), Cmd(57603, "&Save"),
               Cmd(32138, "&Close"), Sep(), Cmd(32140, "N&otes"), Cmd(32824, "Random Sample")}),
        Popup("&Curves",
              {Cmd(32102, "&Next"), Cmd(32103, "&Previous"), Cmd(32101, "&Delete"), Sep(),
               Popup("&Compare", {Cmd(32117, "&Next"), Cmd(32118, "&Previous"), Cmd(32114, "&Delete")})}),
        Popup("C&ontrol", {Popup("&Relay", {Cmd(32134, "&Start"), Cmd(32136, "St&op"), Cmd(32135, "St&ep")}),
                           Sep(), Cmd(33806, "&Start COM-Port Search"), Cmd(33808, "Stop COM-Port Searc&h"),
                           Sep(), Cmd(32111, "Force Calibration"), Cmd(32826, "Import from Device")}),
        // The device popups stand at positions 6 and 8: the service commands go there.
        Popup(
            "O&ptions",
            {Cmd(32124, "&Project"), Cmd(32125, "&Relay"), Cmd(32126, "&Parameters"), Cmd(32149, "Units"),
             Cmd(32172, "&Hardware"), Sep(),
             Popup("$ACTIVEDEVICE1$",
                   {Cmd(32123, "S&etup"), Cmd(32106, "E&nabled"), Cmd(32130, "&Information"),
                    Cmd(32129, "&Firmware update"), Cmd(32108, "&Switch off")}),
             Sep(),
             Popup("$ACTIVEDEVICE2$", {Cmd(32121, "&Setup"), Cmd(32107, "&Enabled"),
                                       Cmd(32816, "&Information"), Cmd(32815, "&Firmware update")}),
             Sep(), Cmd(32176, "Calculations"), Cmd(33011, "Language"), Sep(), Cmd(33010, "Compact Database"),
             Cmd(33012, "Convert Database to new SQL format"), Cmd(32825, "&Set Database location")}),
        Popup("&View", {Cmd(kToolbarId, "&Toolbar"), Cmd(kBandAreaId, "&Device Control Bar")}),
        Popup("&Window",
              {Cmd(32146, "&$DEVICE1$ Force Window"), Cmd(32148, "$DEVICE1$ &Way Window"),
               Cmd(32144, "&$DEVICE2$ Force Window"), Cmd(32823, "$DEVICE1$ Force / Way Window"), Sep(),
               Cmd(32813, "Correlation Coefficient ($DEVICE1$) Force / ($DEVICE2$) Force Graph"),
               Popup("Statistic Windows",
                     {Cmd(32810, "Add Statistic Window"), Cmd(32811, "Close all Statistic Windows")}),
               Popup("Gaussian distributions", {Cmd(32173, "$DEVICE1$ Force"), Cmd(32174, "$DEVICE1$ Way"),
                                                Cmd(32175, "$DEVICE2$ Force")}),
               Sep(), Cmd(32147, "&Graph Window"), Cmd(134, "Force Area Window")}),
        Popup("&Help", {Cmd(32827, "ZEM710x Manual"), Cmd(32828, "ZEM720x Manual"), Sep(),
                        Cmd(57664, "&About ZEM Software...")}),
    };
}

}  // namespace

const std::vector<MenuEntry>& MainMenu() {
    static const std::vector<MenuEntry> menu = BuildMainMenu();
    return menu;
}

}  // namespace zem

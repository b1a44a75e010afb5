/*
 * Computes the main window's start rectangle and builds the menu tree as plain data. Small helpers
 * make the three kinds of entry (command, separator, popup), and BuildMainMenu nests them into the
 * menu bar. MainMenu builds the tree once and hands out the same constant object from then on.
 */
#include "zem/app/frame_layout.h"

#include "zem/app/command_table.h"

namespace zem {

// The result holds edges, not a size: 1920 by 1080 gives 1440 by 810 at (240, 135), so the right
// and bottom edges are 1680 and 945.
vexo::Rect MainFrameGeometry(int screenWidth, int screenHeight) {
    // Multiplying before dividing loses less to truncation: a width of 1366 gives 1024, while
    // dividing first would give 1023.
    const int width = screenWidth * 3 / 4;
    const int height = screenHeight * 3 / 4;
    const int x = (screenWidth - width) / 2;
    const int y = (screenHeight - height) / 2;
    return {x, y, x + width, y + height};
}

namespace {

// The text is looked up by the command's id, so a command reads the same wherever the tree uses
// it.
MenuEntry Cmd(CommandId id) { return {id, CommandText(id), {}}; }
MenuEntry Sep() { return {0, "", {}}; }
// All popups share the id -1 and can be told apart by position or text, not by id.
MenuEntry Popup(const char* text, std::vector<MenuEntry> entries) { return {-1, text, std::move(entries)}; }

// Order is part of the data. In the options popup positions count from 0 and include separators:
// five commands and a separator fill 0 to 5, the first device popup is 6, a separator 7 and the
// second device popup 8. An entry added before them shifts both.
std::vector<MenuEntry> BuildMainMenu() {
    return {
        Popup("&Project",
              {Cmd(kCmdProjectNew), Cmd(kCmdProjectOpen), Cmd(kCmdProjectClose), Sep(),
               Cmd(kCmdViewExternalDatabase), Cmd(kCmdCloseExternalDatabase), Cmd(kCmdExportDatabase), Sep(),
               Cmd(kCmdPrint), Cmd(kCmdPrintSetup), Cmd(kCmdExportSpreadsheet), Cmd(kCmdSaveJpeg),
               Cmd(kCmdSavePdf), Sep(), Cmd(kCmdExit)}),
        Popup("&Sessions",
              {Cmd(kCmdSessionNew), Cmd(kCmdSessionLoad), Cmd(kCmdSessionUnload), Cmd(kCmdSessionSave),
               Cmd(kCmdSessionClose), Sep(), Cmd(kCmdSessionNotes), Cmd(kCmdRandomSample)}),
        Popup("&Curves",
              {Cmd(kCmdCurveNext), Cmd(kCmdCurvePrevious), Cmd(kCmdCurveDelete), Sep(),
               Popup("&Compare", {Cmd(kCmdCompareNext), Cmd(kCmdComparePrevious), Cmd(kCmdCompareDelete)})}),
        Popup("C&ontrol", {Popup("&Relay", {Cmd(kCmdRelayStart), Cmd(kCmdRelayStop), Cmd(kCmdRelayStep)}),
                           Sep(), Cmd(kCmdStartComPortSearch), Cmd(kCmdStopComPortSearch), Sep(),
                           Cmd(kCmdForceCalibration), Cmd(kCmdImportFromDevice)}),
        // The device popups stand at positions 6 and 8: the service commands go there.
        Popup("O&ptions",
              {Cmd(kCmdProjectSettings), Cmd(kCmdRelaySettings), Cmd(kCmdParameters), Cmd(kCmdUnits),
               Cmd(kCmdHardware), Sep(),
               Popup("$ACTIVEDEVICE1$",
                     {Cmd(kCmdDevice1Setup), Cmd(kCmdDevice1Enable), Cmd(kCmdDevice1Information),
                      Cmd(kCmdDevice1FirmwareUpdate), Cmd(kCmdDevice1SwitchOff)}),
               Sep(),
               Popup("$ACTIVEDEVICE2$", {Cmd(kCmdDevice2Setup), Cmd(kCmdDevice2Enable),
                                         Cmd(kCmdDevice2Information), Cmd(kCmdDevice2FirmwareUpdate)}),
               Sep(), Cmd(kCmdCalculations), Cmd(kCmdLanguage), Sep(), Cmd(kCmdCompactDatabase),
               Cmd(kCmdConvertDatabase), Cmd(kCmdDatabaseLocation)}),
        Popup("&View", {Cmd(kCmdToolbar), Cmd(kCmdBandArea)}),
        Popup("&Window",
              {Cmd(kCmdForceWindow), Cmd(kCmdWayWindow), Cmd(kCmdTorvaForceWindow), Cmd(kCmdForceWayWindow),
               Sep(), Cmd(kCmdCorrelationWindow),
               Popup("Statistic Windows", {Cmd(kCmdAddStatisticWindow), Cmd(kCmdCloseStatisticWindows)}),
               Popup("Gaussian distributions",
                     {Cmd(kCmdNormalForce1Window), Cmd(kCmdNormalWay1Window), Cmd(kCmdNormalForce2Window)}),
               Sep(), Cmd(kCmdGraphWindow), Cmd(kCmdForceAreaWindow)}),
        Popup("&Help", {Cmd(kCmdManual710x), Cmd(kCmdManual720x), Sep(), Cmd(kCmdAbout)}),
    };
}

}  // namespace

const std::vector<MenuEntry>& MainMenu() {
    // The tree is built at the first call, not at program start, so it does not depend on the
    // order in which other files' static data is set up. The reference stays valid until the
    // program ends.
    static const std::vector<MenuEntry> menu = BuildMainMenu();
    return menu;
}

}  // namespace zem

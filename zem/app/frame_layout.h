// The main window as data: its size on a screen, the toolbar's buttons, the
// order of the bands above the view and the main menu (resource 552).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "zem/ui/command_ids.h"

namespace zem {

// Ids of the frame's windows and bars.
constexpr int kMainFrameResource = 552;    // menu, toolbar, title "ZEM"
constexpr int kToolbarId = kCmdToolbar;    // also the View command that shows and hides it
constexpr int kBandAreaId = kCmdBandArea;  // the four bands; also its View command
constexpr int kStateBarId = 553;
constexpr int kCurveBarId = 552;
constexpr int kMotorBarId = 557;
constexpr int kExitCommand = kCmdExit;

// Three quarters of the screen in each direction, centred (integer arithmetic).
vexo::Rect MainFrameGeometry(int screenWidth, int screenHeight);

// Toolbar 552, positions 1 to 18 (index 0 is position 1); 0 is a separator.
constexpr std::array<int, 18> kToolbarCommands = {
    kCmdProjectNew,
    kCmdProjectOpen,
    kCmdSessionSave,
    kCmdPrint,
    kCmdSavePdf,
    kCmdNone,
    kCmdSessionNew,
    kCmdForceCalibration,
    kCmdRelaySettings,
    kCmdRelayStop,
    kCmdRelayStart,
    kCmdRelayStep,
    kCmdStartComPortSearch,
    kCmdStopComPortSearch,
    kCmdSessionNotes,
    kCmdDevice1Information,
    kCmdAbout,
    kCmdImportFromDevice,
};

// The bands above the view, top to bottom.
constexpr std::array<int, 4> kBandOrder = {kToolbarId, kStateBarId, kCurveBarId, kMotorBarId};

// One entry of a menu: a command (id > 0), a separator (id 0) or a popup
// (id -1, with its entries). The text is the English default; the language
// store gives every command the text of its id and every popup the text of
// its popup number.
struct MenuEntry {
    int id = 0;
    std::string text;
    std::vector<MenuEntry> entries;
};

// Menu 552: the menu bar's popups in order.
const std::vector<MenuEntry>& MainMenu();

}  // namespace zem

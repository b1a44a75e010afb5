// The ids of the main window's commands: the menu's items, the toolbar's
// buttons and the device state bar's buttons. The language store keeps each
// command's text under its id; zem/app/command_table.h says what each one
// shows and who runs it.
#pragma once

namespace zem {

enum CommandId : int {
    kCmdNone = 0,

    // Project
    kCmdProjectNew = 57600,
    kCmdProjectOpen = 57601,
    kCmdProjectClose = 57602,
    kCmdViewExternalDatabase = 32143,
    kCmdCloseExternalDatabase = 32131,
    kCmdExportDatabase = 32113,
    kCmdPrint = 57607,
    kCmdPrintSetup = 57606,
    kCmdExportSpreadsheet = 32817,
    kCmdSaveJpeg = 32821,
    kCmdSavePdf = 32822,
    kCmdExit = 57665,

    // Sessions
    kCmdSessionNew = 32112,
    kCmdSessionLoad = 32104,
    kCmdSessionUnload = 32105,
    kCmdSessionSave = 57603,
    kCmdSessionClose = 32138,
    kCmdSessionNotes = 32140,
    kCmdRandomSample = 32824,

    // Curves: the measured session and the compare session
    kCmdCurveNext = 32102,
    kCmdCurvePrevious = 32103,
    kCmdCurveDelete = 32101,
    kCmdCompareNext = 32117,
    kCmdComparePrevious = 32118,
    kCmdCompareDelete = 32114,

    // Control
    kCmdRelayStart = 32134,
    kCmdRelayStop = 32136,
    kCmdRelayStep = 32135,
    kCmdStartComPortSearch = 33806,
    kCmdStopComPortSearch = 33808,
    kCmdForceCalibration = 32111,
    kCmdImportFromDevice = 32826,

    // Options
    kCmdProjectSettings = 32124,
    kCmdRelaySettings = 32125,
    kCmdParameters = 32126,
    kCmdUnits = 32149,
    kCmdHardware = 32172,
    kCmdDevice1Setup = 32123,
    kCmdDevice1Enable = 32106,
    kCmdDevice1Information = 32130,
    kCmdDevice1FirmwareUpdate = 32129,
    kCmdDevice1SwitchOff = 32108,
    kCmdDevice2Setup = 32121,
    kCmdDevice2Enable = 32107,
    kCmdDevice2Information = 32816,
    kCmdDevice2FirmwareUpdate = 32815,
    kCmdCalculations = 32176,
    kCmdLanguage = 33011,
    kCmdCompactDatabase = 33010,
    kCmdConvertDatabase = 33012,
    kCmdDatabaseLocation = 32825,

    // The service mode's items
    kCmdComTimeout = 32120,
    kCmdGlobalParameters = 32127,
    kCmdDebugWindow = 32145,
    kCmdDevice1Calibration = 32128,
    kCmdDevice2Calibration = 32814,

    // View: the bars' own ids
    kCmdToolbar = 59392,
    kCmdBandArea = 59396,

    // Window
    kCmdForceWindow = 32146,
    kCmdWayWindow = 32148,
    kCmdTorvaForceWindow = 32144,
    kCmdForceWayWindow = 32823,
    kCmdCorrelationWindow = 32813,
    kCmdAddStatisticWindow = 32810,
    kCmdCloseStatisticWindows = 32811,
    kCmdNormalForce1Window = 32173,
    kCmdNormalWay1Window = 32174,
    kCmdNormalForce2Window = 32175,
    kCmdGraphWindow = 32147,
    kCmdForceAreaWindow = 134,

    // Help
    kCmdManual710x = 32827,
    kCmdManual720x = 32828,
    kCmdAbout = 57664,

    // The device state bar's buttons: each runs a device command
    kCmdDevice1StateButton = 1853,
    kCmdDevice1NameButton = 1854,
    kCmdDevice2StateButton = 1855,
    kCmdDevice2NameButton = 1856,
};

}  // namespace zem

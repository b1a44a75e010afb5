// The settings dialogs: the device polling period of the shown project
// (dialog 117), its relay cycle (120), the interface language (125), and the
// units, print size, capability captions and print logo (126). Each model
// holds its controls' state by id as the parameter dialogs do; the commands
// below run them and do what follows a stored change.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "zem/app/control_dialog.h"
#include "zem/ui/picture.h"

namespace vexo {
class ICanvas;
class IFileChooser;
}  // namespace vexo

namespace zem {

class CDataObject;
class CDisplay;
class CLanguageStore;
class CSessionContext;

// Dialog 117: the communication time-out of the shown project.
class CProgramSettings : public CControlDialog {
public:
    static constexpr int kTemplateId = 117;
    static constexpr int kIdTimeout = 1151;
    static constexpr int32_t kDefaultTimeoutMs = 250;

    CProgramSettings() : CControlDialog(kTemplateId) {}
    // "ComTimeOut"; 0 reads as 250 ms.
    void LoadFromProject(CDataObject* project);
    void OnInitDialog() override;
    // A negative time-out fails the range check and the dialog stays open.
    bool OnOK() override;
    void OnCancel() override { changed_ = false; }
    bool IsChanged() const { return changed_; }

    int32_t m_timeout = 0;

private:
    CDataObject* project_ = nullptr;
    bool changed_ = false;
};

// Dialog 120: the relay cycle of the shown project. The cycle time is
// position x 100 + 400 ms, the position 1..46 on scroll bar 1824.
class CRelaySettings : public CControlDialog {
public:
    static constexpr int kTemplateId = 120;
    enum : int { kIdCycles = 1163, kIdScroll = 1824, kIdCycleTime = 120 };
    static constexpr int kMinPosition = 1, kMaxPosition = 46;
    // Scroll codes of a horizontal bar.
    enum ScrollCode : int {
        kLineLeft = 0,
        kLineRight = 1,
        kPageLeft = 2,
        kPageRight = 3,
        kThumbPosition = 4,
        kThumbTrack = 5
    };

    CRelaySettings() : CControlDialog(kTemplateId) {}
    void LoadFromProject(CDataObject* project);
    void OnInitDialog() override;
    // One scroll message: the thumb codes take the given position.
    void OnHScroll(int code, int position);
    bool OnOK() override;
    void OnCancel() override { saved_ = false; }
    bool IsSaved() const { return saved_; }
    static int CycleTime(int position) { return position * 100 + 400; }

    int32_t m_cycles = 0;
    int m_position = kMinPosition;

private:
    // "RelayOnTime", or 200 ms when it is 0.
    int32_t OnTime() const;
    void ShowCycleTime();

    CDataObject* project_ = nullptr;
    bool saved_ = false;
};

// What a change of language asks of the main window and the view.
class ILanguageChangeHost {
public:
    virtual ~ILanguageChangeHost() = default;
    virtual void TranslateMainMenu() = 0;
    virtual void RefreshDeviceCaptions() = 0;
    virtual void UpdateDisplay(unsigned flags) = 0;
    virtual void TranslateDialogBar() = 0;
    virtual void RetranslateOpenWindows() = 0;
};

// Dialog 125: the interface language.
class CLanguageSettings : public CControlDialog {
public:
    static constexpr int kTemplateId = 125;
    static constexpr int kIdLanguage = 1762;

    explicit CLanguageSettings(CLanguageStore& store, ILanguageChangeHost* host = nullptr)
        : CControlDialog(kTemplateId), store_(store), host_(host) {}
    void OnInitDialog() override;
    // A new language: set, saved in the settings, and the shown windows
    // translated again.
    bool OnOK() override;
    void OnCancel() override { saved_ = false; }
    bool IsSaved() const { return saved_; }

private:
    CLanguageStore& store_;
    ILanguageChangeHost* host_;
    bool saved_ = false;
};

// Capability display kinds as the lists show them.
int HeightCaptionIndex(int32_t kind);
int32_t HeightCaptionKind(int index);
int ForceCaptionIndex(int32_t kind);
int32_t ForceCaptionKind(int index);

// Dialog 126: units, print size, capability captions and the print logo.
class CVisualSettings : public CControlDialog {
public:
    static constexpr int kTemplateId = 126;
    enum : int {
        kIdPrintSize = 1765,
        kIdMetricWay = 10102,
        kIdImperialWay = 10101,
        kIdMetricForce = 10103,
        kIdImperialForce = 10104,
        kIdHeightCaptions = 1309,
        kIdForceCaptions = 1308,
        kIdExternalForceCaptions = 1307,
        kIdClear = 10,
    };
    // The picture area in client pixels.
    static constexpr vexo::Rect kLogoArea{27, 180, 212, 300};
    static constexpr int kChooserTitle = 10201;

    CVisualSettings() : CControlDialog(kTemplateId) {}
    void SetRows(CDataObject* parameters, CDataObject* root) {
        parameters_ = parameters;
        root_ = root;
    }
    // The folder the logo's stored name is relative to (ends in "/").
    void SetProgramFolder(const std::string& folder) { programFolder_ = folder; }
    // The shown devices rebuild their value formats after OK; area mode keeps device 1's force factor 1.
    void SetSessionContext(CSessionContext* context) { context_ = context; }
    void SetFileChooser(vexo::IFileChooser* chooser) { chooser_ = chooser; }
    // Runs after a changed logo was stored (the view reloads its print logo).
    void SetLogoStored(std::function<void()> stored) { logoStored_ = std::move(stored); }

    void OnInitDialog() override;
    void OnClicked(int id) override;
    // A double click at client pixels; strictly inside the area it asks for a file.
    void OnDoubleClick(int x, int y);
    // Files dropped on the dialog; only a single file is taken.
    void OnDropFiles(const std::vector<std::string>& paths);
    bool OnOK() override;
    void OnCancel() override { changed_ = false; }
    bool IsChanged() const { return changed_; }

    // The logo's extent fitted into the area, centred.
    static vexo::Rect FitLogo(vexo::Size extent, const vexo::Rect& area = kLogoArea);
    // The area's content: the logo, or without one the frame one pixel outside the area.
    void PaintLogo(vexo::ICanvas& canvas) const;
    bool IsLogoLoaded() const { return loaded_; }
    const CPicture& Logo() const { return logo_; }
    const std::string& LogoName() const { return logoName_; }
    const std::string& LogoPath() const { return logoPath_; }
    // Bumped whenever the logo changed; the view repaints the area.
    int LogoVersion() const { return logoVersion_; }

    int32_t m_printSize = 100;

private:
    void LoadLogo();
    void ShowChecks(bool imperial);

    CDataObject* parameters_ = nullptr;
    CDataObject* root_ = nullptr;
    CSessionContext* context_ = nullptr;
    vexo::IFileChooser* chooser_ = nullptr;
    std::function<void()> logoStored_;
    std::string programFolder_;
    std::string logoName_;
    std::string logoPath_;
    CPicture logo_;
    bool loaded_ = false;
    bool logoChanged_ = false;
    bool changed_ = false;
    int logoVersion_ = 0;
};

// What the settings commands need of the main view.
class ISettingsCommandHost {
public:
    virtual ~ISettingsCommandHost() = default;
    virtual CSessionContext* ShownContext() = 0;
    virtual CDisplay* ShownDisplay() = 0;
    virtual bool IsExternalDatabase() = 0;
    virtual void CommitCheckpoint() = 0;
    // Runs a command of the view (32112: a new session).
    virtual void RunCommand(int command) = 0;
    virtual void ReloadUnitCaptions(bool areaMode) = 0;
    virtual void UpdateDisplay(unsigned flags) = 0;
};

// Command 32120: the time-out; a change restarts the device timer with the new period.
int OnCommunicationSettings(ISettingsCommandHost& host);
// Command 32125: the relay; a change restarts the relay cycle count and marks the relay settings.
int OnRelaySettings(ISettingsCommandHost& host);
// Command 32149 with the dialog set up by the caller (rows, folder, chooser,
// logo reload): a change is checkpointed, a new session begins, the unit
// captions are reloaded and the display redrawn (CDisplay::kRedrawAllFlags).
int OnVisualSettings(ISettingsCommandHost& host, CVisualSettings& dialog);

}  // namespace zem

// The firmware update of a live device (dialog 115): the chosen file is read
// once and checked, the device is put into its update mode, and the file goes
// out as a queue of requests (80 backup flag, 81 size, 82 the 1020-byte
// chunks, 83 end) that the device acknowledges one by one, polled every
// 25 ms. The device-information dialog (109) lives in firmware_version.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "zem/app/dialog_host.h"
#include "zem/devices/comm/cal/cal_response_flags.h"

namespace vexo {
class IFileChooser;
class ITimerHost;
class IUserPrompt;
}  // namespace vexo

namespace zem {

class CDisplay;
class CHardware;

// ZEM family: code 87 and task state 10 for entering and leaving alike;
// ZEM7200: task state 110 to enter, 119 to leave; other kinds: nothing.
void EnterUpdateMode(CHardware& device, bool enter);

// ---- the firmware file ----
// Largest image the update takes.
constexpr uint64_t kFirmwareImageLimit = 16u * 1024u * 1024u;

enum class FirmwareFileStatus {
    Ok,
    CannotOpen,  // missing or not readable: the dialog ends without a word
    NotRegular,  // a folder, FIFO, device node, ...
    Empty,
    TooLarge,    // above kFirmwareImageLimit
    Unreadable,  // a read failed, or the size changed while it was read
};

// Reads the file whole: opened non-blocking (a FIFO does not hang the
// caller), checked with fstat, read to its end and checked again.
FirmwareFileStatus ReadFirmwareImage(const std::string& path, std::vector<uint8_t>* image);

// ---- the request queue ----
struct FirmwareQueue {
    std::unique_ptr<CDeviceRequest> head;
    int count = 0;
};
constexpr int32_t kFirmwareChunkSize = 1020;
// 80 (value: backup), 81 (value: size), one 82 per chunk with the index
// counting 0..999 and again from 0, 83; every node mode 1 and waited for.
FirmwareQueue BuildFirmwareQueue(std::span<const uint8_t> image, bool backup);

class CZEMFirmwareUpdate final : public CDialogModel {
public:
    static constexpr int kTemplate = 115;
    static constexpr int kFileNameStatic = 1177;
    static constexpr int kWarningStatic = 1178;
    static constexpr int kProgressBar = 1228;
    static constexpr int kBackupCheck = 1913;
    static constexpr int kStartButton = 18;
    static constexpr int kWatchTimer = 1;     // 500 ms: the view's update flag
    static constexpr int kTransferTimer = 2;  // 25 ms: one step of the transfer
    static constexpr uint32_t kWatchPeriodMs = 500;
    static constexpr uint32_t kTickMs = 25;
    static constexpr int kAckTicks = 1000 / 25;

    CZEMFirmwareUpdate() : CDialogModel(kTemplate) {}
    ~CZEMFirmwareUpdate() override;

    // What the view command sets: its display and the live device.
    void SetSource(CDisplay* display, CHardware* device);
    // What the dialog's window gives: its timers, the file chooser and the
    // prompt (the program's prompt when null). Not owned.
    void SetServices(vexo::ITimerHost* timers, vexo::IFileChooser* files,
                     vexo::IUserPrompt* prompt = nullptr);
    // The window's timers alone (null before the window goes).
    void SetTimers(vexo::ITimerHost* timers) { timers_ = timers; }
    void SetFiles(vexo::IFileChooser* files) { files_ = files; }
    vexo::IFileChooser* Files() const { return files_; }
    // Ends the dialog's window with the code (IDCANCEL).
    void SetEndHandler(std::function<void(int)> end) { end_ = std::move(end); }
    // Told whenever the controls' state changed.
    void SetChangeHandler(std::function<void()> changed) { changed_ = std::move(changed); }

    // False when the dialog ends at once (no file, an unreadable or refused
    // file); the end handler has then been called.
    bool OnInitDialog();
    void OnStart();
    void OnCancel();
    // The window's close box: the timers stop, the dialog stays.
    void OnClose();
    void SetBackup(bool backup) { backup_ = backup; }

    // ---- state the view shows ----
    bool Backup() const { return backup_; }
    bool BackupEnabled() const { return backupEnabled_; }
    bool StartEnabled() const { return startEnabled_; }
    const std::string& FileName() const { return fileName_; }
    int ProgressMax() const { return progressMax_; }
    int ProgressPos() const { return progressPos_; }
    int TransferState() const { return state_; }
    bool Ended() const { return ended_; }
    int EndCode() const { return endCode_; }
    const std::vector<uint8_t>& Image() const { return image_; }
    CHardware* Device() const { return device_; }

private:
    void OnWatchTimer();
    void OnTransferTimer();
    // One step of the machine; true while it goes on.
    bool Step();
    void End(int code);
    void StopTimers();
    int Message(const char* text, int captionId, unsigned flags);
    void Changed() {
        if (changed_) changed_();
    }

    CDisplay* display_ = nullptr;
    CHardware* device_ = nullptr;
    vexo::ITimerHost* timers_ = nullptr;
    vexo::IFileChooser* files_ = nullptr;
    vexo::IUserPrompt* prompt_ = nullptr;
    std::function<void(int)> end_;
    std::function<void()> changed_;

    std::vector<uint8_t> image_;
    std::string fileName_;
    FirmwareQueue queue_;
    CDeviceRequest* current_ = nullptr;
    int progressMax_ = 0;
    int progressPos_ = 0;
    int retries_ = 0;
    int state_ = 0;
    bool error_ = false;
    bool backup_ = false;
    bool backupEnabled_ = true;
    bool startEnabled_ = true;
    bool ended_ = false;
    int endCode_ = 0;
};

}  // namespace zem

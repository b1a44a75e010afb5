/*
 * Sends a firmware file to a live device, driven by two timers. OnInitDialog has the file chosen
 * and read into image_, puts the device into update mode and starts the watch timer. OnStart turns
 * image_ into a linked queue of requests and starts the transfer timer, whose ticks run Step, a
 * state machine that sends the request at current_, waits for its acknowledgement and moves on.
 * The watch timer ends the dialog once the device's view stops reporting an update. Finishing,
 * failing and cancelling all lead to End, which stops the timers and calls the end handler once.
 */
#include "zem/app/firmware_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/timer_host.h"
#include "platform/user_prompt.h"
#include "zem/devices/comm/cal/cal_request.h"
#include "zem/devices/comm/zem/zem_telegrams.h"
#include "zem/devices/control/device_type_table.h"
#include "zem/devices/control/device_view.h"
#include "zem/devices/control/hardware.h"
#include "zem/ui/language_store.h"

namespace zem {

namespace {

// The store answers "" for an id it does not have.
const char* Text(int id) { return g_languageStore.GetText(id); }

// These three texts are fixed English, while the captions shown with them come from the language
// store by id.
constexpr const char* kTransferError = "Firmware-File error during transfer!";
constexpr const char* kTransferDone = "Firmware-File transfer successfully finshed!";
constexpr const char* kTransferCancelled = "Firmware-File transfer cancled by device!";

// The name of a path for the refusal text.
std::string BaseName(const std::string& path) {
    // Both kinds of slash separate, so "/fw/a.fw" and "C:\fw\a.fw" both give "a.fw"; a path
    // without a slash is returned whole.
    const size_t at = path.find_last_of("/\\");
    return at == std::string::npos ? path : path.substr(at + 1);
}

// CannotOpen does not get here, because OnInitDialog ends without a message for it; the default
// branch therefore words Unreadable.
std::string RefusalText(FirmwareFileStatus status, const std::string& path) {
    const char* why = "";
    switch (status) {
        case FirmwareFileStatus::NotRegular:
            why = "it is not a regular file";
            break;
        case FirmwareFileStatus::Empty:
            why = "it is empty";
            break;
        case FirmwareFileStatus::TooLarge:
            // The number repeats kFirmwareImageLimit by hand and has to be changed together with
            // it.
            why = "it is larger than 16 MiB";
            break;
        default:
            why = "it could not be read whole";
            break;
    }
    return "The firmware file \"" + path + "\" cannot be sent: " + why + ".";
}

}  // namespace

// OnInitDialog calls this to enter and OnCancel to leave. End does not call it, so a path that
// goes straight to End sends the device no leave command.
void EnterUpdateMode(CHardware& device, bool enter) {
    const int32_t kind = device.GetDeviceType();
    if (IsZemFamily(kind)) {
        device.SendCommand(kZemFirmwareUpdate);
        device.SetTaskState(10);
    } else if (kind == kDeviceZem7200) {
        device.SetTaskState(enter ? 110 : 119);
    }
}

// The image is either the complete file or empty: on any status but Ok the vector comes back with
// size 0, so a caller cannot send a partial image.
FirmwareFileStatus ReadFirmwareImage(const std::string& path, std::vector<uint8_t>* image) {
    image->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return FirmwareFileStatus::CannotOpen;
    FirmwareFileStatus status = FirmwareFileStatus::Ok;
    struct stat before {};
    // The check goes through the open descriptor, not the path, so the file that was checked is
    // the one that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &before) != 0) {
        status = FirmwareFileStatus::Unreadable;
    } else if (!S_ISREG(before.st_mode)) {
        status = FirmwareFileStatus::NotRegular;
    } else if (before.st_size == 0) {
        status = FirmwareFileStatus::Empty;
    } else if (static_cast<uint64_t>(before.st_size) > kFirmwareImageLimit) {
        status = FirmwareFileStatus::TooLarge;
    } else {
        const size_t size = static_cast<size_t>(before.st_size);
        // One byte more than the file holds: a file that grew shows as a longer read.
        image->resize(size + 1);
        size_t got = 0;
        // A read may return less than asked for, so the loop goes on until end of file or a full
        // buffer. For a 2000-byte file the buffer holds 2001: the reads add up to 2000 and the
        // next returns 0. Had the file grown, got would reach 2001 and differ from size.
        while (got < image->size()) {
            const ssize_t n = ::read(fd, image->data() + got, image->size() - got);
            // A signal that interrupts the read is no failure; the same read is tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                status = FirmwareFileStatus::Unreadable;
                break;
            }
            if (n == 0) break;
            got += static_cast<size_t>(n);
        }
        struct stat after {};
        // A file that shrank gives got below size, one that grew gives size + 1. The second fstat
        // also catches a size change after the last read.
        if (status == FirmwareFileStatus::Ok &&
            (got != size || ::fstat(fd, &after) != 0 || after.st_size != before.st_size))
            status = FirmwareFileStatus::Unreadable;
        // This drops the extra byte on success and the whole content on failure.
        image->resize(status == FirmwareFileStatus::Ok ? size : 0);
    }
    ::close(fd);
    return status;
}

// A 2500-byte image gives six requests: backup flag, size, chunks of 1020, 1020 and 460 bytes with
// index 0, 1 and 2, and the end. The count becomes the progress bar's maximum.
FirmwareQueue BuildFirmwareQueue(std::span<const uint8_t> image, bool backup) {
    FirmwareQueue queue;
    // The tail points at the empty link that takes the next node, first the head and then the last
    // node's Next, so appending needs neither a walk through the list nor a special case for the
    // first node.
    std::unique_ptr<CDeviceRequest>* tail = &queue.head;
    const auto append = [&](std::unique_ptr<CDeviceRequest> node) {
        *tail = std::move(node);
        tail = &(*tail)->Next;
        ++queue.count;
    };
    const auto plain = [&](int32_t command, int32_t value) {
        auto node = std::make_unique<CDeviceRequest>();
        node->Init(kCalModeSet, command, 0, value, 1);
        append(std::move(node));
    };
    plain(kCalFirmwareBackup, backup ? 1 : 0);
    // The cast cannot overflow for an image from ReadFirmwareImage, which is at most 16 MiB.
    plain(kCalFirmwareSize, static_cast<int32_t>(image.size()));
    int32_t index = 0;
    for (size_t at = 0; at < image.size(); at += kFirmwareChunkSize) {
        const size_t length = std::min<size_t>(kFirmwareChunkSize, image.size() - at);
        auto node = std::make_unique<CDeviceRequest>();
        node->InitWithData(kCalModeSet, kCalFirmwareData, index, image.data() + at,
                           static_cast<int32_t>(length));
        append(std::move(node));
        // The index is not the chunk's position in the file: chunk 1000 goes out with index 0
        // again, so the device has to receive the chunks in order.
        index = index == 999 ? 0 : index + 1;
    }
    plain(kCalFirmwareEnd, 0);
    return queue;
}

// ---- the dialog ----

CZEMFirmwareUpdate::~CZEMFirmwareUpdate() { StopTimers(); }

void CZEMFirmwareUpdate::SetSource(CDisplay* display, CHardware* device) {
    display_ = display;
    device_ = device;
}

void CZEMFirmwareUpdate::SetServices(vexo::ITimerHost* timers, vexo::IFileChooser* files,
                                     vexo::IUserPrompt* prompt) {
    timers_ = timers;
    files_ = files;
    prompt_ = prompt;
}

int CZEMFirmwareUpdate::Message(const char* text, int captionId, unsigned flags) {
    vexo::IUserPrompt& prompt = prompt_ ? *prompt_ : vexo::UserPrompt();
    return prompt.MessageBox(text, Text(captionId), flags);
}

// ended_ is set before the handler runs, so a call of End from within the handler, or a later one,
// stops the timers and returns without calling it again.
void CZEMFirmwareUpdate::End(int code) {
    StopTimers();
    if (ended_) return;
    ended_ = true;
    endCode_ = code;
    if (end_) end_(code);
}

void CZEMFirmwareUpdate::StopTimers() {
    if (!timers_) return;
    timers_->StopTimer(kWatchTimer);
    timers_->StopTimer(kTransferTimer);
}

// The order matters: the file is read and accepted first, so a refusal leaves the device and its
// partner untouched.
bool CZEMFirmwareUpdate::OnInitDialog() {
    std::string path;
    if (files_) {
        // The filter text reads "<description>|<pattern>|".
        std::string filter = Text(10030);
        // "Firmware|*.fw|" gives the description "Firmware" and the pattern "*.fw". A text without
        // a bar becomes the description as a whole, and the pattern falls back to "*.fw".
        vexo::FileFilter f;
        const size_t bar = filter.find('|');
        f.description = filter.substr(0, bar);
        if (bar != std::string::npos) {
            const size_t end = filter.find('|', bar + 1);
            f.patterns = filter.substr(bar + 1, end == std::string::npos ? std::string::npos : end - bar - 1);
        }
        if (f.patterns.empty()) f.patterns = "*.fw";
        path = files_->ChooseOpenFile(Text(10031), {}, {f, {"*", "*"}});
    }
    // Without a chooser the path stays empty, which counts as a cancelled choice.
    if (path.empty() || !device_) {
        End(vexo::IDCANCEL);
        return false;
    }
    const FirmwareFileStatus status = ReadFirmwareImage(path, &image_);
    if (status == FirmwareFileStatus::CannotOpen) {
        End(vexo::IDCANCEL);
        return false;
    }
    if (status != FirmwareFileStatus::Ok) {
        // Refused before anything reaches the device or its partner.
        Message(RefusalText(status, path).c_str(), 10001, vexo::MB_ICONINFORMATION);
        End(vexo::IDCANCEL);
        return false;
    }
    fileName_ = BaseName(path);
    if (device_->Partner) device_->Partner->Deactivate();
    EnterUpdateMode(*device_, true);
    // The watch starts after the switch to update mode, which leaves the device one period of 500
    // ms to show its update flag before the first check.
    if (timers_) timers_->StartTimer(kWatchTimer, kWatchPeriodMs, [this] { OnWatchTimer(); });
    Changed();
    return true;
}

void CZEMFirmwareUpdate::OnStart() {
    // startEnabled_ is not set again after this, so a dialog runs one transfer at most and a
    // second press does nothing.
    if (ended_ || !startEnabled_) return;
    // backup_ decides the first request here and, in state 5 of Step, how the dialog ends, so the
    // check box is reported as disabled from now on.
    backupEnabled_ = false;
    progressMax_ = 25;
    progressPos_ = 0;
    startEnabled_ = false;
    queue_ = BuildFirmwareQueue(image_, backup_);
    progressMax_ = queue_.count;
    progressPos_ = 0;
    state_ = 0;
    error_ = false;
    Changed();
    if (timers_) timers_->StartTimer(kTransferTimer, kTickMs, [this] { OnTransferTimer(); });
}

void CZEMFirmwareUpdate::OnCancel() {
    if (ended_) return;
    if (device_) EnterUpdateMode(*device_, false);
    End(vexo::IDCANCEL);
}

void CZEMFirmwareUpdate::OnClose() { StopTimers(); }

// A missing device or view counts like a cleared update flag.
void CZEMFirmwareUpdate::OnWatchTimer() {
    IDeviceView* view = device_ ? device_->GetView() : nullptr;
    if (view && view->FirmwareUpdateRunning()) return;
    // The timers stop before the message, so no further tick arrives while the box is open.
    StopTimers();
    Message(kTransferCancelled, 10001, vexo::MB_ICONSTOP);
    // End is called instead of OnCancel, so no leave command goes to a device that no longer
    // reports an update.
    End(vexo::IDCANCEL);
}

void CZEMFirmwareUpdate::OnTransferTimer() {
    // The timer is stopped for the length of the step and started again afterwards, so steps
    // cannot overlap while one of them shows a message box. A dialog that ended in the meantime is
    // not started again.
    if (timers_) timers_->StopTimer(kTransferTimer);
    if (Step() && timers_ && !ended_)
        timers_->StartTimer(kTransferTimer, kTickMs, [this] { OnTransferTimer(); });
}

// States: 0 takes the head, 1 sends, 2 waits, 3 reports a timeout, 4 waits for the device to
// finish, 5 cleans up. A request takes at least two ticks, so the six requests of a 2500-byte
// image need at least 16 ticks, about 400 ms, with the steps around them.
bool CZEMFirmwareUpdate::Step() {
    CDeviceLink* link = device_ ? device_->GetLink() : nullptr;
    switch (state_) {
        case 0:
            current_ = queue_.head.get();
            state_ = 1;
            return true;
        case 1:
            if (!current_) {
                state_ = 4;
                return true;
            }
            // This counts ticks spent waiting; the request itself is not sent a second time.
            retries_ = 0;
            // A request that was not sent shows as a missing acknowledgement.
            if (link) {
                if (current_->HasData)
                    link->SendData(current_->Command, current_->Mode, current_->Index, current_->Data.get(),
                                   current_->DataLength);
                else
                    link->SendCommand(current_->Command, current_->Mode, current_->Index, current_->Value,
                                      current_->Flag);
            }
            state_ = 2;
            return true;
        case 2:
            // The acknowledgement is matched by command and index, which tells one chunk's answer
            // from that of the chunk before.
            if (current_->Done ||
                (link && link->ResponseFlags().TakeReceived(current_->Command, current_->Index))) {
                ++progressPos_;
                // The queue still owns the acknowledged node; the nodes are freed together in
                // state 5.
                current_ = current_->Next.get();
                state_ = 1;
                // The 41st tick without an answer gives up, a little over one second after
                // sending.
                Changed();
            } else if (++retries_ > kAckTicks) {
                state_ = 3;
            }
            return true;
        case 3:
            error_ = true;
            Message(kTransferError, 10001, vexo::MB_ICONSTOP);
            state_ = 5;
            return true;
        case 4:
            // All requests are acknowledged here, but that is not yet success: a device that has
            // left mode 7 by now counts as failed.
            if (device_ && device_->DeviceMode == 7) {
                // No limit while the device stays in its update state: the
                // watch timer ends the dialog when it leaves it.
                const CCalDeviceData* cal = device_->CalData();
                // Without device data the value is 0, which keeps the dialog waiting like any
                // value other than 3 and 4.
                const int16_t ends = cal ? cal->Word101 : 0;
                if (ends != 3 && ends != 4) return true;
                Message(kTransferDone, 10014, vexo::MB_ICONINFORMATION);
            } else {
                error_ = true;
                Message(kTransferError, 10001, vexo::MB_ICONSTOP);
            }
            state_ = 5;
            return true;
        case 5:
        default:
            // current_ points into the queue, so it is cleared before the nodes are freed.
            current_ = nullptr;
            queue_ = FirmwareQueue{};
            if (timers_) timers_->StopTimer(kWatchTimer);
            // After an error or with a backup the device is told to leave update mode; a
            // successful transfer without backup ends the dialog without that command.
            if (error_ || backup_)
                OnCancel();
            else
                End(vexo::IDCANCEL);
            return false;
    }
}

}  // namespace zem

// What a device link meets in the tests: a device filled from the real
// device-type table with its DEVICES row in a real project file, a view
// that routes serial events and records what the link asks of it, test
// exchanges that record what they process, and a scripted transport.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui_dispatcher.h"
#include "platform/variant.h"
#include "platform/window_messages.h"
#include "tests/model/model_fixture.h"
#include "tests/support/temp_dir.h"
#include "zem/devices/comm/cal/cal_line.h"
#include "zem/devices/comm/decimal_field.h"
#include "zem/devices/comm/device_link.h"
#include "zem/devices/comm/zem/zem_packages_base.h"
#include "zem/devices/control/device_families.h"
#include "zem/devices/control/device_type_table.h"

namespace zem::test {

using Bytes = std::vector<uint8_t>;

// A plain literal passed here ends at its first zero byte, because string_view measures it as a C
// string. Binary content with zeros in it has to be built as Bytes directly.
inline Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }
inline std::string S(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

class FakeDevice final : public ILinkDevice {
public:
    FakeDevice(int32_t type, int32_t slot, CDataObject* row) : type_(type), slot_(slot), row_(row) {}
    int32_t GetSlot() const override { return slot_; }
    int32_t GetDeviceType() const override { return type_; }
    LinkTransportFlags TransportFlags() const override {
        // The flags are looked up again on each call, so they follow the real table and not a copy
        // in the fake. A type with no entry gets the default flags instead of a failure.
        const DeviceTypeEntry* e = DeviceTypeTable().Entry(type_);
        LinkTransportFlags f;
        if (!e) return f;
        f.RemoteApp = e->RemoteApp;
        f.Bypass = e->Bypass;
        f.Network = e->Network;
        f.Serial = e->Serial;
        f.ExternalCfm = e->HostedCfm;
        return f;
    }
    CDataObject* DeviceRow() override { return row_; }
    CDeviceLink* Link() override { return link; }
    void MarkReply() override { ++replies; }
    void SetNoFreePort(bool set) override { noFreePort = set; }
    bool NoFreePort() const override { return noFreePort; }
    int32_t GetTaskState() const override { return taskState; }
    void SetTaskState(int32_t state) override { taskState = state; }
    CDeviceLink* FirstDeviceLink() override { return first; }
    bool CalibrationMode() const override { return calibration; }
    // The byte side of the kind, as a device of the station gives it.
    const IFrameCodec* FrameCodec() const override {
        // The codec comes from the family row and not from the type entry. A type without a family
        // yields null, so the caller has to be ready for a device with no codec.
        const DeviceFamilyRow* family = FamilyRowOfKind(type_);
        return family ? family->Codec : nullptr;
    }

    // The test sets both pointers and keeps ownership of the links. While link is null,
    // FakeHost::OnSerialMessage drops the messages of this device.
    CDeviceLink* link = nullptr;
    CDeviceLink* first = nullptr;
    int replies = 0;
    bool noFreePort = false;
    int32_t taskState = 0;
    bool calibration = false;

private:
    int32_t type_;
    int32_t slot_;
    CDataObject* row_;
};

struct ServiceCall {
    int32_t event, flag, mask;
    // Memberwise comparison lets a test compare the whole recorded services list with an expected
    // one, order included.
    bool operator==(const ServiceCall&) const = default;
};

class FakeHost : public ILinkHost {
public:
    vexo::IUiDispatcher* Dispatcher() override { return &dispatcher; }
    // The map borrows the pointer, and a second registration of a slot replaces the first. A null
    // device can be stored too, so OnSerialMessage checks the pointer as well as the key.
    void RegisterSerialDevice(int32_t slot, ILinkDevice* device) override { serial[slot] = device; }
    void RegisterRemoteLink(CDeviceLink* link) override { remoteLink = link; }
    void RegisterRemoteDevice(ILinkDevice* device) override { remoteDevice = device; }
    void ShowMessage(int32_t textId) override { messages.push_back(textId); }
    void ServiceDevices(int32_t event, int32_t flag, int32_t mask) override {
        services.push_back({event, flag, mask});
    }
    bool IsClosing() const override { return closing; }
    CComPortList* PortList() override { return ports; }
    // The view's handlers of the two slots' messages.
    intptr_t OnSerialMessage(uint32_t message, uintptr_t wParam, intptr_t) override {
        // Slot 0 means the message was neither of the two registered ones. Such a message finds no
        // device as long as nothing is registered under slot 0.
        int slot = 0;
        if (message == vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg")) slot = 1;
        if (message == vexo::RegisterWindowMessage("CSerialWnd_DefaultComMsg2")) slot = 2;
        // The count comes first because operator[] would insert a null entry for a missing slot
        // and so change the map that tests can inspect.
        ILinkDevice* device = serial.count(slot) ? serial[slot] : nullptr;
        // A closing host swallows the event before the link sees it. The same quiet return covers
        // a slot without a device and a device without a link.
        if (closing || !device || !device->Link()) return 0;
        // Transmit-empty before received bytes, as the view does.
        if (wParam & EV_TXEMPTY) device->Link()->FinishTransmit();
        // Bit 0 is the received-character event (EV_RXCHAR in Win32). The two tests are
        // independent, so a wParam that carries both bits runs FinishTransmit and then
        // OnSerialEvent within one message.
        if (wParam & 0xFFFF & 1) device->Link()->OnSerialEvent();
        return 0;
    }

    vexo::PumpedDispatcher dispatcher;
    std::map<int, ILinkDevice*> serial;
    CDeviceLink* remoteLink = nullptr;
    ILinkDevice* remoteDevice = nullptr;
    std::vector<int32_t> messages;
    std::vector<ServiceCall> services;
    bool closing = false;
    CComPortList* ports = nullptr;
};

// What the test exchanges processed: the command of each telegram.
struct ExchangeRecord {
    std::vector<int32_t> processed;
    std::vector<IpcRecord> records;
    // Counts MakeExchange calls of TestFactory, so a test can tell a reused exchange from a newly
    // made one even when nothing was processed.
    int made = 0;
};

// The ZEM exchange of the tests: the byte side as it is, processing recorded.
class RecordingZemExchange final : public ZemPackagesBase {
public:
    RecordingZemExchange(uint8_t deviceId, ExchangeRecord* record)
        : ZemPackagesBase(deviceId), record_(record) {}
    void FillRequest() override {}
    // The command is read from the ZEM header at the time of processing, so the header must
    // already hold the received telegram's bytes.
    void ProcessReceived() override { record_->processed.push_back(ZemHeader().Command().Get()); }

private:
    // Borrowed from the test through TestFactory. The record has to outlive the exchanges, because
    // they write to it whenever they process something.
    ExchangeRecord* record_;
};

// A telegram of n payload bytes, optionally with a dynamic part.
class TestTelegram final : public ITelegram {
public:
    // A negative dynamic means no dynamic part at all, while 0 means a part that exists but is
    // still empty. So (6, 4) refuses AllocDynamicData and (6, 4, 0) accepts it. Both buffers start
    // zeroed, and length must not be negative.
    TestTelegram(int32_t command, int32_t length, int32_t dynamic = -1)
        : command_(command),
          data_(static_cast<size_t>(length)),
          dynamic_(dynamic < 0 ? 0 : dynamic),
          hasDynamic_(dynamic >= 0) {}
    int32_t GetCommand() const override { return command_; }
    int32_t GetLength() const override { return static_cast<int32_t>(data_.size()); }
    uint8_t* GetData() override { return data_.data(); }
    int32_t GetDynamicLength() const override { return static_cast<int32_t>(dynamic_.size()); }
    // An empty part gives null explicitly, since data() of an empty vector may or may not be null.
    // After AllocDynamicData(0) the call has succeeded, yet this pointer is still null.
    uint8_t* GetDynamicData() override { return dynamic_.empty() ? nullptr : dynamic_.data(); }
    bool HasDynamicPart() const override { return hasDynamic_; }
    bool AllocDynamicData(int32_t n) override {
        if (!hasDynamic_ || n < 0) return false;
        // The old content is discarded and the buffer may move, so a pointer taken from
        // GetDynamicData before this call must not be used afterwards.
        dynamic_.assign(static_cast<size_t>(n), 0);
        return true;
    }

private:
    int32_t command_;
    Bytes data_;
    Bytes dynamic_;
    bool hasDynamic_;
};

// The byte side of the other families, with headers laid out as on the
// line and a telegram of `length` bytes for every command.
class TestExchange final : public ITelegramExchange {
public:
    TestExchange(int32_t type, const ExchangeArgs& args, ExchangeRecord* record, int32_t length)
        : type_(type), args_(args), record_(record), length_(length) {
        // Stays 0 for a family not listed below, which leaves header_ null. CreatePackage and
        // RecreatePackage both check for that before they touch header bytes.
        size_t size = 0;
        switch (FamilyOfDeviceType(type)) {
            case DeviceFamily::Torva:
                size = 18;
                break;
            case DeviceFamily::Rz58:
                size = 32;
                break;
            case DeviceFamily::CfmVela:
                size = 4;
                break;
            case DeviceFamily::Uvo:
                size = 2;
                break;
            case DeviceFamily::Sle:
                size = 1;
                break;
            default:
                break;
        }
        if (size) header_ = std::make_unique<TestTelegram>(-1, static_cast<int32_t>(size));
        // The text is exactly 18 characters, and the copy leaves out the terminating zero. It
        // lacks the lead character that the Rz58 text below includes, which is why the Torva field
        // offsets are one lower: length at 6 against 7, command at 11 against 12.
        if (FamilyOfDeviceType(type) == DeviceFamily::Torva)
            std::memcpy(header_->GetData(), "PROIT,0000,000,01,", 18);
        if (FamilyOfDeviceType(type) == DeviceFamily::Rz58)
            std::memcpy(header_->GetData(), "#PROMC,0000,000,01,00,00,000,000", 32);
        // Only this first byte is fixed here. The second byte is the command, which CreatePackage
        // writes when sending and RecreatePackage reads back.
        if (FamilyOfDeviceType(type) == DeviceFamily::Uvo) header_->GetData()[0] = 21;
    }
    void CreatePackage(int32_t command, bool sending) override {
        telegram_ = std::make_unique<TestTelegram>(command, length_);
        // When receiving, the header already holds what came in and must stay as it is, so only
        // the telegram is replaced.
        if (!sending || !header_) return;
        uint8_t* h = header_->GetData();
        switch (FamilyOfDeviceType(type_)) {
            case DeviceFamily::Torva:
                // The field holds the length of the whole frame: 18 header bytes, the lead, three
                // end bytes and two closing characters make 24. With the default length of 4 the
                // digits become 0028.
                WriteDecimal(h + 6, 4, length_ + 24);
                WriteDecimal(h + 11, 3, command);
                break;
            case DeviceFamily::Rz58:
                // Here the lead is already part of the 32 header bytes, so the end bytes and
                // closing characters bring the fixed share to 37. With the default length of 4 the
                // digits become 0041.
                WriteDecimal(h + 7, 4, length_ + 37);
                WriteDecimal(h + 12, 3, command);
                break;
            case DeviceFamily::CfmVela:
                h[0] = static_cast<uint8_t>(command);
                h[1] = '1';
                // The length has one byte here and the next byte is set to 0, so length_ has to
                // stay below 256 for this family.
                h[2] = static_cast<uint8_t>(length_);
                h[3] = 0;
                break;
            case DeviceFamily::Uvo:
                h[1] = static_cast<uint8_t>(command);
                break;
            default:
                break;
        }
    }
    // The command must be in the header before this call, since it is the only source for the
    // choice. A missing header, or a family without a command field in this switch, returns false
    // and leaves an earlier telegram in place.
    bool RecreatePackage(bool sending) override {
        if (!header_) return false;
        const uint8_t* h = header_->GetData();
        int32_t command = 0;
        switch (FamilyOfDeviceType(type_)) {
            case DeviceFamily::Torva:
                command = ReadDecimal(h + 11, 3);
                break;
            case DeviceFamily::Rz58:
                command = ReadDecimal(h + 12, 3);
                break;
            case DeviceFamily::CfmVela:
                command = h[0];
                break;
            case DeviceFamily::Uvo:
                command = h[1];
                break;
            default:
                return false;
        }
        // A test lists commands in this set to play a header the exchange cannot match. The old
        // telegram is dropped, so ProcessReceived cannot record the previous command by mistake.
        if (unknown.count(command)) {
            telegram_.reset();
            return false;
        }
        CreatePackage(command, sending);
        return true;
    }
    ITelegram* Header() override { return header_.get(); }
    ITelegram* Telegram() override { return telegram_.get(); }
    void FillRequest() override {}
    void ProcessReceived() override {
        // A telegram takes precedence over a calibration request when both are present. With
        // neither, -1 is recorded, so the call still leaves a trace.
        if (telegram_)
            record_->processed.push_back(telegram_->GetCommand());
        else if (request_)
            record_->processed.push_back(request_->Command);
        else
            record_->processed.push_back(-1);
    }
    CCalRequest* CalRequest() override { return request_.get(); }
    // Takes ownership and destroys the earlier request, so a pointer obtained from CalRequest
    // before this call is no longer valid.
    void SetCalRequest(std::unique_ptr<CCalRequest> request) override { request_ = std::move(request); }
    std::string_view SlpcText() const override { return "<msg/>"; }
    bool TakeSlpcText(std::string_view text) override {
        // Acceptance depends only on the tag being somewhere in the text. The exchange's own
        // SlpcText, "<msg/>", would be refused if it were echoed back.
        return text.find("<data>") != std::string_view::npos;
    }
    bool StoreQmvRecord(const IpcRecord& record) override {
        record_->records.push_back(record);
        return true;
    }
    std::set<int32_t> unknown;

private:
    int32_t type_;
    ExchangeArgs args_;
    ExchangeRecord* record_;
    int32_t length_;
    std::unique_ptr<TestTelegram> header_;
    std::unique_ptr<TestTelegram> telegram_;
    std::unique_ptr<CCalRequest> request_;
};

class TestFactory final : public IExchangeFactory {
public:
    // deviceId reaches only ZEM exchanges and length only the others. The default 'a' is the same
    // letter that NewDeviceRow stores as DeviceID.
    TestFactory(ExchangeRecord* record, char deviceId = 'a', int32_t length = 4)
        : record_(record), deviceId_(deviceId), length_(length) {}
    std::unique_ptr<ITelegramExchange> MakeExchange(int32_t type, const ExchangeArgs& args) override {
        ++record_->made;
        // Kept before the family is chosen, so a test can check the arguments of ZEM exchanges
        // too, although that branch does not pass them on.
        lastArgs = args;
        if (FamilyOfDeviceType(type) == DeviceFamily::Zem)
            return std::make_unique<RecordingZemExchange>(static_cast<uint8_t>(deviceId_), record_);
        return std::make_unique<TestExchange>(type, args, record_, length_);
    }
    ExchangeArgs lastArgs;

private:
    ExchangeRecord* record_;
    char deviceId_;
    int32_t length_;
};

// A link whose transport is a script: every write is recorded and answered
// with the next scripted result (true once the script is used up).
class ScriptedLink final : public CDeviceLink {
public:
    using CDeviceLink::CDeviceLink;
    bool Write(const uint8_t* data, size_t length) override {
        // The bytes are copied before the result is picked, so failed writes appear in the list
        // too. With results {false, true} the first write fails, and the second and later ones
        // succeed.
        writes.emplace_back(data, data + length);
        if (results.empty()) return true;
        const bool ok = results.front();
        results.pop_front();
        return ok;
    }
    // Counts the reset and still runs the real one, so the link's state changes as it would
    // without the script.
    void ResetLine() override {
        ++resets;
        CDeviceLink::ResetLine();
    }
    void MakeConnected() { SetConnectedState(true); }

    std::deque<bool> results;
    std::vector<Bytes> writes;
    int resets = 0;
};

// A project file with one DEVICES row of each test.
class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("projects.db");
        // The table is dropped in the same step, so OpenProjectTree meets a schema without it.
        file::Exec(path_, "CREATE TABLE probe (x INTEGER); DROP TABLE probe;");
        // A fatal assertion inside a helper returns only from that helper. Without this check
        // SetUp would go on with a file or a root_ that was never prepared.
        if (HasFatalFailure()) return;
        OpenProjectTree(path_, &root_);
        if (HasFatalFailure()) return;
        rootRow_ = root_->AddNew();
        ASSERT_NE(rootRow_, nullptr);
    }
    // A DEVICES row with the serial settings of a 9600 8N1 line on the port.
    CDataObject* NewDeviceRow(const std::string& port = "COM7") {
        // The null check below is an EXPECT because ASSERT needs a function that returns void.
        // SetUp must have succeeded, since rootRow_ is used unchecked.
        CDataObject* row = rootRow_->GetChildListByName("DEVICES")->AddNew();
        EXPECT_NE(row, nullptr);
        CDataRecord* r = row->GetRecord();
        r->SetText("Port", port.c_str(), false);
        r->SetIntValue("BaudRate", 9600, false);
        r->SetIntValue("ByteSize", 8, false);
        r->SetIntValue("Parity", 0, false);
        // As in the Win32 DCB, 0 is the code for one stop bit (ONESTOPBIT) and not a count.
        r->SetIntValue("StopBits", 0, false);
        r->SetText("DeviceID", "a", false);
        r->SetText("MachineID", "1", false);
        return row;
    }
    static void SetBool(CDataObject* row, const char* name, bool value) {
        row->GetRecord()->SetValue(name, vexo::Variant::Bool(value), false);
    }

    vexo::test::ScopedRegistry registry_;
    vexo::test::ScriptedPrompt prompt_;
    // Refers to prompt_ and so must be declared after it; members are destroyed in reverse order,
    // which ends the scope while the prompt still exists.
    vexo::test::ScopedPrompt scope_{prompt_};
    vexo::test::TempDir dir_;
    std::string path_;
    // Declared after dir_ so that the project tree is destroyed before the temporary directory
    // that holds its file. rootRow_ comes from this tree and must not be used once root_ is reset.
    std::unique_ptr<CRootTable> root_;
    CDataObject* rootRow_ = nullptr;
};

}  // namespace zem::test

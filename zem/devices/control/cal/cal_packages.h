// What the CAL lines of a ZEM7200 mean: CALPackages fills the requests the
// link sends (the byte strings of commands 16 and 82, the press definition
// of command 110) and stores what a response line reports in the device,
// its data block and the project, device and session rows: single values,
// data packages (command 245 by kind) and the transfer of the sessions the
// device keeps (commands 112-136).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zem/devices/comm/cal/cal_line.h"

namespace zem {

class CCalDeviceData;
class CCalSession;
class CDataObject;
class CHardware;
class CSessionContext;

class CALPackages final : public CalPackagesBase {
public:
    // cal: the device's data block (CHardware::CalData).
    CALPackages(CSessionContext* context, CHardware& device, CCalDeviceData& cal)
        : context_(context), device_(device), cal_(cal) {}

    // A new request (mode 3: a command); with hasValue an integer value.
    void SetRequest(int32_t command, int32_t index, int32_t value, bool hasValue, int32_t mode);
    // A new request whose value is the byte string (length bytes).
    void SetRequestData(int32_t command, int32_t index, const uint8_t* bytes, int32_t length, int32_t mode);

    // Bounds of what the device may announce: sessions (112; no session
    // index from 1,000 on can be acknowledged), curve-list entries (121) and
    // transferred curves (124).
    static constexpr int32_t kMaxDeviceSessions = 1000;
    static constexpr int32_t kMaxTransferCurves = 100000;
    static constexpr size_t kSessionDescriptionBytes = 49;

    void FillRequest() override;
    void ProcessReceived() override;
    bool CalAsksAgain() const override { return asksAgain_; }

    // The press-definition line of command 110 for the project row and the
    // device's firmware build (texts in Windows-1252, at most 21 and 51 bytes).
    static std::string PressDefinitionLine(CDataObject* project, int32_t build);
    // Raw force and way readings scaled over the calibration tables to the
    // full scale 0-4095; a flat or empty table keeps the raw values.
    static void ScaleCurve(const CCalDeviceData& c, int gain, int32_t* force, int32_t* way, size_t n);

private:
    void Dispatch(const CCalRequest& r);
    bool SlotOneRule() const;
    void StoreLiveCurve(const std::string& text);
    void StoreSampleRate(int32_t index, int32_t value);

    // Data packages (cal_session_transfer.cpp).
    bool ExternalPartner() const;
    void ProcessPackage(const CCalRequest& r);
    void StoreResult(CDataObject* session);
    void StoreMeasuredCurve(CDataObject* session);
    void StoreTeachResult(CDataObject* session);
    void StoreTeachCurve(CDataObject* session);
    void StorePeaks(CDataObject* session, CDataObject* row);
    void StoreCurveArrays(CDataObject* row);
    // Device sessions and their transfer.
    void SessionCommand(const CCalRequest& r);
    void ReadPressDefinition(CCalSession& s, int32_t index, int32_t command, const std::string& text);
    void StoreTransferredCurve(const CCalRequest& r);
    void FinishTransfer();

    CSessionContext* context_;
    CHardware& device_;
    CCalDeviceData& cal_;
    bool asksAgain_ = false;
};

}  // namespace zem

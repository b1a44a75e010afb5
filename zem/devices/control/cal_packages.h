// What the CAL lines of a ZEM7200 mean: CALPackages fills the requests the
// link sends (the byte strings of commands 16 and 82, the press definition
// of command 110) and stores what a response line reports in the device,
// its data block and the project, device and session rows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "zem/devices/comm/cal_line.h"

namespace zem {

class CDataObject;
class CHardware;
class CSessionContext;

class CALPackages final : public CalPackagesBase {
public:
    CALPackages(CSessionContext* context, CHardware& device) : context_(context), device_(device) {}

    // A new request (mode 3: a command); with hasValue an integer value.
    void SetRequest(int32_t command, int32_t index, int32_t value, bool hasValue, int32_t mode);
    // A new request whose value is the byte string (length bytes).
    void SetRequestData(int32_t command, int32_t index, const uint8_t* bytes, int32_t length, int32_t mode);

    void FillRequest() override;
    // Commands 245 and 112-136 (device sessions and data packages) reach
    // the dispatch and do nothing yet.
    void ProcessReceived() override;
    bool CalAsksAgain() const override { return asksAgain_; }

    // The press-definition line of command 110 for the project row and the
    // device's firmware build (texts in Windows-1252, at most 21 and 51 bytes).
    static std::string PressDefinitionLine(CDataObject* project, int32_t build);

private:
    void Dispatch(const CCalRequest& r);
    bool SlotOneRule() const;
    void StoreLiveCurve(const std::string& text);
    void StoreSampleRate(int32_t index, int32_t value);

    CSessionContext* context_;
    CHardware& device_;
    bool asksAgain_ = false;
};

}  // namespace zem

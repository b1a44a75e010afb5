// The device dialog models over a real project database and a fake COM-port list.
#pragma once

#include <regex>

#include "tests/control/defaults_fixture.h"
#include "zem/devices/control/device_settings_model.h"

namespace zem::test {

// Stands in for the COM ports of the machine, so the dialog tests give the same lists everywhere.
// The port list is empty until a test fills it.
class FakePresentPorts final : public IPresentPorts {
public:
    std::vector<PresentPort> ports;
    std::vector<PresentPort> PresentPorts() override { return ports; }
    std::vector<std::pair<std::string, int32_t>> BaudRates() override {
        // Text and value are the same number. A rate outside this list, such as 12345, has no
        // entry to select.
        std::vector<std::pair<std::string, int32_t>> rates;
        for (int32_t v :
             {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600})
            rates.emplace_back(std::to_string(v), v);
        return rates;
    }
};

class DeviceDialogsTest : public DefaultsTest {
protected:
    int64_t DeviceCount() { return Stored().Int("SELECT Count(*) FROM DEVICES"); }
    // Reads the file, not the record. The marker keeps a missing text apart from a stored empty
    // one.
    std::string Column(CDataObject* row, const char* column) {
        return Stored()
            .Text(std::string("SELECT ") + column + " FROM DEVICES" + Where(row))
            .value_or("<null>");
    }
    void SetPort(CDataObject* row, const std::string& port) {
        row->GetRecord()->SetString("Port", port, false);
        ASSERT_TRUE(row->Save(false, true));
    }
    FakePresentPorts ports_;
};

}  // namespace zem::test

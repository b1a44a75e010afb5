// A port backend around a simulated 16C950 that can refuse to open, fail
// chosen accesses and records the ports it was asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "regdump/uart_register_driver.h"

namespace vexo::regdump::test {

class FakePortIo : public UartPortIo {
public:
    explicit FakePortIo(Simulated16C950* chip) : chip_(chip) {}

    OpenResult open_result;
    // Decides per access (numbered from 0, In and Out together) whether it fails.
    std::function<bool(int access, bool is_out, std::uint16_t port)> fail;
    int opens = 0, closes = 0, accesses = 0;
    std::vector<std::uint16_t> ports;

    OpenResult Open() override {
        ++opens;
        return open_result;
    }
    void Close() override { ++closes; }
    bool In(std::uint16_t port, std::uint8_t& value) override { return Access(false, port, &value, 0); }
    bool Out(std::uint16_t port, std::uint8_t value) override { return Access(true, port, nullptr, value); }

private:
    bool Access(bool is_out, std::uint16_t port, std::uint8_t* in, std::uint8_t out) {
        const int n = accesses++;
        ports.push_back(port);
        if (fail && fail(n, is_out, port)) return false;
        return is_out ? chip_->Out(port, out) : chip_->In(port, *in);
    }
    Simulated16C950* chip_;
};

// A driver over a fake around a chip, both owned by the fixture.
struct FakeUart {
    Simulated16C950 chip;
    FakePortIo* io = nullptr;
    std::unique_ptr<UartRegisterDriver> driver;

    explicit FakeUart(std::optional<std::uint16_t> base = std::nullopt) : chip(base) {
        auto fake = std::make_unique<FakePortIo>(&chip);
        io = fake.get();
        driver = std::make_unique<UartRegisterDriver>(std::move(fake));
    }
};

}  // namespace vexo::regdump::test

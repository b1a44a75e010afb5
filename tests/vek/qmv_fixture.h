// The controller fixture with the press it drives replaced by another model
// on the same simulated port, and the SET_PAR indices a page sent.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/vek/controller_fixture.h"

namespace vek {

class QmvPressTest : public ControllerTest {
protected:
    static constexpr uint8_t kSetPar = 50;
    static constexpr uint8_t kGetPar = 51;

    QmvPressTest() {
        press.Answer(kGetPar, {Word(0)});
        press.Answer(VEK_CMD_CHECK_PAR_EXT, {vexo::test::Bytes(12, 0)});
    }
    ~QmvPressTest() override {
        StopController();
        press.ClearPending();
        if (other) other->close();
    }
    // Closes the R51 and opens a press of model P with that identity in its
    // place (an R41's SET_PAR lengths when it names one).
    template <class P>
    P& UsePress(const std::string& identity) {
        r51.close();
        if (other) other->close();
        auto object = std::make_unique<P>();
        P& p = *object;
        press.Answer(VEK_CMD_GET_ID, {ToBytes(identity)});
        press.UseR41Parameters(identity.find("R41") != std::string::npos);
        p.SetComPort(3);
        p.DeviceTrace = &trace;
        p.Open();
        controller->SetPress(&p);  // unhooks the press before, which still lives
        other = std::move(object);
        mark = press.Commands().size();
        return p;
    }
    TvekFunctionsPress* Current() { return other ? other.get() : &r51; }
    // The SET_PAR indices since the mark; moves the mark.
    std::vector<int> SetParIndices() {
        std::vector<int> indices;
        for (const auto& c : Since())
            if (c.bytes[0] == kSetPar) indices.push_back(c.bytes[2]);
        mark = press.Commands().size();
        return indices;
    }
    static vexo::test::Bytes Word(int v) {
        return {static_cast<uint8_t>((v >> 8) & 0xFF), static_cast<uint8_t>(v & 0xFF)};
    }
    // `n` samples first, first + 1, ...: one block of a curve.
    static vexo::test::Bytes Samples(int first, int n) {
        vexo::test::Bytes b;
        for (int k = 0; k < n; ++k) {
            const vexo::test::Bytes w = Word(first + k);
            b.insert(b.end(), w.begin(), w.end());
        }
        return b;
    }

    std::unique_ptr<TvekFunctionsPress> other;
};

}  // namespace vek

// Byte helpers of the comm tests: frames written out by hand from their
// layouts, never through the code under test.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zem::test {

inline std::vector<uint8_t> Bytes(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline std::vector<uint8_t> Cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline std::string Text(std::span<const uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace zem::test

#include "zem/devices/comm/zem/zem_packages_base.h"

namespace zem::test {

// The ZEM exchange's byte side alone: requests go out unfilled, received
// telegrams are not processed.
class ZemByteExchange : public ZemPackagesBase {
public:
    using ZemPackagesBase::ZemPackagesBase;
    void FillRequest() override {}
    void ProcessReceived() override {}
};

}  // namespace zem::test

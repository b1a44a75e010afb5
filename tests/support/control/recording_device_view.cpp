/*
 * Counts recorded calls by comparing whole lines, arguments included, so "ShowMessage" alone never
 * matches "ShowMessage 7".
 */
#include "tests/support/control/recording_device_view.h"

#include <algorithm>

namespace zem::test {

int RecordingDeviceView::Count(const std::string& line) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), line));
}

}  // namespace zem::test

/*
 * Splits a filter string of names and patterns, separated by bars, into pairs in their order.
 */
#include "zem/app/file_filters.h"

namespace zem {

std::vector<vexo::FileFilter> ParseFileFilters(const std::string& spec) {
    std::vector<vexo::FileFilter> filters;
    size_t at = 0;
    while (at < spec.size()) {
        const size_t bar = spec.find('|', at);
        // An empty name ends the list: "A|*.a||" gives one filter, then stops at the last bar.
        if (bar == std::string::npos || bar == at) break;
        const size_t end = spec.find('|', bar + 1);
        filters.push_back({spec.substr(at, bar - at),
                           spec.substr(bar + 1, end == std::string::npos ? end : end - bar - 1)});
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return filters;
}

}  // namespace zem

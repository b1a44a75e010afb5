/*
 * Exchanges zero-terminated texts over the TCP device: the splitter cuts the host's bytes at each
 * zero, SendText appends one and Messages takes it off again. SlpcTextSource draws its texts from
 * a seeded generator, so a seed repeats its sequence within one build.
 */
#include "tests/support/slpc_peer.h"

namespace vexo::test {

SlpcPeer::SlpcPeer() : TcpDevice(std::make_unique<TerminatorSplitter>(std::string(1, '\0'))) {}

bool SlpcPeer::SendText(std::string_view text) {
    Bytes bytes(text.begin(), text.end());
    bytes.push_back(0);
    return Send(bytes);
}

std::vector<std::string> SlpcPeer::Messages() {
    std::vector<std::string> messages;
    for (const Bytes& request : Requests()) {
        std::string text(request.begin(), request.end());
        if (!text.empty() && text.back() == '\0') text.pop_back();
        messages.push_back(std::move(text));
    }
    return messages;
}

namespace {
constexpr const char* kPieces[] = {
    "<",         ">",        "</",         "=",        "\"",      ",",        "-",
    "1",         "2",        "7",          "0",        " ",       "data",     "press",
    "nr",        "curve",    "values",     "count",    "mode",    "learn",    "operation",
    "<data>",    "</data>",  "<press nr=", "</press>", "<curve>", "</curve>", "<values count=",
    "</values>", "<nr>",     "</nr>",      "<mode>",   "</mode>", "<angle>",  "<begin>",
    "</begin>",  "</angle>", "<pressinfo>"};
constexpr const char* kModes[] = {"learn", "operation", "standby", ""};
}  // namespace

std::string SlpcTextSource::Pieces(int most) {
    std::string t;
    // The modulus is most + 1, so Pieces(3) joins zero to three pieces.
    for (int n = static_cast<int>(gen_() % static_cast<unsigned>(most + 1)); n > 0; --n)
        t += kPieces[gen_() % std::size(kPieces)];
    return t;
}

std::string SlpcTextSource::Next() {
    const int i = count_++;
    // Odd calls give loose pieces, even ones the skeleton. Halving i steps through the modes:
    // calls 0, 2, 4 and 6 take learn, operation, standby and the empty one, then call 8 starts
    // over.
    if (i % 2) return Pieces(40);
    return "<data><press nr=" + Pieces(3) + ">" + Pieces(3) + "</press><mode>" + kModes[(i / 2) % 4] +
           Pieces(1) + "</mode>" + Pieces(4) + "<curve>" + Pieces(6) + "<values count=" + Pieces(3) + ">" +
           Pieces(12) + "</values>" + Pieces(4) + "</curve></data>";
}

}  // namespace vexo::test

/*
 * Plays the device end of a line-based serial protocol, so that host code can be tested without
 * hardware. Host lines ending in a carriage return reach Answer on the reader thread, which tries
 * a test's handler, then the silenced commands, then the device model, and last a plain table of
 * values. Free functions build the lines, curves and packages that the model sends or a test
 * pushes itself. Settings, model and table are shared between the test thread and the reader
 * thread under mutex_, which is not recursive: helpers that expect it held must not call the
 * public methods that lock it.
 */
#include "tests/support/cal_device_sim.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/cfmvela_simulator.h"

namespace vexo::test {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

// True for a value that may carry a CRC group; *from and *to bound the text it covers.
bool CrcSpan(std::string_view value, size_t* from, size_t* to) {
    // Quoted text is covered without its quotes: "abc" gives 1 to 4. At least two characters are
    // required, so a lone quote does not count as both ends.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        *from = 1;
        *to = value.size() - 1;
        return true;
    }
    // Prefixed values are covered after the prefix: 0x12ab gives 2 to 6. A plain number such as 05
    // has no prefix letter and falls through.
    if (value.size() >= 2 && value[0] == '0') {
        const char p = value[1];
        if (p == 'x' || p == 'X' || p == 'h' || p == 'H' || p == 'b' || p == 'B') {
            *from = 2;
            *to = value.size();
            return true;
        }
    }
    return false;
}

}  // namespace

// Accepts a letter, three digits, I, an index and an optional value. S100I0=3 and a carriage
// return give command 100, index 0 and value 3. *out is written on success alone, so after a
// refusal the caller's line keeps what it held.
bool ReadCalHostLine(std::string_view line, CalHostLine* out) {
    CalHostLine l;
    l.Raw = std::string(line);
    // The shortest line, G100I0 with its carriage return, has 7 characters. Testing the length
    // first makes back() and the fixed positions below valid.
    if (line.size() < 7 || line.back() != '\r') return false;
    l.Letter = line[0];
    if (l.Letter != 'S' && l.Letter != 'C' && l.Letter != 'G') return false;
    if (!Digit(line[1]) || !Digit(line[2]) || !Digit(line[3]) || line[4] != 'I') return false;
    l.Command = (line[1] - '0') * 100 + (line[2] - '0') * 10 + (line[3] - '0');
    size_t at = 5;
    // The index needs at least one digit.
    if (at >= line.size() - 1 || !Digit(line[at])) return false;
    while (at < line.size() - 1 && Digit(line[at])) l.Index = l.Index * 10 + (line[at++] - '0');
    if (line[at] == '=') {
        l.HasValue = true;
        // Leaves out the equals sign and the carriage return: for S100I0=3 the size is 9 and at is
        // 6, so one character remains.
        l.Value = std::string(line.substr(at + 1, line.size() - 2 - at));
    } else if (at != line.size() - 1) {
        return false;
    }
    // An S line must have an equals sign, though its value may be empty; C and G lines must not
    // have one.
    if ((l.Letter == 'S') != l.HasValue) return false;
    *out = std::move(l);
    return true;
}

std::string CalLineCrc(std::string_view text) {
    char crc[16];
    // Eight lower-case digits with leading zeros, so the group has a fixed width.
    std::snprintf(
        crc, sizeof crc, "%08x",
        static_cast<unsigned>(CfmCrc32(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    return crc;
}

// Appends the CRC in square brackets, behind the closing quote if there is one. It is taken over
// the characters: for 0x12 over the text 12, not over the byte. Values without a span, such as
// plain numbers, come back unchanged.
std::string CalWithCrc(std::string_view value) {
    size_t from = 0, to = 0;
    if (!CrcSpan(value, &from, &to)) return std::string(value);
    return std::string(value) + "[" + CalLineCrc(value.substr(from, to - from)) + "]";
}

std::string CalHexValue(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string text = "0x";
    for (uint8_t b : bytes) {
        // High half first, so the byte 3f becomes "3f".
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string CalRadix64(int value) {
    static const char* digits = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ%&";
    // Keeps the low 12 bits, which two digits can hold and which keep both table indexes in range,
    // for negative values too. 100 becomes 1 and 36, written "1A"; 4096 wraps to "00".
    value &= 4095;
    return {digits[value / 64], digits[value % 64]};
}

// Pads the command to three digits, so command 90 with index 1 starts with G090I1.
std::string CalLine(char letter, int command, int index, std::string_view value) {
    char head[32];
    std::snprintf(head, sizeof head, "%c%03dI%d", letter, command, index);
    std::string line = head;
    // An empty value drops the equals sign as well, which is the form of a request.
    if (!value.empty()) line += "=" + std::string(value);
    return line + "\r";
}

void PutLe16(Bytes& block, size_t at, uint16_t value) {
    // Low byte first. at() throws if the block is too short; the block is not grown.
    block.at(at) = static_cast<uint8_t>(value);
    block.at(at + 1) = static_cast<uint8_t>(value >> 8);
}

void PutLe32(Bytes& block, size_t at, uint32_t value) {
    for (int k = 0; k < 4; ++k) block.at(at + k) = static_cast<uint8_t>(value >> (8 * k));
}

void PutLeDouble(Bytes& block, size_t at, double value) {
    // Copying the bits into an integer and shifting gives the same byte order on any host.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 8; ++k) block.at(at + k) = static_cast<uint8_t>(bits >> (8 * k));
}

std::string CalCurveLine(int index, const CalTransferCurve& curve) {
    std::string value = "0b";
    // Header bytes take two characters each, just like the words, where the low 12 bits are sent.
    // A newline parts the two; it does not end the line, since lines end at a carriage return.
    for (uint8_t b : curve.Header) value += CalRadix64(b);
    value += "\n";
    for (uint16_t w : curve.Words) value += CalRadix64(w);
    return CalLine('P', 125, index, value);
}

// Builds a complete transfer: project lines, session description, blocks, curve count, curves,
// closing mark, all wrapped as package 18. The curve count goes ahead of the curves, whose index
// runs from 0, while the other session lines use the session number.
std::vector<std::string> CalTransferScript(const CalTransferSession& session) {
    std::vector<std::string> lines;
    const int n = session.Number;
    lines.push_back(CalLine('P', 112, 0, "1"));
    lines.push_back(CalLine('P', 135, 0, "\"" + session.PressDefinition + "\""));
    lines.push_back(CalLine('P', 122, n, "\"" + std::to_string(n) + ";" + session.Description + "\""));
    lines.push_back(CalLine('P', 123, n, CalHexValue(session.ExternalBlock)));
    // The size of the summary selects the command: 280 bytes go out as 129, other sizes as 126.
    lines.push_back(CalLine('P', session.Summary.size() == 280 ? 129 : 126, n, CalHexValue(session.Summary)));
    lines.push_back(CalLine('P', 124, n, std::to_string(session.Curves.size())));
    for (size_t i = 0; i < session.Curves.size(); ++i)
        lines.push_back(CalCurveLine(static_cast<int>(i), session.Curves[i]));
    lines.push_back(CalLine('P', 127, n, "1"));
    return CalDeviceSimulator::Package(18, lines);
}

// Reuses the full script without its project lines and wraps it again so that the closing count
// fits. With two curves, 9 inner lines become 7 and the count is 8.
std::vector<std::string> CalRecordTransferScript(const CalTransferSession& session) {
    const std::vector<std::string> script = CalTransferScript(session);
    std::vector<std::string> inner;
    // Skips the opening and closing lines of the first package, as Package adds new ones.
    for (size_t i = 1; i + 1 < script.size(); ++i)
        if (script[i].rfind("P112", 0) != 0 && script[i].rfind("P135", 0) != 0) inner.push_back(script[i]);
    return CalDeviceSimulator::Package(18, inner);
}

CalDeviceSimulator::CalDeviceSimulator(int comNumber)
    : PtyDevice(comNumber, std::make_unique<TerminatorSplitter>("\r")) {
    // The responder captures this, so the simulator must not be moved.
    SetResponder([this](const Bytes& request) { return Answer(request); });
}

void CalDeviceSimulator::SetValue(int command, int index, std::string value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later S line from the host for the same command and index overwrites this entry.
    values_[{command, index}] = std::move(value);
}

std::optional<std::string> CalDeviceSimulator::Value(int command, int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = values_.find({command, index});
    // Tells a value that was not set apart from one set to an empty string.
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void CalDeviceSimulator::SetCrcOnAnswers(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    crcOnAnswers_ = on;
}

void CalDeviceSimulator::SpoilCrc(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adds to what is still pending: two calls with 1 spoil the next two CRC groups.
    spoil_ += count;
}

void CalDeviceSimulator::SetHandler(Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The handler later runs with mutex_ held, so it must not call simulator methods that lock it,
    // or it would deadlock.
    handler_ = std::move(handler);
}

// Called with mutex_ held.
std::string CalDeviceSimulator::Crc(std::string_view value) {
    size_t from = 0, to = 0;
    // Tested ahead of the spoil count, so that plain numbers do not use up a pending bad CRC.
    if (!CrcSpan(value, &from, &to)) return std::string(value);
    if (spoil_ > 0) {
        --spoil_;
        return std::string(value) + "[00000000]";
    }
    return CalWithCrc(value);
}

bool CalDeviceSimulator::PushValue(int command, int index, std::string_view value, bool withCrc) {
    std::string text;
    {
        // Crc may change spoil_ and needs the lock; the line is sent after it is released.
        std::lock_guard<std::mutex> lock(mutex_);
        text = withCrc ? Crc(value) : std::string(value);
    }
    return Push(CalLine('P', command, index, text));
}

std::vector<std::string> CalDeviceSimulator::Package(int kind, const std::vector<std::string>& lines,
                                                     int count) {
    std::vector<std::string> out;
    // The closing count covers the inner lines and the closing line but not this opening one: 3
    // lines give 4, an empty package gives 1. A count of zero or more is sent as given, which
    // allows a false one.
    out.push_back(CalLine('P', 246, 0, "1"));
    out.insert(out.end(), lines.begin(), lines.end());
    out.push_back(
        CalLine('P', 245, kind, std::to_string(count < 0 ? static_cast<int>(lines.size()) + 1 : count)));
    return out;
}

std::vector<std::string> CalDeviceSimulator::HostLines() {
    std::vector<std::string> lines;
    for (const Bytes& r : Requests()) lines.push_back(ToText(r));
    return lines;
}

std::vector<CalHostLine> CalDeviceSimulator::ParsedHostLines() {
    std::vector<CalHostLine> lines;
    for (const std::string& text : HostLines()) {
        CalHostLine l;
        // The failed parse left l at its defaults, so just the text is filled in and the list
        // keeps one entry per request.
        if (!ReadCalHostLine(text, &l)) l.Raw = text;  // Letter 0: unreadable
        lines.push_back(std::move(l));
    }
    return lines;
}

void CalDeviceSimulator::UseModel(const CalDeviceModel& model) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The model is copied, so later changes to the caller's object have no effect; UpdateModel is
    // the way to change it.
    model_ = model;
    modelOn_ = true;
}

CalDeviceModel CalDeviceSimulator::Model() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, which stays consistent while the reader thread goes on.
    return model_;
}

void CalDeviceSimulator::UpdateModel(const std::function<void(CalDeviceModel&)>& change) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Runs under the lock, so the change must not call back into locking methods.
    change(model_);
}

void CalDeviceSimulator::Silence(int command, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on)
        silent_.insert(command);
    else
        silent_.erase(command);
}

void CalDeviceSimulator::ShortPackages(int kind, int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The next packages of this kind announce one line more than they hold; repeated calls add up.
    shortPackages_[kind] += count;
}

std::vector<std::string> CalDeviceSimulator::ModelPackage(int kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Building a package is not free of effects: it can use up a pending short package or a motor
    // return report.
    return PackageLocked(kind);
}

bool CalDeviceSimulator::PushPackage(int kind) {
    bool all = true;
    // Push stands before all in the condition, so the remaining lines are still sent after one
    // fails.
    for (const std::string& line : ModelPackage(kind)) all = Push(line) && all;
    return all;
}

std::string CalProjectValue(const CalProjectRecord& r) {
    // Ten fields in the order in which ModelAnswer reads command 136. A semicolon inside a text
    // would shift the fields after it.
    return "\"" + std::to_string(r.Number) + ";" + r.PressID + ";" + r.Description + ";" +
           std::to_string(r.Force) + ";" + std::to_string(r.ForceTorva) + ";" + std::to_string(r.Way) + ";" +
           r.OptimumHeight + ";" + std::to_string(r.Offset) + ";" + std::to_string(r.ShMode) + ";" +
           std::to_string(r.InUse) + "\"";
}

// Expects mutex_ to be held, and changes the pending counters along the way.
std::vector<std::string> CalDeviceSimulator::PackageLocked(int kind) {
    const CalDeviceModel& m = model_;
    std::vector<std::string> lines;
    switch (kind) {
        case 7:
            lines.push_back(CalLine('P', 230, 0, std::to_string(m.TemperatureScaleA)));
            lines.push_back(CalLine('P', 231, 0, std::to_string(m.TemperatureScaleB)));
            break;
        case 20:
            lines.push_back(CalLine('P', 100, 0, std::to_string(ReportedMode())));
            break;
        case 1:
        case 2:
            lines.push_back(CalLine('P', 100, 0, std::to_string(ReportedMode())));
            lines.push_back(CalLine('P', 90, 0, std::to_string(m.Date)));
            lines.push_back(CalLine('P', 90, 1, std::to_string(m.Time)));
            break;
        case 3:
        case 5:
            lines.push_back(CalLine('P', 238, 0, std::to_string(m.CyclesLeft)));
            break;
        case 30:
            // The project lines below are indexed by position from 0, while kind 17 uses the
            // project number.
            lines.push_back(CalLine('P', 112, 0, std::to_string(m.Projects.size())));
            for (size_t i = 0; i < m.Projects.size(); ++i)
                lines.push_back(CalLine('P', 136, static_cast<int>(i), CalProjectValue(m.Projects[i])));
            break;
        case 17:
            for (const CalProjectRecord& p : m.Projects) {
                // A project without measurements gets no line, not a line with a zero count.
                if (p.Measurements.empty()) continue;
                // The count comes first, then name and curves in pairs: two measurements read
                // 2;a;5;b;7.
                std::string text = std::to_string(p.Measurements.size());
                for (const auto& [name, curves] : p.Measurements)
                    text += ";" + name + ";" + std::to_string(curves);
                lines.push_back(CalLine('P', 121, p.Number, "\"" + text + "\""));
            }
            break;
        case 14:
            lines.push_back(CalLine('P', 70, 0, std::to_string(m.Logbook.size())));
            for (size_t i = 0; i < m.Logbook.size(); ++i)
                lines.push_back(CalLine('P', 71, static_cast<int>(i), CalHexValue(m.Logbook[i])));
            break;
        // An unknown kind still yields an opening and a closing line.
        default:
            break;
    }
    int count = static_cast<int>(lines.size()) + 1;
    // Uses up one pending short package and raises the announced count by one.
    if (auto it = shortPackages_.find(kind); it != shortPackages_.end() && it->second > 0) {
        --it->second;
        ++count;
    }
    return Package(kind, lines, count);
}

// While the motor returns, mode 1 is reported in place of the real mode. With motorReturn_ at 2,
// two reports say 1 and the third gives model_.Mode; single requests and packages draw on the same
// counter.
int CalDeviceSimulator::ReportedMode() {
    if (motorReturn_ > 0) {
        --motorReturn_;
        return 1;
    }
    return model_.Mode;
}

// Expects mutex_ to be held. An empty result means the model has no reply of its own, and Answer
// goes on to the value table; S lines use this to change the model and still be acknowledged
// there.
std::optional<std::vector<std::string>> CalDeviceSimulator::ModelAnswer(const CalHostLine& line) {
    CalDeviceModel& m = model_;
    // Replies repeat the request's command and index on an S line and carry no CRC group.
    const auto answer = [&](const std::string& value) {
        return std::vector<std::string>{CalLine('S', line.Command, line.Index, value)};
    };
    if (line.Letter == 'G') {
        switch (line.Command) {
            case 240:
                return answer(std::to_string(m.Model));
            case 241:
                return answer("\"" + m.Serial + "\"");
            case 243:
                return answer(std::to_string(m.Firmware));
            case 100:
                return answer(std::to_string(ReportedMode()));
            case 70:
                if (line.Index != 0) return std::nullopt;
                return answer(std::to_string(m.Logbook.size()));
            case 71:
                // Past the end of the logbook the value table decides.
                if (line.Index < 0 || line.Index >= static_cast<int>(m.Logbook.size())) return std::nullopt;
                return answer(CalHexValue(m.Logbook[static_cast<size_t>(line.Index)]));
            case 90:
                if (line.Index > 1) return std::nullopt;
                return answer(std::to_string(line.Index == 0 ? m.Date : m.Time));
            case 238:
                if (line.Index != 0) return std::nullopt;
                return answer(std::to_string(m.CyclesLeft));
            case 245:
                // Here the index names the package kind, and the whole package is the reply.
                return PackageLocked(line.Index);
            default:
                return std::nullopt;
        }
    }
    if (line.Letter == 'S') {
        char* end = nullptr;
        const long v = std::strtol(line.Value.c_str(), &end, 10);
        // True if the whole value parsed as a decimal: "12a", quoted text and an empty value are
        // not numbers.
        const bool number = end && *end == 0 && !line.Value.empty();
        if (number && line.Command == 100) m.Mode = static_cast<int>(v);
        // Released from the data sync and firmware modes.
        if (number && line.Command == 101 && v == 99 && (m.Mode == 6 || m.Mode == 7)) m.Mode = 2;
        // Empty both for an unquoted value and for a pair of quotes with nothing between them.
        const std::string quoted =
            line.Value.size() >= 2 && line.Value.front() == '"' && line.Value.back() == '"'
                ? line.Value.substr(1, line.Value.size() - 2)
                : std::string();
        if (line.Command == 245 && line.Index == 18) {
            auto it = m.Transfers.find(quoted);
            std::vector<std::string> script;
            if (it != m.Transfers.end()) {
                script = CalRecordTransferScript(it->second);
                // A negative HoldAfter sends everything.
                if (m.HoldAfter >= 0) {
                    // Up to the held curve; the rest and the closing lines never come.
                    size_t keep = 0;
                    int curves = 0;
                    // The counter moves on curve lines alone. With HoldAfter 1 the first curve is
                    // kept and the script ends before the second; with no more curves than
                    // HoldAfter the script stays whole.
                    while (keep < script.size() &&
                           !(script[keep].rfind("P125", 0) == 0 && curves++ == m.HoldAfter))
                        ++keep;
                    script.resize(keep);
                }
            } else {
                // An unknown name gets an empty package, so the host sees a finished transfer
                // without data.
                script = CalDeviceSimulator::Package(18, {});
            }
            return script;
        }
        if (line.Command == 128 && line.Index == 0) {
            // Splits at the first semicolon, so the name may contain more of them.
            const size_t semicolon = quoted.find(';');
            if (semicolon != std::string::npos) {
                const int n = std::atoi(quoted.substr(0, semicolon).c_str());
                const std::string name = quoted.substr(semicolon + 1);
                for (CalProjectRecord& p : m.Projects) {
                    if (p.Number != n) continue;
                    // Removes all entries with this name; the line is then acknowledged from the
                    // value table like other S lines.
                    std::erase_if(p.Measurements, [&](const auto& e) { return e.first == name; });
                }
            }
        }
        if ((line.Command == 113 || line.Command == 135 || line.Command == 136) && !quoted.empty()) {
            std::vector<std::string> f;
            size_t from = 0;
            // Empty fields are kept, so that positions still count: 1;;x gives three fields.
            for (size_t at; (at = quoted.find(';', from)) != std::string::npos; from = at + 1)
                f.push_back(quoted.substr(from, at - from));
            f.push_back(quoted.substr(from));
            // Command 113 has neither description nor ShMode, 135 has the description, 136 has
            // both. A line with another number of fields leaves the projects as they are.
            const size_t expected = line.Command == 113 ? 8 : line.Command == 135 ? 9 : 10;
            if (f.size() == expected) {
                CalProjectRecord r;
                size_t k = 0;
                r.Number = std::atoi(f[k++].c_str());
                r.PressID = f[k++];
                if (line.Command != 113) r.Description = f[k++];
                r.Force = std::atoi(f[k++].c_str());
                r.ForceTorva = std::atoi(f[k++].c_str());
                r.Way = std::atoi(f[k++].c_str());
                r.OptimumHeight = f[k++];
                r.Offset = std::atoi(f[k++].c_str());
                if (line.Command == 136) r.ShMode = std::atoi(f[k++].c_str());
                // The last field says what to do with the project: 3 deletes it, 2 and 4 add or
                // replace it, and other numbers change nothing.
                const int status = std::atoi(f[k].c_str());
                auto it = std::find_if(m.Projects.begin(), m.Projects.end(),
                                       [&](const CalProjectRecord& p) { return p.Number == r.Number; });
                if (status == 3 && it != m.Projects.end()) {
                    m.Projects.erase(it);
                } else if (status == 2 || status == 4) {
                    r.InUse = 1;
                    if (it != m.Projects.end()) {
                        // The line carries no measurements, so they are taken from the old record
                        // before it is overwritten.
                        r.Measurements = it->Measurements;
                        *it = r;
                    } else {
                        m.Projects.push_back(r);
                    }
                }
            }
        }
        // Released from the service mode: the motor drives back first.
        if (number && line.Command == 101 && v == 99 && m.Mode == 5 && m.ModeAfterService >= 0) {
            m.Mode = m.ModeAfterService;
            motorReturn_ = m.MotorReturnReports;
        }
        if (number && line.Command == 90 && line.Index <= 1)
            (line.Index == 0 ? m.Date : m.Time) = static_cast<uint32_t>(v);
    }
    // For an S line this lets Answer store the value and echo it.
    return std::nullopt;
}

// On the reader thread.
std::vector<Bytes> CalDeviceSimulator::Answer(const Bytes& request) {
    CalHostLine line;
    if (!ReadCalHostLine(ToText(request), &line)) return {};
    // Held through handler, model and table, so one request sees one consistent state.
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> answer;
    // A handler that returns true has the last word: its lines go out as they are, and an empty
    // list means no reply.
    if (handler_ && handler_(line, &answer)) {
        std::vector<Bytes> out;
        for (const std::string& a : answer) out.push_back(ToBytes(a));
        return out;
    }
    // A silenced command is dropped whole: an S line changes neither model nor table. The handler
    // comes first and can still answer it.
    if (silent_.count(line.Command)) return {};
    if (modelOn_) {
        if (auto lines = ModelAnswer(line)) {
            std::vector<Bytes> out;
            for (const std::string& a : *lines) out.push_back(ToBytes(a));
            return out;
        }
    }
    const std::pair<int, int> key{line.Command, line.Index};
    switch (line.Letter) {
        case 'G': {
            auto it = values_.find(key);
            // A value that was not set gets no reply, which the host sees as a silent device.
            if (it == values_.end()) return {};
            const std::string value = crcOnAnswers_ ? Crc(it->second) : it->second;
            return {ToBytes(CalLine('S', line.Command, line.Index, value))};
        }
        case 'S':
            // Stored as received, so a later G returns what the host wrote; the acknowledgement is
            // a P line with the same value.
            values_[key] = line.Value;
            return {ToBytes(
                CalLine('P', line.Command, line.Index, crcOnAnswers_ ? Crc(line.Value) : line.Value))};
        // C lines end here without a reply, unless a handler took them.
        default:
            return {};
    }
}

}  // namespace vexo::test

// ZEM7200 on a pseudo-terminal, speaking CAL lines. The host writes one
// line per request: "S" (set), "C" (command) or "G" (get), the command as
// three digits, "I" and the index, "=" and a value for "S", then CR. The
// device answers a "G" line from its table of (command, index) values as an
// "S" line, a set with the value it took as a "P" line, and a command line
// only when a handler scripts it; it pushes "P" lines of its own accord
// (data packages, session transfers). Every host line is recorded. Written
// from the line layout alone.
#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/device_simulator.h"

namespace vexo::test {

// A host line as the device reads it.
struct CalHostLine {
    char Letter = 0;  // 'S', 'C' or 'G'
    int Command = 0;
    int Index = 0;
    bool HasValue = false;
    std::string Value;  // the text after "=" as on the line
    std::string Raw;    // the whole line, CR included
};
// False when the line is not letter, three digits, "I", index, optional
// "=" and value, CR.
bool ReadCalHostLine(std::string_view line, CalHostLine* out);

// ---- value texts as the device writes them ----
// Eight lower-case hex digits of the CRC-32 of the text.
std::string CalLineCrc(std::string_view text);
// The value with its bracketed CRC: over the digits of a "0x", "0h" or "0b"
// value (the prefix left out), over the text between the quotes of a
// quoted one.
std::string CalWithCrc(std::string_view value);
// "0x" and two lower-case hex digits per byte.
std::string CalHexValue(const Bytes& bytes);
// Two radix-64 digits ("0"-"9", "a"-"z", "A"-"Z", "%", "&") of 0 to 4095.
std::string CalRadix64(int value);
// Letter, command as three digits, "I", index, "=" value (when not empty), CR.
std::string CalLine(char letter, int command, int index, std::string_view value);

// Little-endian fields of the device's blocks.
void PutLe16(Bytes& block, size_t at, uint16_t value);
void PutLe32(Bytes& block, size_t at, uint32_t value);
void PutLeDouble(Bytes& block, size_t at, double value);

// One curve of a session kept on the device.
struct CalTransferCurve {
    // Text from byte 0 (at most 12), temperature u16 at 12, peak force,
    // peak way and external peak force s16 at 26, 28 and 30.
    Bytes Header = Bytes(32);
    // Per point: raw force, raw way, external force (0 to 4095).
    std::vector<uint16_t> Words = std::vector<uint16_t>(1350);
};
// A session kept on the device, as a transfer sends it.
struct CalTransferSession {
    int Number = 0;
    std::string PressDefinition;      // the text of command 135
    std::string Description;          // command 122, after "<number>;"
    Bytes ExternalBlock = Bytes(28);  // command 123
    Bytes Summary = Bytes(248);       // 248 bytes: command 126; 280: command 129
    std::vector<CalTransferCurve> Curves;
};
// "P125I<index>=0b", the 32 header bytes as radix-64 pairs, LF, the 1,350
// words as pairs, CR.
std::string CalCurveLine(int index, const CalTransferCurve& curve);
// The "P" lines of a transfer: 246, 112 (one session), 135, 122, 123, 126 or
// 129, 124 (the curve count), the 125 lines, 127, and 245 of kind 18 with
// the count of the lines after 246.
std::vector<std::string> CalTransferScript(const CalTransferSession& session);
// The same package without the 112 and 135 lines, as a device that holds
// several project records sends one of their measurements.
std::vector<std::string> CalRecordTransferScript(const CalTransferSession& session);

// The small ZEM7200 a task machine talks to. It answers "G" lines of its
// identity (240 model, 241 serial number, 243 firmware value), its mode
// (100), clock (90 index 0 date, 1 time) and cycles left (238), takes the
// mode and the clock words it is set to (101 = 99 ends modes 6 and 7), and answers a "G245" line with a
// data package of that kind: 7 the temperature scales (230, 231), 20 the
// mode, 1 and 2 the mode and the clock words, 3 and 5 the cycles left; any
// other kind empty; 30 and 17 the project records.
// A project record kept on the device, with its measurements (name as the
// device's bytes, curve count). Command 136 carries it as "number;PressID;
// Description;force;TORVA force;way;OptimumHeight;offset;Sh_Mode;in use".
struct CalProjectRecord {
    int Number = 0;
    std::string PressID;
    std::string Description;
    int Force = 0;
    int ForceTorva = 0;
    int Way = 0;
    std::string OptimumHeight = "0";
    int Offset = 0;
    int ShMode = 0;
    int InUse = 1;
    std::vector<std::pair<std::string, int>> Measurements;
};
// The project line of command 136 (the value with its quotes).
std::string CalProjectValue(const CalProjectRecord& record);

struct CalDeviceModel {
    int Model = 7200;
    int Firmware = 1060;
    std::string Serial = "SN7";
    int Mode = 2;
    uint32_t Date = 0;
    uint32_t Time = 0;
    int CyclesLeft = 5000;
    int TemperatureScaleA = 2000;
    int TemperatureScaleB = 500;
    // The project records, record 0 first: package 30 carries their count
    // (112) and one 136 line each, package 17 one 121 line ("count;name;
    // curves;...") per record with measurements.
    std::vector<CalProjectRecord> Projects;
    // The measurements a "S245I18" line ("number;name") asks for: answered
    // with their transfer script (without the 112 and 135 lines, which
    // would describe the session list anew), the first HoldAfter curves
    // only when HoldAfter is 0 or more. "S128I0" deletes the measurement;
    // "S113", "S135", "S136" lines put the project line into Projects
    // (status 2 adds, 4 replaces, 3 removes the record of the number).
    std::map<std::string, CalTransferSession> Transfers;
    int HoldAfter = -1;
    // The service mode: "S100I0=5" enters it (mode 5), "S101I0=99" leaves it
    // for ModeAfterService (-1: the device stays in mode 5), after
    // MotorReturnReports mode reports of 1 while the motor drives back.
    int ModeAfterService = -1;
    int MotorReturnReports = 0;
    // Logbook records of 48 bytes: "G070I0" their count, "G071I<i>" record i
    // in hex, package 14 both.
    std::vector<Bytes> Logbook;
};

class CalDeviceSimulator : public PtyDevice {
public:
    // Answers a host line before the table does: returns true when it took
    // the line, with the lines to send in *answer (none: no answer).
    using Handler = std::function<bool(const CalHostLine&, std::vector<std::string>* answer)>;

    explicit CalDeviceSimulator(int comNumber);

    // The value (as on the line) that "G" lines for (command, index) get.
    void SetValue(int command, int index, std::string value);
    std::optional<std::string> Value(int command, int index);
    // Answers of quoted, "0x", "0h" and "0b" values carry a CRC group.
    void SetCrcOnAnswers(bool on);
    // The next count lines sent with a CRC group (answers and pushed lines
    // made by PushValue) carry a wrong one ("00000000").
    void SpoilCrc(int count = 1);
    void SetHandler(Handler handler);

    // Plays the device model from now on (before the value table, after the handler).
    void UseModel(const CalDeviceModel& model);
    CalDeviceModel Model();
    void UpdateModel(const std::function<void(CalDeviceModel&)>& change);
    // Host lines of the command get no answer while it is silent.
    void Silence(int command, bool on = true);
    // The next count packages of the kind announce one line more than they carry.
    void ShortPackages(int kind, int count = 1);
    // The model's package of the kind, as the device sends it; pushed.
    std::vector<std::string> ModelPackage(int kind);
    bool PushPackage(int kind);

    // Sends a line as it stands.
    bool Push(std::string_view line) { return Send(line); }
    // Sends a "P" line with the value (a CRC group added when withCrc).
    bool PushValue(int command, int index, std::string_view value, bool withCrc = false);
    // The lines of a data package: "P246I0=1", the lines, then "P245I<kind>="
    // the count (by default the lines + 1: the closing line counts itself).
    static std::vector<std::string> Package(int kind, const std::vector<std::string>& lines, int count = -1);

    // The host's lines, in order.
    std::vector<std::string> HostLines();
    std::vector<CalHostLine> ParsedHostLines();
    bool WaitForHostLines(size_t count, std::chrono::milliseconds limit = kSimulatorWait) {
        return WaitForRequests(count, limit);
    }

private:
    std::vector<Bytes> Answer(const Bytes& request);
    std::string Crc(std::string_view value);
    // Called with mutex_ held; nullopt when the model does not answer the line.
    std::optional<std::vector<std::string>> ModelAnswer(const CalHostLine& line);
    std::vector<std::string> PackageLocked(int kind);
    // The mode the device reports now (mutex_ held).
    int ReportedMode();

    std::mutex mutex_;
    std::map<std::pair<int, int>, std::string> values_;
    Handler handler_;
    bool crcOnAnswers_ = false;
    bool modelOn_ = false;
    CalDeviceModel model_;
    std::set<int> silent_;
    std::map<int, int> shortPackages_;
    int spoil_ = 0;
    int motorReturn_ = 0;  // mode reports of 1 still to come after the service mode
};

}  // namespace vexo::test

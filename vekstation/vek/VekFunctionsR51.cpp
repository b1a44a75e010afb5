/*
 * Drives an R51 press and provides the defaults that its derived models adjust. The constructor
 * installs the error catalogue and a fixed curve geometry; derived constructors run afterwards and
 * can replace either. Values pass through a table of parameter indexes, with setValue filtering
 * two of them first. Commands that fill FData and FReply, or that need two steps, hold CommandLock
 * from start to end, because the buffers and the selection made in the press are shared state.
 * askCurveGeometry isn't used by this class itself, but serves models that report their own
 * geometry.
 */
#include "vekstation/vek/VekFunctionsR51.h"

#include <mutex>
#include <utility>

namespace vek {

// The numbers have gaps (5 to 13, 40, 44 to 46), so an item's place in the list isn't its number:
// 14 is the sixth item added. Items must be found by number.
TErrorInfoR51::TErrorInfoR51() {
    add(0, "NO_ERROR", "--", "kein Fehler", "None");
    add(1, "UE_FATAL_ERROR", "--", "Fehlerabfrage vor Init aufgerufen", "Get error called without Init");
    add(2, "UE_DATAMAN_INVALID_DATA", "--", "Fehler in der Datenbank -> Prüfe die Batterie",
        "Error in database -> check battery");
    add(3, "UE_NO_SUPPLY", "--", "Keine Lastspannung vorhanden", "No load voltage available");
    // Some items have "--" instead of a name, so the name can't serve as a unique key.
    add(4, "--", "--", "Überstrom an externer Speisung", "Overcurrent on external power supply");
    add(14, "--", "--", "Fehler bei der Selbstprüfung der Qmv-Schaltung Kanal 1",
        "Error on self check of the qmv channel 1");
    add(15, "--", "--", "Fehler bei der Selbstprüfung der Qmv-Schaltung Kanal 2",
        "Error on self check of the qmv channel 2");
    add(16, "--", "--", "Fehler bei der Selbstprüfung der Qmv-Schaltung Kanal 1 und 2",
        "Error on self check of the qmv channel 1 and 2");
    add(17, "UE_ACSDRV_COM_ERROR", "ACS", "Kommunikationsfehler mit Servo Regler",
        "Communication error with servo regulator");
    add(18, "UE_ACSDRV_UNDERVOLTAGE1", "ACS", "Unterspannung 1 im Umrichter", "Undervoltage 1 in converter");
    add(19, "UE_ACSDRV_UNDERVOLTAGE2", "ACS", "Unterspannung 2 im Umrichter. Servo Regler hat ausgeschaltet",
        "Undervoltage 2 in converter. Servo regulator has switched off");
    add(20, "UE_ACSDRV_SHORT_CONNECTION_MOTOR_EARTH", "ACS", "Kurzschluss zwischen Motorphase und Erde",
        "Short-circuit between motor phase and earth");
    add(21, "UE_ACSDRV_SHORT_CONNECTION_MOTOR_PHASES", "ACS", "Kurzschluss zwischen den Motorphasen",
        "Short-circuit between motor phases");
    add(22, "UE_ACSDRV_OVERVOLTAGE", "ACS", "Ueberspannung im Umrichter", "Overvoltage in converter");
    add(23, "UE_ACSDRV_MAX_HEATSINK_TEMP_EXCEEDED", "ACS", "Zu hohe Temperatur des Kühlkörpers",
        "Heat sink temperature exceeded");
    add(24, "UE_ACSDRV_MAX_POWER_EXCEEDED", "ACS",
        "Maximal zulässige Motor- oder Antriebsleistung überschritten",
        "Maximum power of motor or servo drive exceeded");
    add(25, "UE_ACSDRV_MAX_POWER_BREAK_RESISTOR", "ACS",
        "Max. zulässige Leistung des Bremswiderstandes überschritten",
        "Max. power for break resistor exceeded");
    add(26, "UE_ACSDRV_MOTOR_PHASES_WRONG_CONNECTED", "ACS", "Motorphasen sind falsch angeschlossen",
        "Motor phases are wrongly connected");
    add(27, "UE_ACSDRV_EEPROM_DATA_INVALID", "ACS", "Servo Regler EEPROM enthält ungültige Daten",
        "Illegal data in servo control EEPROM");
    add(28, "UE_ACSDRV_DSP_CALCULATION_TIME_OVERLOAD", "ACS", "Servo Regler Fehler bei den Berechnungen",
        "Calculation error in servo control");
    add(29, "UE_ACSDRV_MAX_MOTOR_SPEED_EXCEEDED", "ACS", "Maximale Geschwindigkeit des Motors überschritten",
        "Max. speed of motor exceeded");
    add(30, "UE_ACSDRV_ENCODERFEEDBACK_LOST", "ACS", "Rückführung der Motorenposition (Encoder) fehlerhaft",
        "Encoder feedback of motor lost");
    add(31, "UE_ACSDRV_POSITION_DEVIATION_ERROR", "ACS", "Positionsabweichung des Servoreglers",
        "Position deviation in servo regulator");
    // The German text consists of two adjacent literals that the language joins into one argument.
    // A comma between them would shift the English text out of its place.
    add(32, "UE_ACSDRV_CURRENT_LIMIT_ACTIVE", "ACS",
        "Überwachung der Stromgrenze des Servo Reglerausgang ist aktiv. Der Motorenstrom erreichte die "
        "Fehlergrenze",
        "Current limit monitoring of servo control output is active. Motor current reached margin of error");
    add(33, "UE_ACSDRV_VOLTAGE_LIMIT_ACTIVE", "ACS",
        "Überwachung der Spannungsgrenze des Servo Reglerausgang ist aktiv",
        "Voltage limit monitoring of servo control output is active");
    add(34, "UE_ACSDRV_EMERGENCY_STOP", "ACS",
        "Servo Regler hat auf Grund einer RCS Meldung oder eines VEK Befehls einen Notstopp eingeleitet",
        "Servo control initiated emergency stop due to RCS signals or VEK command");
    add(35, "UE_ACSDRV_SLIP_LMS", "ACS", "Schleppfehler auf der Rückführung der Schlittenposition",
        "Deviation too great on the length measuring system.");
    add(36, "UE_ACSDRV_OPERATION_NOT_ENABLED", "ACS", "Servo Regler nicht fahrbereit",
        "Servo control not ready");
    add(37, "UE_UNDIFENED_ACS_ERROR", "ACS", "Nicht näher bekannter Servo Regler Fehler",
        "Undefined servo control error");
    add(38, "UE_PROCESS_START_NOT_ALLOWDED", "--", "Servo Regler nicht bereit zum Auslösen",
        "Starting servo control not allowed in the current state");
    add(39, "UE_PROCESS_ZERO_POSITION_NOT_SAVED", "--", "Nullposition nicht vorhanden",
        "Zero position not saved");
    add(41, "--", "--", "Trigger befindet sich ausserhalb des Fahrbereichs",
        "Trigger is out of moving range");
    add(42, "UE_RCS_NOT_HOT", "RCS", "Zustimmung beider RCS Kanäle sind nicht vorhanden",
        "RCS relay is open");
    add(43, "UE_NOT_IN_VEK_MODE", "--", "Presse ist nicht im VEK-Mode", "Press not in VEK mode");
    add(47, "UE_ILLEGAL_COMMAND", "--", "Nicht zulässiges Vek Kommando", "Illegal VEK command");
    add(48, "UE_QMVMAN_QMV_MEASURE_CAP", "Print", "QMV Kapazitätsmessung ausserhalb des Bereichs ",
        "QMV capacitor measurement out of range");
    add(49, "UE_ACSMAN_DSP_ERROR", "ACS", "Keine Verbindung mit dem Servo-Regler",
        "No Connection with the servo control");
    add(50, "UE_HWID_UNKNOWN", "Print", "Ungültige Softwareversion für diesen Print",
        "Invalid software version for the PCB");
}

TErrorInfo& TErrorInfoR51::Shared() { return SharedCatalogue<TErrorInfoR51>(); }

// Writes only the motor and accessory entries and leaves the rest of the table as it was, so the
// caller must fill in the base entries first.
void SetR51MotorAndAccessorySlots(ValueSlots& table) {
    using V = PressValue;
    // Listed as pairs because the indexes aren't consecutive: 97 is left out between MotorSpeed
    // and MotorStroke.
    const std::pair<V, uint8_t> motor[] = {{V::MotorSpeed, 96},
                                           {V::MotorStroke, 98},
                                           {V::SplitCycleHeight, 99},
                                           {V::TriggerDown, 100},
                                           {V::TriggerUp, 101}};
    for (const auto& [value, index] : motor) SlotOf(table, value) = {SlotKind::Indexed, index};
    // Accessories: 160..173 in the page's order.
    uint8_t index = 160;
    // Relies on the enumerators from ChopperMode to RewinderWarnings being 14 consecutive ones in
    // this order. ChopperMode gets 160 and RewinderWarnings 173; inserting or moving an enumerator
    // in between would shift the indexes after it.
    for (auto v = static_cast<int>(V::ChopperMode); v <= static_cast<int>(V::RewinderWarnings); ++v)
        table[static_cast<size_t>(v)] = {SlotKind::Indexed, index++};
}

// 40 blocks of 30 bytes make 1200 bytes, or 600 samples of two bytes. At 0.005 mm per step, sample
// 399 lies 1.995 mm after sample 0, and 200 samples follow it. Change the counts only together.
TCurveGeometry TvekR51::FixedGeometry() {
    TCurveGeometry g;
    g.Known = true;
    g.InMillimetres = true;
    g.Step = 0.005f;
    g.SampleCount = 600;
    g.BdcIndex = 399;
    g.BlockCount = 40;
    g.BlockBytes = 30;
    return g;
}

TvekR51::TvekR51() {
    ErrorInfo = &TErrorInfoR51::Shared();
    Geometry = FixedGeometry();
}

const ValueSlots& TvekR51::valueSlots() const {
    // The lambda runs once, at the first call, and the finished table is shared by all objects
    // that use this method. Nothing may depend on a single press here.
    static const ValueSlots kSlots = [] {
        ValueSlots s = BaseValueSlots();
        auto indexed = [&s](PressValue v, uint8_t i) { SlotOf(s, v) = {SlotKind::Indexed, i}; };
        using V = PressValue;
        // Must come after BaseValueSlots, whose entries it overwrites.
        SetR51MotorAndAccessorySlots(s);
        indexed(V::CurrentPosition, 102);
        indexed(V::CrimpSet, 18);
        indexed(V::PredictedPeakForce, 21);
        indexed(V::CrimpPosition, 19);  // negative values go as 0, see setValue
        indexed(V::S1, 6);
        indexed(V::S2, 7);
        indexed(V::S3, 8);  // get and range; the set sends nothing, see setValue
        indexed(V::Blo, 9);
        indexed(V::TeachLimit, 10);
        indexed(V::StopLimit, 11);
        indexed(V::DriftLimit, 12);
        indexed(V::DriftCompensation, 2);
        indexed(V::QmvOn, 1);
        indexed(V::W1, 4);
        indexed(V::W2, 5);
        indexed(V::PeakForce, 22);
        indexed(V::RS1, 41);
        indexed(V::RS2, 42);
        indexed(V::RS3, 43);
        indexed(V::RSO, 40);
        indexed(V::RU1, 37);
        indexed(V::RU2, 38);
        indexed(V::RU3, 39);
        indexed(V::RUO, 36);
        indexed(V::Zone1Length, 32);
        indexed(V::Zone2Length, 33);
        indexed(V::Zone3Length, 34);
        // R41 has index 28 for this value; here the base entry is replaced by Absent.
        SlotOf(s, V::ZoneEnd) = {SlotKind::Absent, 0};
        indexed(V::ActualCrimpPosition, 240);
        return s;
    }();
    return kSlots;
}

bool TvekR51::isPressType() { return identityContains({"R51"}); }

int TvekR51::getQualityState() {
    return QualityStateOf(static_cast<uint16_t>(sendQuery(VEK_CMD_GET_QUALITY)));
}

// The crimp set travels as one byte, so only 0 to 255 arrive unchanged: 258 would be sent as 2.
void TvekR51::startExt(int32_t crimpSet) {
    // FData and FReply are members, so the lock must cover filling them as well as sending. The
    // mutex is recursive, which lets a thread that already holds it enter here.
    std::lock_guard<std::recursive_mutex> lock(CommandLock());
    FData = {static_cast<uint8_t>(crimpSet & 0xFF)};
    FReply.clear();
    sendCmd(VEK_CMD_START_EXT, "VEK_CMD_START_EXT", FReply, FData);
}

// The reference count goes to parameter 20, where R41 uses 2.
void TvekR51::newReference(int32_t n) { setParWord(20, n); }

// The index is sent high byte first: index 0x1234 with subIndex 5 becomes 103, 0x12, 0x34, 5.
int32_t TvekR51::readDspParameter(uint16_t index, uint8_t subIndex) {
    // Selecting and reading must stay under one lock. Otherwise another thread could select a
    // different variable in between, and parameter 104 would return that one's value.
    std::lock_guard<std::recursive_mutex> lock(CommandLock());
    sendSetPar({103, static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index & 0xFF), subIndex},
               "Set MOT_DSP_IX_SX");
    return getParWord(104);
}

// Answers from constants without any traffic; models that report their geometry override this with
// askCurveGeometry.
void TvekR51::getCurveGeometry(TCurveGeometry& geometry) { geometry = FixedGeometry(); }

void TvekR51::askCurveGeometry(TCurveGeometry& geometry) {
    std::lock_guard<std::recursive_mutex> lock(CommandLock());
    FData = {17};
    // The 14 bytes are laid out as follows: byte 0 isn't evaluated, byte 1 is the unit flag, 2 to
    // 5 hold the step as a float, and four words start at 6, 8, 10 and 12.
    FReply.assign(14, 0);
    sendCmd(VEK_CMD_GET_PAR, "VEK_CMD_GET_PAR", FReply, FData);
    geometry.InMillimetres = FReply[1] != 0;
    geometry.Step = BytesToSingle(FReply, 2);
    // The words are taken as signed 16-bit numbers, so 0xFFFF would become -1 and not 65535.
    geometry.SampleCount = static_cast<int16_t>(BytesToWord(FReply, 6));
    geometry.BdcIndex = static_cast<int16_t>(BytesToWord(FReply, 8));
    geometry.BlockCount = static_cast<int16_t>(BytesToWord(FReply, 10));
    geometry.BlockBytes = static_cast<int16_t>(BytesToWord(FReply, 12));
    // Set last, once the other fields hold the reported values.
    geometry.Known = true;
}

void TvekR51::setValue(PressValue value, int32_t v) {
    // Leaves before the base class is reached, so a derived model that does write S3 must handle
    // it before calling this method.
    if (value == PressValue::S3) return;  // only R51A writes S3
    // A position of -5 is thus sent as 0, whereas R41 drops this value entirely.
    if (value == PressValue::CrimpPosition && v < 0) v = 0;
    TvekFunctionsPress::setValue(value, v);
}

// The pair 26 and 27 belongs to the measured curve, 23 and 24 to the reference; swapping them
// would deliver the wrong curve.
void TvekR51::getForceCurve(TForceCurve& curve) { readForceCurve(26, 27, curve); }

void TvekR51::getReferenceCurve(TForceCurve& curve) { readForceCurve(23, 24, curve); }

void TvekR51::enterTerminalMode() { setParWord(255, 1); }

}  // namespace vek

/*
 * Builds on R51 and replaces its error catalogue and its source of curve geometry, and adds two
 * debug vectors. The base constructor first installs R51's catalogue and fixed geometry, and the
 * constructor here then overwrites both. From then on the geometry is obtained by asking the press
 * through askCurveGeometry. The debug vectors are read in blocks, each from its own pair of
 * numbers but with the same sizes.
 */
#include "vekstation/vek/VekFunctionsRx2.h"

namespace vek {

// This list is built from scratch and takes nothing from R51, whose numbers mean other things: 2
// is a missing supply here and a database error there. Numbers 11 to 19, 30 to 32 and 35 to 39 are
// unused; TErrorInfoR42 runs after this constructor and appends its encoder errors as 11 to 14.
TErrorInfoRx2::TErrorInfoRx2() {
    add(0, "NO_ERROR", "--", "kein Fehler", "no Error");
    add(1, "FATAL_ERROR", "SW", "Fehlerabfrage vor Init aufgerufen", "Get error called without Init");
    add(2, "NO_SUPPLY", "--", "Keine Lastspannung vorhanden ", "No load voltage available");
    add(3, "PROCESS_ZERO_POSITION_NOT_SAVED", "--", "Nullposition muss eingestellt werden",
        "Zero position not saved");
    add(4, "RCS_NOT_HOT", "--", "Zustimmung beider RCS Kanäle ist nicht vorhanden", "RCS not hot");
    add(5, "ILLEGAL_COMMAND", "--", "Unzulässiges Vek Kommando", "Illegal VEK command");
    add(6, "HWID_UNKNOWN", "Print", "Unbekannte Hardware-ID", "Unknown hardware identification");
    add(7, "EMERGENCY_STOP", "--", "Notstop aktiv", "Emergency stop active");
    add(8, "NOT_DEFINED_CIP_ERROR", "--", "Nicht näher bekannter Fehler in der Ablaufsteuerung",
        "Undefined error within the control system");
    add(9, "AIRFEEDER_ERROR", "--", "Airfeeder konnte nicht betätigt werden",
        "Airfeeder could not be started");
    add(10, "CHOPPER_ERROR", "--", "Chopper konnte nicht betätigt werden", "Chopper could not be started");
    // The numbering jumps from 10 to 20, so this is the twelfth item although its number is 20.
    // Look items up by number, not by place.
    add(20, "IOMAN_OVERCURRENT_EXT", "--", "Überstrom an externen Speisungen, wie Sensoren, Papierwickler...",
        "Overcurrent on external power supply");
    // For outputs 1 to 6 the error number is the output number plus 20, so output 4 reports 24.
    // The relays follow with 27 and 28.
    add(21, "IOMAN_OVERCURRENT_OUT1", "--", "Überstrom an Ausgang 1 detektiert", "Overcurrent on output 1");
    add(22, "IOMAN_OVERCURRENT_OUT2", "--", "Überstrom an Ausgang 2 detektiert", "Overcurrent on output 2");
    add(23, "IOMAN_OVERCURRENT_OUT3", "--", "Überstrom an Ausgang 3 detektiert", "Overcurrent on output 3");
    add(24, "IOMAN_OVERCURRENT_OUT4", "--", "Überstrom an Ausgang 4 detektiert", "Overcurrent on output 4");
    add(25, "IOMAN_OVERCURRENT_OUT5", "--", "Überstrom an Ausgang 5 detektiert", "Overcurrent on output 5");
    add(26, "IOMAN_OVERCURRENT_OUT6", "--", "Überstrom an Ausgang 6 detektiert", "Overcurrent on output 6");
    add(27, "IOMAN_OVERCURRENT_RELAY1", "--", "Überstrom an Ausgang Relais 1 detektiert",
        "Overcurrent on output relais 1");
    add(28, "IOMAN_OVERCURRENT_RELAY2", "--", "Überstrom an Ausgang Relais 2 detektiert",
        "Overcurrent on output relais 2");
    add(29, "IOMAN_OVERCURRENT_RCSLAMP", "--", "Überstrom an RCS Lampe  detektiert",
        "Overcurrent on output for RCS lamp");
    add(33, "QMVMAN_QMV_MEASURE_CAP", "Print", "QMV Kapazitätsmessung ausserhalb des Bereichs ",
        "QMV capacitor measurement out of range");
    add(34, "NO_QMV_QUALITY", "--", "Kein QMV Resultat erhalten", "No quality data for QMV received");
    // From here to 57 the servo errors match those of R51 with 23 added: 17 becomes 40 and 34
    // becomes 57. The rule ends there, because R51's 35 has no counterpart in this list and its 36
    // is 58 here.
    add(40, "ACSDRV_COM_ERROR", "ACS", "Fehler in der Kommunikation zu Servoregler",
        "Communication error with servo regulator");
    add(41, "ACSDRV_UNDERVOLTAGE1", "ACS", "Unterspannung 1 im Umrichter", "Undervoltage 1 in converter");
    add(42, "ACSDRV_UNDERVOLTAGE2", "ACS", "Unterspannung 2 im Umrichter. Servo Regler hat ausgeschaltet",
        "Undervoltage 2 in converter. Servo regulator has switched off");
    add(43, "ACSDRV_SHORT_CONNECTION_MOTOR_EARTH", "ACS", "Kurzschluss zwischen Motorphase und Erde",
        "Short-circuit between motor phase and earth");
    add(44, "ACSDRV_SHORT_CONNECTION_MOTOR_PHASES", "ADC", "Kurzschluss zwischen den Motorphasen",
        "Short-circuit between motor phases");
    add(45, "ACSDRV_OVERVOLTAGE", "ACS", "Überspannung im Umrichter", "Overvoltage in converter");
    add(46, "ACSDRV_MAX_HEATSINK_TEMP_EXCEEDED", "ACS", "Zu hohe Kühlkörpertemperatur",
        "Heat sink temperature exceeded");
    add(47, "ACSDRV_MAX_POWER_EXCEEDED", "ACS",
        "Maximal zulässige Motor- oder Antriebsleistung überschritten",
        "Maximum power of motor or servo drive exceeded");
    add(48, "ACSDRV_MAX_POWER_BREAK_RESISTOR", "ACS",
        "Max. zulässige Leistung des Bremswiderstandes überschritten",
        "Max. power for break resistor exceeded");
    add(49, "ACSDRV_MOTOR_PHASES_WRONG_CONNECTED", "ACS", "Motorphasen sind falsch angeschlossen",
        "Motor phases are wrongly connected");
    add(50, "ACSDRV_EEPROM_DATA_INVALID", "ACS", "Servo Regler EEPROM enthält ungültige Daten",
        "Illegal data in servo control EEPROM");
    add(51, "ACSDRV_DSP_CALCULATION_TIME_OVERLOAD", "ACS", "Servo Regler Fehler bei den Berechnungen",
        "Calculation error in servo control");
    add(52, "ACSDRV_MAX_MOTOR_SPEED_EXCEEDED", "ACS", "Maximale Geschwindigkeit des Motors überschritten",
        "Max. speed of motor exceeded");
    add(53, "ACSDRV_ENCODERFEEDBACK_LOST", "ACS", "Rückführung der Motorenposition (Encoder) fehlerhaft",
        "Encoder feedback of motor lost");
    add(54, "ACSDRV_POSITION_DEVIATION_ERROR", "ACS", "Zu hohe Positions - Abweichung des Servoreglers",
        "Position deviation in servo regulator");
    // The German text is again split into two literals that form one argument; the space before
    // the first closing quote keeps the words apart.
    add(55, "ACSDRV_CURRENT_LIMIT_ACTIVE", "ACS",
        "Überwachung der Stromgrenze des Servo Reglerausgang ist aktiv. Der Motorenstrom erreichte die "
        "Fehlergrenze",
        "Current limit monitoring of servo control output is active. Motor current reached margin of error");
    add(56, "ACSDRV_VOLTAGE_LIMIT_ACTIVE", "ACS", "Spannungslimite Servo aktiv",
        "Voltage limit monitoring of servo control output is active");
    add(57, "ACSDRV_EMERGENCY_STOP", "ACS",
        "Servo Regler hat auf Grund einer RCS Meldung oder eines VEK Befehls einen Notstopp eingeleitet",
        "Servo control initiated emergency stop due to RCS signals or VEK command");
    add(58, "ACSDRV_OPERATION_NOT_ENABLED", "ACS", "Servo Regler nicht bereit zum Auslösen",
        "Starting servo control not allowed in the current state");
    add(59, "ACSDRV_UNDEFINED_ERROR", "ACS", "Nicht definierter ACS Fehler", "Undefined servo control error");
    // Numbers 60 and 61 have no counterpart in R51's catalogue.
    add(60, "ACSDRV_MOVING_TIMEOUT", "ACS",
        "Zeitüberschreitung bei Fahrauftrag. Der geforderte Fahrauftrag konnte nicht innerhalb vorgegebener "
        "Zeit erfüllt werden",
        "Servo control moving timeout. Driving job could not be done within given time");
    add(61, "ACSDRV_NOT_RESETTED", "ACS",
        "Servo Regler nicht rückgestellt.  Startbefehl erhalten ohne Rückstellen",
        "Servo control not ready. Received Start command without prior reset");
}

// Returns a different object from TErrorInfoR51::Shared, so both catalogues can exist side by side
// when several models are created.
TErrorInfo& TErrorInfoRx2::Shared() { return SharedCatalogue<TErrorInfoRx2>(); }

TvekRx2::TvekRx2() {
    // None of R51's fixed geometry: the first curve read asks the press.
    Geometry = TCurveGeometry{};
    // Replaces the pointer set by R51's constructor. R42 replaces it once more in its own
    // constructor, while R52, whose constructor is defaulted, keeps this catalogue.
    ErrorInfo = &TErrorInfoRx2::Shared();
}

// Without this override R51's version would return its constants, 600 samples in 40 blocks,
// whatever the press reports.
void TvekRx2::getCurveGeometry(TCurveGeometry& geometry) { askCurveGeometry(geometry); }

// The sizes belong together: 14 times 30 is 420 bytes, which is 210 words of two bytes. Changing
// one of the three numbers requires adjusting the others.
void TvekRx2::getDebugVector1(TWordVector& vector) { readBlocks(241, 242, 14, 30, 210, vector); }

// Same sizes as the first vector; only the pair 243 and 244 differs.
void TvekRx2::getDebugVector2(TWordVector& vector) { readBlocks(243, 244, 14, 30, 210, vector); }

}  // namespace vek

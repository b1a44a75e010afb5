/*
 * Supplies what sets an R41 press apart from the shared press class: its error catalogue, curve
 * geometry, parameter numbers and a few exceptions. The constructor points ErrorInfo at the shared
 * catalogue and fills Geometry with constants, so no geometry is requested from the press. Values
 * are named by PressValue, and the table from valueSlots turns such a name into a parameter index.
 * setValue and getValue catch the one value each treats differently and pass the rest to
 * TvekFunctionsPress.
 */
#include "vekstation/vek/VekFunctionsR41.h"

#include <mutex>

namespace vek {

// The first argument is the error number, and the texts follow as German, then English. Numbers
// belong to one model: 11 is an uninitialised converter here but an encoder parity error on R42,
// so entries can't be moved between catalogues unchanged.
TErrorInfoR41::TErrorInfoR41() {
    add(0, "NO_ERROR", "--", "kein Fehler", "no Error");
    add(1, "Asic_Error", "--", "Asic Initialisierungsfehler", "Asic - initialisation error");
    add(2, "Load_Error", "--", "Fehler beim Messen des Offsets fuer die Loadmessung",
        "Error measuring load offset");
    add(3, "Safety_Error", "--", "Initialisierungsfehler vom Sicherheitskreis",
        "Initialisation error of safety circuit");
    add(4, "CONV_ENDSTUFE", "--", "Kurzschluss oder Überstrom", "Short circuit or overload");
    add(5, "CONV_BREMSCHOPPER", "--", "Bremschopper aktiv / zu lange aktiv",
        "Brake chopper active / too long active");
    add(6, "CONV_UNTERSPANNUNG", "--", "Umrichter Unterspannung", "Converter under voltage");
    add(7, "CONV_UBERSPANNUNG", "--", "Umrichter Überspannung", "Converter over voltage");
    add(8, "CONV_UBERLAST", "--", "Umrichter Ueberlast", "Converter overload");
    add(9, "CONV_TEMPERATUR", "--", "Umrichtertemperatur zu hoch", "Converter over temperature");
    add(10, "CONV_PARAMETER_BEREICH", "--", "Umrichterparameter ausserhalb des gültigen Bereichs",
        "Converter parameter out of range");
    add(11, "CONV_NO_INIT", "--", "Umrichter is nicht initialisiert", "Converter is not initialised");
    add(12, "START_PRESS_NOT_ALLOWED", "--",
        "Presse darf im aktuellen Menu (Zustand) nicht ausgelöst werden!",
        "Not allowed to start press in this menu (state)");
    add(13, "ZERO_POSITION_NOT_SAVED", "--",
        "Nullposition des Resolvers der Presse wurde noch nicht eingestellt.",
        "Zero position not yet adjusted");
    add(14, "RCS_RELAIS_NOT_CLOSED", "--", "Kontakte der RCS-Relais sind nicht geschlossen",
        "RCS relay is not closed");
    add(15, "CONV_ACTIVITY_TIMEOUT", "--", "Frequenzumformer zu lange Aktiv.",
        "Frequencytransformer is active too long");
    add(16, "QMV_ANALOG_CIRCUITRY_ERROR", "--", "Fehler in QMV-Schaltung", "Error in QMV circuit");
    add(17, "CONV_RESOLVER_SYSTEM_ERROR", "--", "Resolver-Fehler", "Resolver error");
    add(18, "DATABASE_FAILURE", "--", "Datenbank-Fehler. Bitte von Hand mit VOZ quittieren)",
        "Database error. Please confirm error on VOZ manually");
}

TErrorInfo& TErrorInfoR41::Shared() { return SharedCatalogue<TErrorInfoR41>(); }

// The sizes must agree: 39 blocks of 26 bytes make 1014 bytes, which is 507 samples of two bytes.
TCurveGeometry TvekR41::FixedGeometry() {
    TCurveGeometry g;
    g.Known = true;
    g.InMillimetres = false;
    g.Step = 1.0f;
    g.SampleCount = 507;
    g.BdcIndex = 0;
    g.BlockCount = 39;
    g.BlockBytes = 26;
    return g;
}

TvekR41::TvekR41() {
    ErrorInfo = &TErrorInfoR41::Shared();
    Geometry = FixedGeometry();
}

const ValueSlots& TvekR41::valueSlots() const {
    // Built once, on the first call, and then shared by all R41 objects. Values not set below keep
    // their entry from BaseValueSlots.
    static const ValueSlots kSlots = [] {
        ValueSlots s = BaseValueSlots();
        auto indexed = [&s](PressValue v, uint8_t i) { SlotOf(s, v) = {SlotKind::Indexed, i}; };
        using V = PressValue;
        indexed(V::MotorSpeed, 98);
        indexed(V::MotorStroke, 99);
        indexed(V::SplitCycleHeight, 101);
        indexed(V::TriggerDown, 102);
        indexed(V::TriggerUp, 103);
        // Absent replaces whatever entry the base table brought along.
        SlotOf(s, V::CurrentPosition) = {SlotKind::Absent, 0};
        // CrimpPosition: get and range not provided, set sends nothing.
        indexed(V::S1, 17);
        indexed(V::S2, 18);
        indexed(V::S3, 19);
        indexed(V::Blo, 21);
        indexed(V::DriftLimit, 23);
        indexed(V::StopLimit, 22);
        indexed(V::TeachLimit, 20);
        indexed(V::DriftCompensation, 49);
        indexed(V::QmvOn, 1);
        indexed(V::W1, 15);
        indexed(V::W2, 16);
        indexed(V::PeakForce, 4);
        indexed(V::RS1, 29);
        indexed(V::RS2, 30);
        indexed(V::RS3, 31);
        indexed(V::RSO, 6);
        indexed(V::RU1, 32);
        indexed(V::RU2, 33);
        indexed(V::RU3, 34);
        indexed(V::RUO, 5);  // a 32-bit value, see getValue
        indexed(V::Zone1Length, 24);
        indexed(V::Zone2Length, 25);
        indexed(V::Zone3Length, 26);
        indexed(V::ZoneEnd, 28);
        SlotOf(s, V::ChopperMode) = {SlotKind::Absent, 0};
        // These numbers don't follow the order of the names (ChopperCount is 160, ChopperDirection
        // 169), so the counting loop used for R51 would assign them wrongly.
        indexed(V::ChopperDirection, 169);
        indexed(V::ChopperTime, 170);
        indexed(V::ChopperDelay, 172);
        indexed(V::ChopperCount, 160);
        indexed(V::AirfeederMode, 161);
        indexed(V::AirfeederDirection, 162);
        indexed(V::AirfeederTime, 164);
        indexed(V::AirfeederDelay, 165);
        indexed(V::AirfeederStartpos, 163);
        indexed(V::RewinderMode, 166);
        indexed(V::RewinderRpm, 167);
        indexed(V::RewinderTime, 168);
        indexed(V::RewinderWarnings, 171);
        return s;
    }();
    return kSlots;
}

bool TvekR41::isPressType() { return identityContains({"R41"}); }

int TvekR41::getQualityState() {
    // The cast keeps the low 16 bits of the reply; QualityStateOf decides on those alone.
    return QualityStateOf(static_cast<uint16_t>(sendQuery(VEK_CMD_GET_QUALITY)));
}

void TvekR41::newReference(int32_t n) { setParWord(2, n); }

void TvekR41::getCurveGeometry(TCurveGeometry& geometry) { geometry = FixedGeometry(); }

void TvekR41::setValue(PressValue value, int32_t v) {
    // Returns without an error, so the caller can't tell that nothing was sent.
    if (value == PressValue::CrimpPosition) return;
    TvekFunctionsPress::setValue(value, v);
}

int16_t TvekR41::getValue(PressValue value) {
    // RUO: the press sends four bytes; RUO is their upper half.
    if (value == PressValue::RUO) return static_cast<int16_t>(getParLongWord(5) >> 16);
    return TvekFunctionsPress::getValue(value);
}

// The measured curve uses 11 and 12, the reference curve 7 and 8; R51 has other pairs for both.
void TvekR41::getForceCurve(TForceCurve& curve) { readForceCurve(11, 12, curve); }

void TvekR41::getReferenceCurve(TForceCurve& curve) { readForceCurve(7, 8, curve); }

}  // namespace vek

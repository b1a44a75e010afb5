// What the curve evaluation needs to know of the device whose curves it
// evaluates. The device object of a station slot implements it; the
// evaluation sits below device control and reaches it only through here.
#pragma once

namespace zem {

class CDataObject;

// The features a device answers through HasFeature: what the evaluation,
// the command states, the status bar and the partner's task machine ask.
enum EvaluatedFeature : int {
    kFeatureAlways = 0,
    kFeatureInformation = 1,
    kFeatureFirmwareUpdate = 2,
    kFeatureCalibration = 3,
    kFeatureForceCalibration = 4,
    kFeatureSwitchOff = 5,
    kFeatureForceSeries = 6,  // every device
    kFeatureHeightSeries = 7,
    kFeatureRelayCount = 8,        // counts the press relay's cycles
    kFeatureTorvaPartner = 9,      // a TORVA: the partner's lag check spares it while a port search runs
    kFeaturePartnerLagCheck = 10,  // the partner's task machine compares its curve count with it
    kFeatureRelayStep = 11,
    kFeatureTemperatureSeries = 12,
    kFeatureAccuGauge = 13,
    kFeatureMotorControl = 14,
    kFeatureIdentifiedZem7200 = 15,
};

// The field names of a device slot that the evaluation reads and writes.
struct EvaluatedFieldNames {
    // CURVES
    const char* counts;       // the curve counts (bool)
    const char* peakForce;    // peak force
    const char* samples;      // curve samples (blob)
    const char* temperature;  // temperature
    // SESSIONS
    const char* samplesPerCurve;
    const char* forceUnit;
    // PROJECTS
    const char* forceTolerance;  // in percent
    // SESSIONS, written
    const char* forceMean;
    const char* forceTarget;
    const char* forceMaximum;
    const char* forceMinimum;
    const char* forceDeviation;
    const char* forceCmk;
    const char* forceCm;
    const char* upperFactor;
    const char* lowerFactor;
};

// Names of device slot 1 (the device types 1, 7, 8, 9, 14) and of slot 2 (all others).
const EvaluatedFieldNames& DeviceOneFieldNames();
const EvaluatedFieldNames& DeviceTwoFieldNames();

class IEvaluatedDevice {
public:
    virtual ~IEvaluatedDevice() = default;
    // DEVICES "DeviceType".
    virtual int GetDeviceKind() const = 0;
    // The kind reports an area share in percent, evaluated relative to its first curve.
    virtual bool IsAreaUnitKind() const = 0;
    virtual bool HasFeature(int feature) const = 0;
    // The device of the other station slot; null when there is none.
    virtual const IEvaluatedDevice* GetPartner() const = 0;
    virtual const EvaluatedFieldNames& GetFieldNames() const = 0;
    // Scale of the stored peak force: 1e-6 for the slot 1 kinds, 1e-6 x
    // "ForceFactor" for the LSA kinds, 1 for the other kinds.
    virtual double GetUnitFactor() const = 0;
    // Decimal counts of a shown force value (2, or 3 for the ZEM7200 kinds) and of a height (3).
    virtual int GetForceDecimals() const = 0;
    virtual int GetWayDecimals() const = 0;
    // The DEVICES row; null when there is none.
    virtual CDataObject* GetDeviceRow() const = 0;
    // The session context's temperature compensation setting ("TempCompensation").
    virtual bool GetTempCompensation() const = 0;
};

}  // namespace zem

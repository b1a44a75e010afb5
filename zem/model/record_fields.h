// The names of the CURVES and SESSIONS tables and columns, for the code that
// reads and writes those rows by name; the tables' record types
// (record_types.cpp) are defined with them. A child list has its table's
// name (a session's curves are its curve_fields::kTable list).
// CreateDate, Temperature and TemperatureTORVA are columns of both tables.
#pragma once

namespace zem {

namespace curve_fields {

// One string serves as the table name CCurvesTable hands to its base and as the name of the child
// list CSessionsTable adds, so a change here moves both together. Code that spells "CURVES" itself
// would not follow.
inline constexpr char kTable[] = "CURVES";
inline constexpr char kCreateDate[] = "CreateDate";
// CCurvesTable stores MaxForce and MaxWay as 32-bit integers but MaxTORVAForce as a double, so
// reading the latter through rowfield::Int goes through a conversion.
inline constexpr char kMaxForce[] = "MaxForce";
inline constexpr char kMaxWay[] = "MaxWay";
inline constexpr char kMaxTORVAForce[] = "MaxTORVAForce";
// Temperature is an integer column and TemperatureTORVA a double, here and in SESSIONS alike. The
// Temperature column of CALIBRATIONS is a double and is named by a literal in its own constructor.
inline constexpr char kTemperature[] = "Temperature";
inline constexpr char kTemperatureTORVA[] = "TemperatureTORVA";
inline constexpr char kAbsoluteWay[] = "AbsoluteWay";
// The column names of the two flags start with "b", which the constants leave out. A lookup needs
// the column's spelling: rowfield answers "missing" for a name it does not find and raises no
// error.
inline constexpr char kZEMCurveFlag[] = "bZEMCurve";
inline constexpr char kTORVACurveFlag[] = "bTORVACurve";
// The three value columns are binary fields, unlike the scalar columns above.
inline constexpr char kForceValues[] = "ForceValues";
inline constexpr char kWayValues[] = "WayValues";
inline constexpr char kTORVAValues[] = "TORVAValues";

}  // namespace curve_fields

namespace session_fields {

// Besides naming the table and the child list of a project, this is the parent table that
// CCurvesTable and CNotesTable pass to ParentLink, so their links depend on it.
inline constexpr char kTable[] = "SESSIONS";
inline constexpr char kCreateDate[] = "CreateDate";
inline constexpr char kDescription[] = "Description";
inline constexpr char kAuthor[] = "Author";
inline constexpr char kSerialNumber[] = "SerialNumber";
inline constexpr char kGain[] = "Gain";
inline constexpr char kGainTORVA[] = "GainTORVA";
inline constexpr char kSampleRate[] = "SampleRate";
inline constexpr char kSampleRateTORVA[] = "SampleRateTORVA";
inline constexpr char kUnitForce[] = "UnitForce";
inline constexpr char kUnitTORVA[] = "UnitTORVA";
inline constexpr char kUnitWay[] = "UnitWay";
// UnitTemp is an integer column, while the other Unit columns of this table are doubles.
inline constexpr char kUnitTemp[] = "UnitTemp";
inline constexpr char kUnitTempTORVA[] = "UnitTempTORVA";
inline constexpr char kNumCurveValues[] = "NumCurveValues";
inline constexpr char kNumCurveValuesTORVA[] = "NumCurveValuesTORVA";
inline constexpr char kRemainingCurves[] = "RemainingCurves";
inline constexpr char kDeviceVersion[] = "DeviceVersion";
inline constexpr char kDeviceVersionDevice2[] = "DeviceVersionDevice2";
inline constexpr char kCMKForce[] = "CMKForce";
inline constexpr char kForceAverageMax[] = "ForceAverageMax";
inline constexpr char kForceStartValue[] = "ForceStartValue";
inline constexpr char kForceStandardTolerance[] = "ForceStandardTolerance";
inline constexpr char kCMKWay[] = "CMKWay";
inline constexpr char kWayAverageMax[] = "WayAverageMax";
inline constexpr char kWayStartValue[] = "WayStartValue";
inline constexpr char kForceWayStandardTolerance[] = "ForceWayStandardTolerance";
inline constexpr char kCMKForceTORVA[] = "CMKForceTORVA";
inline constexpr char kForceTORVAAverageMax[] = "ForceTORVAAverageMax";
inline constexpr char kForceTORVAStartValue[] = "ForceTORVAStartValue";
inline constexpr char kForceTORVAStandardTolerance[] = "ForceTORVAStandardTolerance";
inline constexpr char kTemperature[] = "Temperature";
inline constexpr char kTemperatureTORVA[] = "TemperatureTORVA";
inline constexpr char kOffsetWay[] = "OffsetWay";
// The column has an underscore that the constant's name does not show; the angle columns and
// MaxDigiPeakForce_Device2 below have them too, but DeviceVersionDevice2 has none.
inline constexpr char kWayRange[] = "Way_Range";
inline constexpr char kForceMaximum[] = "ForceMaximum";
inline constexpr char kForceMinimum[] = "ForceMinimum";
inline constexpr char kWayMaximum[] = "WayMaximum";
inline constexpr char kWayMinimum[] = "WayMinimum";
inline constexpr char kTORVAMaximum[] = "TORVAMaximum";
inline constexpr char kTORVAMinimum[] = "TORVAMinimum";
inline constexpr char kCMForce[] = "CMForce";
inline constexpr char kCMWay[] = "CMWay";
inline constexpr char kDevice1OSG[] = "Device1OSG";
inline constexpr char kDevice1USG[] = "Device1USG";
inline constexpr char kDevice2OSG[] = "Device2OSG";
inline constexpr char kDevice2USG[] = "Device2USG";
inline constexpr char kForceKorrelation[] = "ForceKorrelation";
inline constexpr char kAngleStartDevice2[] = "Angle_Start_Device2";
inline constexpr char kAngleEndDevice2[] = "Angle_End_Device2";
inline constexpr char kHardwareDevice1[] = "HardwareDevice1";
inline constexpr char kHardwareDevice2[] = "HardwareDevice2";
inline constexpr char kMaxDigiPeakForce[] = "MaxDigiPeakForce";
inline constexpr char kMaxDigiPeakWay[] = "MaxDigiPeakWay";
inline constexpr char kMaxDigiPeakForceDevice2[] = "MaxDigiPeakForce_Device2";
inline constexpr char kExternalCFMInfo[] = "ExternalCFMInfo";
inline constexpr char kCMTORVAForce[] = "CMTORVAForce";
// This names a child list, not a column. CNotesTable passes the literal "NOTES" as its table name,
// so the two strings must stay equal for the list to carry its table's name.
inline constexpr char kNotesList[] = "NOTES";

}  // namespace session_fields

}  // namespace zem

// Curve evaluation and capability statistics of one device and one session:
// the counted curves of the session become a force, a crimp-height and a
// temperature series with target, limits, standard deviation, Cm and Cmk,
// which are written into the session row; optional trends follow the running
// statistics curve by curve for the run charts.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "zem/stats/evaluated_device.h"
#include "zem/stats/statistic_series.h"

namespace zem {

class CDataObject;
class CDataRecord;
class DBChildren;
struct _datainfo;

// The first count samples of a curve row's sample blob as unsigned 32-bit
// values (little-endian); samples the blob does not hold are 0.
std::vector<double> ReadCurveSamples(CDataObject* row, const char* field, int count);

// Language text ids of the Cm and the Cmk word of a capability caption
// style; 0 for a style without words.
int CmWord(int style);
int CmkWord(int style);

class CCalculations {
public:
    explicit CCalculations(const IEvaluatedDevice* hardware);
    virtual ~CCalculations();
    CCalculations(const CCalculations&) = delete;
    CCalculations& operator=(const CCalculations&) = delete;

    // Binds the session (when one is given) and evaluates all its curves from
    // scratch; writes nothing. Null evaluates the bound session, if any.
    void CalculateSession(CDataObject* session);
    // Brings the statistics up to date with the bound session: one added
    // curve incrementally, any other change (or recalc, force) by a full
    // evaluation; then, unless noStore, writes them into the session row.
    void Update(bool recalc, bool noStore, bool force);
    // Every session of the project evaluated, written and saved in order;
    // stays bound to the last one.
    void RecalculateProject(CDataObject* project);

    // Values of one curve row; 0 for a null row or a failed read.
    double GetForce(CDataObject* row);
    double GetHeight(CDataObject* row);
    double GetTemperature(CDataObject* row);
    double GetForceArea(CDataObject* row);
    // Takes the row's curve as the reference of the area deviations.
    void TeachForceArea(CDataObject* row);

    // ---- trends ----
    void CreateTrends(bool force);
    void UpdateTrends();
    int ExtendTrend(CStatisticTrend* trend, const CStatisticSeries* series, bool meanOnly);
    void DeleteTrends();

    // ---- quantities (StatisticQuantity 0 to 11) ----
    bool GetRange(int quantity, double range[2]) const;
    // "%s-%s:" of the quantity's two caption words; the formatter's result.
    int GetQuantityCaption(int quantity, char* buffer, size_t size) const;
    // Empty above 11.
    std::string GetUnitCaption(int quantity, bool secondDevice) const;
    double GetUnitFactor(int quantity) const;
    int GetScaleGroup(int quantity) const;
    CStatisticTrend* GetTrend(int quantity) const;
    // The point field the quantity shows; null above 11.
    static double TrendPoint::*GetPointOffset(int quantity);
    double GetTrendValue(int quantity, int i) const;

    // ---- what the charts and the session context read ----
    const IEvaluatedDevice* GetHardware() const { return hardware_; }
    CDataObject* GetSession() const { return session_; }
    CStatisticSeries* GetForceSeries() const { return force_.get(); }
    CStatisticSeries* GetHeightSeries() const { return height_.get(); }
    CStatisticSeries* GetTemperatureSeries() const { return temperature_.get(); }
    CStatisticTrend* GetForceTrend() const { return forceTrend_.get(); }
    CStatisticTrend* GetHeightTrend() const { return heightTrend_.get(); }
    CStatisticTrend* GetTemperatureTrend() const { return temperatureTrend_.get(); }
    int GetValueCount() const { return valueCount_; }
    int GetEvaluatedCurveCount() const { return evaluatedCurveCount_; }
    bool TrendsEnabled() const { return trendsEnabled_; }
    bool CalcAreas() const { return calcAreas_; }
    double AreaFactor() const { return areaFactor_; }
    int SampleCount() const { return sampleCount_; }
    int AreaWindow() const { return areaWindow_; }
    double AreaStartThreshold() const { return areaStartThreshold_; }
    double AreaEndThreshold() const { return areaEndThreshold_; }

private:
    // Full evaluation of the bound session; false when it stopped on a failure.
    bool Evaluate();
    // Settings of the session and project, and the series the device has.
    void SetUpSeries();
    // The numbers of a curve row the evaluation reads.
    struct CurveNumbers {
        bool counts = false;
        double peakForce = 0.0, temperature = 0.0, maxWay = 0.0, absoluteWay = 0.0;
    };
    CurveNumbers NumbersOf(const CDataRecord* record) const;
    double ForceOf(const CurveNumbers& curve) const;
    double HeightOf(const CurveNumbers& curve) const;
    double TemperatureOf(const CurveNumbers& curve) const;
    // Adds curve row i (which counts) to every series.
    void AddCurve(int i, CDataObject* row);
    // The same with the curve's force (before the relative scaling), height and temperature.
    void AddValues(int i, double force, double height, double temperature);
    // The counted curves of the list from its rows in memory and, for rows not
    // made, from one query of the columns read; false when the query cannot be
    // run, so the rows are to be read.
    bool EvaluateStored(DBChildren* curves);
    // One curve appended since the last evaluation.
    bool AddLatest(DBChildren* curves, int m);
    void SetForceLimits();
    void SetHeightLimits();
    // The statistics into the session row; false when a field cannot be written.
    bool Store();
    CDataObject* Project() const;
    DBChildren* CurveList(bool readRows) const;
    bool Counts(CDataObject* row) const;

    int valueCount_ = 0;
    std::unique_ptr<CStatisticTrend> forceTrend_, heightTrend_, temperatureTrend_;
    bool trendsEnabled_ = false;
    bool calcAreas_ = false;
    double areaFactor_ = 0.0;
    int sampleCount_ = 0;
    int areaWindow_ = 0;
    double areaStartThreshold_ = 0.0;
    double areaEndThreshold_ = 0.0;
    CDataObject* session_ = nullptr;
    std::unique_ptr<CStatisticSeries> force_, height_, temperature_;
    const IEvaluatedDevice* hardware_;
    int evaluatedCurveCount_ = 0;
    double unitTemp_ = 0.0;  // session "UnitTemp"

    // Positions of the curve fields read, found once for the layout the rows share.
    struct CurveFields {
        const _datainfo* probe = nullptr;  // descriptor of the first field found, for the layout check
        int probeIndex = 0;
        int counts = 0, peakForce = 0, temperature = 0, maxWay = 0, absoluteWay = 0;
    };
    const CurveFields& FieldsOf(const CDataRecord* record) const;
    mutable CurveFields fields_;
};

}  // namespace zem

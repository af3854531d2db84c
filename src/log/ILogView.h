#pragma once
// What the log model tells its chart: the axis ranges of the view and the points of every curve.
// The chart view implements it; the model keeps the view rows, decimation and view stack.
#include <QString>
#include <cstdint>
#include <vector>

// One view of the log chart, kept on the log's view stack.
struct TZoomBufer {
    int32_t First = 0;   // first log row of the view
    int32_t Last = 0;    // last log row of the view
    double LeftMin = 0;  // value-axis range of the view
    double LeftMax = 0;
};

// The points of one chart series; x values are times in milliseconds from the log's start
// (Log::RowToTime), ascending.
struct LogCurve {
    QString Title;
    std::vector<double> X;
    std::vector<double> Y;
};

// The chart's series: 13 data curves and four horizontal lines; one toggle button per data
// curve and a fourteenth for the point markers of "MAF".
constexpr int kLogSeriesCount = 17;
constexpr int kLogDataSeries = 13;
constexpr int kLogSeriesButtons = 14;
constexpr int kMafMarkersButton = 13;

class ILogView {
public:
    virtual ~ILogView() = default;
    // The time axis (milliseconds) and the value axis take these ranges.
    virtual void SetAxisRanges(double timeMin, double timeMax, double valueMin,
                               double valueMax) = 0;
    // Every series, matched by title, shows exactly the given points in this order.
    virtual void AssignCurves(const std::vector<LogCurve>& curves) = 0;
    // The titles of the value axis and the time axis.
    virtual void ShowAxisTitles(const QString& /*valueTitle*/, const QString& /*timeTitle*/) {}
    // Series `series` (chart order) is shown or hidden.
    virtual void ShowSeries(int /*series*/, bool /*shown*/) {}
    // The point markers of the "MAF" curve are shown or hidden.
    virtual void ShowMafMarkers(bool /*shown*/) {}
};

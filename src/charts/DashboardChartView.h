#pragma once
// The dashboard chart of the working table: the table with the live operating point, the
// correction window lines, the airflow limit lines and a cross-hair cursor with boxed value
// labels, coloured by the autocorrection state. The mouse picks points, toggles learned points
// by a double click, drags learned points and zooms.
#include <QWidget>
#include <array>

#include "charts/CodeChartView.h"
#include "charts/TableAreaHost.h"
#include "tables/ITableView.h"
#include "tables/Table_iat_ect_corr.h"

class DashboardChartArea : public CodeChartView {
    Q_OBJECT
public:
    // The series in chart order.
    enum SeriesIndex {
        kTab1,
        kIatCorr,
        kEctCorr,
        kLearned,
        kMafBeg,
        kMafEnd,
        kConvOut,
        kLiveIat,
        kLiveEct,
        kMaxMaf,
        kMaxMafAnyway,
        kXCursor,
        kYCursor,
        kSeriesCount
    };

    explicit DashboardChartArea(QWidget* parent = nullptr);

    void Bind(Table* table);
    // Refills the thirteen series and the background colour from the table.
    void Redraw();
    QLineSeries* Series(int index) const { return series_[index]; }
    // The boxes of the cursor's value labels: the X label under the plot, the Y label at the
    // left axis, each 2 pixels around its text.
    QRect CursorLabelBox(bool yLabel) const;

protected:
    void ChartPress(QMouseEvent* event) override;
    void ChartMove(QMouseEvent* event) override;
    void ChartRelease(QMouseEvent* event) override;
    void ChartDoubleClick(QMouseEvent* event) override;
    void ChartUndoZoom() override;
    void drawForeground(QPainter* painter, const QRectF& rect) override;

private:
    QRect LabelTextRect(bool yLabel) const;

    Table* table_ = nullptr;
    std::array<QLineSeries*, kSeriesCount> series_{};
};

class DashboardChartView : public QWidget,
                           public TableAreaHost<DashboardChartArea>,
                           public IDashboardView {
    Q_OBJECT
public:
    explicit DashboardChartView(QWidget* parent = nullptr);
    ~DashboardChartView() override;

    // Attaches the dashboard to the working table (after its table chart is set up): both
    // window lines, the correction and the live point start at 0.
    void Bind(Table* table);

    void RedrawDashboard() override;
    void Unbind() override;
};

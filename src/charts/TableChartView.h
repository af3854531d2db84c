#pragma once
// The table chart of a Table: its curves, the series selector buttons, mouse editing, the point
// hints and the zoom; and the view that binds it and the parameter edit boxes to the table.
// One class serves the working table and the compare page.
#include <QLineEdit>
#include <QPointer>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <vector>

#include "charts/CodeChartView.h"
#include "charts/TableAreaHost.h"
#include "tables/ITableView.h"
#include "tables/Table_iat_ect_corr.h"

class QButtonGroup;

class TableChartArea : public CodeChartView {
    Q_OBJECT
public:
    explicit TableChartArea(QWidget* parent = nullptr);

    void Bind(Table* table);
    // Learned values shown or not; the "Tab1" button goes down, the axes to their full ranges.
    void SetUpChart(bool trainedShown);
    // Adds the second table's three series and their buttons (once).
    void SetUpSecondTable();
    // Refills every series from the table.
    void Redraw();
    // Shows (hide false) or hides the selector buttons; the "Trained" button of a chart without
    // learned values stays hidden.
    void ShowSeriesButtons(bool hide);
    // Shows a hint at once, 50 pixels left of and above the mouse cursor.
    void ShowHint(const QString& text);
    using ZoomChartView::ShowHint;

    QLineSeries* Series(SeriesRole role) const;
    QToolButton* SeriesButton(SeriesRole role) const;
    const std::vector<QToolButton*>& SeriesButtons() const { return buttons_; }
    // The hint text and whether the hint is on.
    QString Hint() const { return HintText(); }
    bool HintOn() const { return !HintText().isEmpty(); }

protected:
    void ChartPress(QMouseEvent* event) override;
    void ChartMove(QMouseEvent* event) override;
    void ChartRelease(QMouseEvent* event) override;
    void ChartDoubleClick(QMouseEvent* event) override;
    void ChartUndoZoom() override;
    QString HintAt(QPointF at) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct RoleSeries {
        SeriesRole Role;
        QLineSeries* Series;
    };
    void AddRole(SeriesRole role, const QString& title, uint32_t colour, int width, bool markers,
                 bool button);
    void PlaceButtons();
    void FollowButtonColumn(QPoint at);

    Table* table_ = nullptr;
    std::vector<RoleSeries> series_;
    std::vector<QToolButton*> buttons_;
    QButtonGroup* group_ = nullptr;
    bool trainedShown_ = true;
};

class TableChartView : public QWidget, public TableAreaHost<TableChartArea>, public ITableView {
    Q_OBJECT
public:
    explicit TableChartView(QWidget* parent = nullptr);
    ~TableChartView() override;

    // Remembers the table; the window then calls table->InitChart(this, trainedShown).
    void Bind(Table* table);
    // The parameter edit boxes of a block (1: Tab1, 2: Tab2), in entry order 256..263.
    void SetParamEdits(std::array<QLineEdit*, 8> edits, int block = 1);
    // The "+/-" zoom mode: zoom on the right button and pan on the left one, or back.
    void SetZoomOnRightButton(bool right);
    bool ZoomOnRightButton() const;

    void Redraw() override;
    void RedrawDashboard() override {}
    void ShowParams(int block, const ParamTexts& texts) override;
    ParamTexts ReadParams(int block) const override;
    void SetUpChart(bool trainedShown) override;
    void SetUpSecondTable() override;
    void ShowHint(const QString& text) override;
    void Unbind() override;

private:
    std::array<std::array<QPointer<QLineEdit>, 8>, 2> edits_;
    std::array<ParamTexts, 2> shown_;  // what each block last showed, for boxes not bound
};

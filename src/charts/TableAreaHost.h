#pragma once
// What the table chart view and the dashboard chart view share: the chart area that fills the
// view, the table it is bound to and the value axis's title.
#include <QString>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWidget>

class Table;

template <class Area>
class TableAreaHost {
public:
    Table* BoundTable() const { return table_; }
    // The chart; the window places its own buttons and labels on it.
    Area* ChartArea() const { return area_; }
    void SetLeftAxisTitle(const QString& title) { area_->AxisY()->setTitleText(title); }
    QString LeftAxisTitle() const { return area_->AxisY()->titleText(); }

protected:
    // Creates the chart area as the view's only child, filling it.
    void PlaceArea(QWidget* view) {
        auto* layout = new QVBoxLayout(view);
        layout->setContentsMargins(0, 0, 0, 0);
        area_ = new Area(view);
        layout->addWidget(area_);
    }

    Area* area_ = nullptr;
    Table* table_ = nullptr;
};

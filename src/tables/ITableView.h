#pragma once
// What a table's charts and parameter edit boxes offer the table model. The chart views implement
// it; the model calls it after every change it makes.
#include <QString>
#include <array>

// The texts of a block's eight parameter edit boxes, in entry order: MafTime, Treshold,
// EnrichmentFactor, EnleanmentFactor, SmoothMaf, SmoothTps, SmoothRpm, TpsThreshold.
using ParamTexts = std::array<QString, 8>;

class ITableView {
public:
    virtual ~ITableView() = default;
    // Refills the table chart from the table.
    virtual void Redraw() = 0;
    // Refills the dashboard chart, its live point, window lines, cursor and background colour;
    // called only while a dashboard is attached.
    virtual void RedrawDashboard() = 0;
    // Writes the texts into the edit boxes of block 1 (Tab1) or 2 (Tab2).
    virtual void ShowParams(int block, const ParamTexts& texts) = 0;
    // Reads the texts of the edit boxes of block 1 (Tab1) or 2 (Tab2) as the user left them.
    virtual ParamTexts ReadParams(int block) const = 0;
    // The table binds: learned values shown or not; the first series becomes the active one.
    virtual void SetUpChart(bool trainedShown) { (void)trainedShown; }
    // The table shows its second block too (the compare chart).
    virtual void SetUpSecondTable() {}
    // Shows the hint of a point just set, at once, next to the mouse cursor.
    virtual void ShowHint(const QString& text) { (void)text; }
    // The table is going away; the view must not reach it any more.
    virtual void Unbind() {}
};

// The dashboard chart of the working table.
class IDashboardView {
public:
    virtual ~IDashboardView() = default;
    // Refills the dashboard chart from the table and its live values.
    virtual void RedrawDashboard() = 0;
    // The table is going away; the view must not reach it any more.
    virtual void Unbind() {}
};

#pragma once
// What a table's charts and the model's hit test share: the plot frame as zoomed, the result of a
// hit test, the series roles and the hint texts. Defined in TableCharts.cpp.
#include <QString>
#include <cstdint>
#include <vector>

// The result of a chart hit test.
struct TableHit {
    int32_t Code = 0;
    int32_t CursorValue = 0;
    int32_t PointCode = 0;
    int32_t PointValue = 0;
    int32_t Dx = 10000;
    int32_t Dy = 10000;
    int32_t LearnedCode = -1;
};

// A chart's plot as currently zoomed: the axis ranges and the pixel positions of their ends.
struct ChartFrame {
    double BottomMin = 0, BottomMax = 300;  // bottom axis range
    double LeftMin = -30, LeftMax = 300;    // left axis range
    double Left = 0, Right = 0;             // pixel columns of BottomMin and BottomMax
    double Top = 0, Bottom = 0;             // pixel rows of LeftMax and LeftMin

    bool Empty() const { return Left == Right || Top == Bottom; }
    bool Inside(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
    // The bottom-axis value at pixel column x, held in single precision, limited to 0..255.
    float CodeValue(int x) const;
    // The left-axis value at pixel row y, rounded half to even.
    int Value(int y) const;
    double PixelX(double value) const;
    double PixelY(double value) const;
};

// The series of a table chart by role; the active one is what the mouse edits.
enum class SeriesRole {
    Tab1,
    IatCorr,
    EctCorr,
    Trained,
    MaxMaf,
    MaxMafAnyway,
    Tab2,
    IatCorr2,
    EctCorr2
};

// The hint of a chart point: "MAF=", "IAT=" or "ECT=" by role, x, the role's infix, y.
QString HintText(SeriesRole role, int x, int y);
// The truncated X of the series point nearest to d along X: the lower point below the midpoint
// between two points, the upper one from it on; 255 when d lies beyond the last point.
int NearestPointCode(const std::vector<double>& xs, float d);

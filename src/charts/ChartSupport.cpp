/*
 * Turns plain numbers and arrays into what the charts take: point lists for a series, opaque
 * colours from integers, and one set of held modifier keys.
 */
#include "charts/ChartSupport.h"

#include <QList>
#include <QMouseEvent>
#include <QPointF>
#include <algorithm>
#include <exception>

#include "common/Messages.h"
#include "common/Modifiers.h"

void AssignSeriesValues(QXYSeries* series, const std::vector<double>& x,
                        const std::vector<double>& y) {
    // A null series is ignored; two empty arrays clear the series.
    if (!series) return;
    const size_t n = std::min(x.size(), y.size());
    QList<QPointF> points;
    points.reserve(static_cast<qsizetype>(n));
    for (size_t i = 0; i < n; ++i) points.append(QPointF(x[i], y[i]));
    // A series that already shows these points is left alone: no new geometry, no repaint.
    if (points == series->points()) return;
    series->replace(points);
}

QColor ColorFromBgr(uint32_t bgr) {
    // The lowest byte is red: 0x0080FF gives red 255, green 128, blue 0. Bits above the third byte
    // are dropped.
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

ModifierKeys HeldModifiers(const QMouseEvent* event) {
    return ModifierKeysOf(event->modifiers()) | ModifierState::Instance().StickyKeys();
}

QColor AutocorrDecisionColor(AutocorrDecision decision) {
    return ColorFromBgr(static_cast<uint32_t>(AutocorrColour(decision)));
}

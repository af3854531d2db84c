#pragma once
// Small helpers shared by the program's charts: the fast series fill and colours given as
// 0x00BBGGRR numbers.
#include <QColor>
#include <QXYSeries>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/Messages.h"
#include "common/ModifierKeys.h"

class QMouseEvent;
#include "link/Vorkabroadcaster.h"

// Hands a series whole arrays of x and y values at once (one replace, one repaint) when they
// differ from what it shows; the series then shows exactly these points in this order. Arrays
// of unequal length give the shorter one.
void AssignSeriesValues(QXYSeries* series, const std::vector<double>& x,
                        const std::vector<double>& y);

// What a mouse event finds held: its own Shift, Ctrl and Alt with the on-screen ones.
ModifierKeys HeldModifiers(const QMouseEvent* event);

// A colour given as 0x00BBGGRR (red in the low byte).
QColor ColorFromBgr(uint32_t bgr);
// The colour that shows an autocorrection state.
QColor AutocorrDecisionColor(AutocorrDecision decision);

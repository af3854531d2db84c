// Straight lines between anchor points and between learned points of a table.
#include <vector>

#include "common/Numbers.h"
#include "tables/TableRanges.h"
#include "tables/Table_iat_ect_corr.h"

namespace {

using Anchors = std::vector<int>;

// The slope of a line, held as a double.
double Slope(int loValue, int hiValue, int lo, int hi) {
    return static_cast<double>(hiValue - loValue) / (hi - lo);
}

// The value k steps from a line's anchor value, evaluated in extended precision and rounded
// half to even. This is the one place where a line value is computed.
int64_t LineValue(int anchorValue, int k, double slope) {
    return RoundHalfEven(static_cast<long double>(anchorValue) +
                         static_cast<long double>(k) * static_cast<long double>(slope));
}

int Limited(int64_t v, bool limit) {
    return limit ? ClampCode(v) : static_cast<int>(v);
}

template <typename Pred>
Anchors CollectAnchors(int first, int last, Pred isAnchor) {
    Anchors anchors;
    for (int i = first; i <= last; ++i)
        if (isAnchor(i)) anchors.push_back(i);
    return anchors;
}

// Fills each pair of anchors from the highest pair down: lo up to, not including, hi.
void FillPairs(std::vector<int>& v, const Anchors& a, bool limit) {
    for (int p = static_cast<int>(a.size()) - 2; p >= 0; --p) {
        const int lo = a[p], hi = a[p + 1];
        const int base = v[lo];
        const double slope = Slope(base, v[hi], lo, hi);
        for (int i = lo; i < hi; ++i) v[i] = Limited(LineValue(base, i - lo, slope), limit);
    }
}

void FillMarkedCells(std::vector<int>& v, const std::vector<int>& marks, int first) {
    FillPairs(v, CollectAnchors(first, first + kCells - 1, [&](int i) { return marks[i] > 0; }),
              false);
}

}  // namespace

void Table::InterpolateMarked(int extrapolate, int clickedIndex, int toyota) {
    const int begin = ClampCode(LearnedBegin);
    InterpolateMainPart(CollectAnchors(begin, kMaxCode, [&](int i) { return Tab1Marks[i] > 0; }),
                        extrapolate, clickedIndex, toyota);
    InterpolateCommonTail();
}

void Table::InterpolateLearned(int extrapolate, int clickedIndex, int toyota) {
    const int begin = ClampCode(LearnedBegin);
    InterpolateMainPart(
        CollectAnchors(begin, kMaxCode, [&](int i) { return Trained[i] == Tab1[i]; }), extrapolate,
        clickedIndex, toyota);
    InterpolateCommonTail();
}

void Table::InterpolateMainPart(const std::vector<int>& a, int extrapolate, int clickedIndex,
                                int toyota) {
    const int begin = ClampCode(LearnedBegin);
    const int n = static_cast<int>(a.size());
    if (n >= 2) {
        FillPairs(Tab1, a, true);
        if (!extrapolate) return;
        const int last = a[n - 1], prev = a[n - 2];
        if (last != kMaxCode && clickedIndex >= last) {
            const double slope = Slope(Tab1[prev], Tab1[last], prev, last);
            const int base = Tab1[prev];
            for (int i = last + 1; i <= kMaxCode; ++i)
                Tab1[i] = ClampCode(LineValue(base, i - prev, slope));
        }
        const int first = a[0];
        if (clickedIndex != begin && first >= clickedIndex) {
            const double slope = Slope(Tab1[first], Tab1[a[1]], first, a[1]);
            const int base = Tab1[first];
            for (int k = 1; first - k >= begin; ++k)
                Tab1[first - k] = ClampCode(LineValue(base, -k, slope));
        }
        return;
    }
    // One anchor: a line through it and (0, 0), or (0, 255) for a falling characteristic.
    // An anchor at 0 gives no line; the rest of the interpolation still runs.
    if (n == 1 && extrapolate && a[0] != 0) {
        const int anchor = a[0];
        const int base = Tab1[anchor];
        const double slope = toyota ? Slope(kMaxCode, base, 0, anchor) : Slope(0, base, 0, anchor);
        for (int i = begin; i <= kMaxCode; ++i)
            Tab1[i] = ClampCode(LineValue(base, i - anchor, slope));
    }
}

void Table::InterpolateCommonTail() {
    for (int i = 0; i < kCodes; ++i)
        if (Trained[i] > 0) Trained[i] = Tab1[i];

    FillMarkedCells(Tab1, Tab1Marks, kIatAt);
    FillMarkedCells(Tab1, Tab1Marks, kEctAt);

    // Marked stretches of learned values: learned at both ends makes the stretch learned,
    // unlearned at both ends unlearns it; the ends are read afresh at every step.
    const Anchors marks = CollectAnchors(ClampCode(LearnedBegin), kMaxCode,
                                         [&](int i) { return TrainedMarks[i] > 0; });
    for (int p = static_cast<int>(marks.size()) - 2; p >= 0; --p) {
        const int lo = marks[p], hi = marks[p + 1];
        for (int i = lo; i < hi; ++i) {
            if (Trained[lo] > 0 && Trained[hi] > 0) Trained[i] = Tab1[i];
            if (Trained[lo] == 0 && Trained[hi] == 0) Trained[i] = 0;
        }
    }

    FillPairs(Tab2, CollectAnchors(0, kMaxCode, [&](int i) { return Tab2Marks[i] > 0; }), false);
    FillMarkedCells(Tab2, Tab2Marks, kIatAt);
    FillMarkedCells(Tab2, Tab2Marks, kEctAt);
}

#pragma once
// Progress display without widgets, for the exchanges under test: the bar and the window record
// what the exchange sets.
#include "common/Progress.h"

// A bar without widgets; the position is kept within the range as a progress bar keeps it.
class ProgressBarModel : public IProgressBar {
public:
    void SetMinimum(int v) override { min_ = v; }
    void SetMaximum(int v) override { max_ = v; }
    void SetPosition(int v) override { pos_ = v < min_ ? min_ : (v > max_ ? max_ : v); }
    int Minimum() const override { return min_; }
    int Maximum() const override { return max_; }
    int Position() const override { return pos_; }

private:
    int min_ = 0, max_ = 100, pos_ = 0;
};

class ProgressWindowModel : public IProgressWindow {
public:
    void SetCaption(const QString& caption) override { Caption = caption; }
    void Repaint() override { ++Repaints; }
    void Show() override { Visible = true; }
    void Hide() override { Visible = false; }
    bool IsVisible() const override { return Visible; }

    QString Caption;
    bool Visible = false;
    int Repaints = 0;
};

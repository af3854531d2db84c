#pragma once
// Progress display driven by the converter exchanges on the user-interface thread: the window
// implements these with real widgets, tests with the plain models below.
#include <QString>

class IProgressBar {
public:
    virtual ~IProgressBar() = default;
    virtual void SetMinimum(int v) = 0;
    virtual void SetMaximum(int v) = 0;
    virtual void SetPosition(int v) = 0;
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;
    virtual int Position() const = 0;
};

class IProgressWindow {
public:
    virtual ~IProgressWindow() = default;
    virtual void SetCaption(const QString& caption) = 0;
    // Paints the window now: the exchange keeps the user-interface thread busy.
    virtual void Repaint() = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual bool IsVisible() const = 0;
};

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

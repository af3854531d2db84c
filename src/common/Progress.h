#pragma once
// Progress display driven by the converter exchanges on the user-interface thread: the window
// implements these with real widgets.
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

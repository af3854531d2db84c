#pragma once
// The "Writing" progress window: a small translucent window without caption buttons that holds one
// progress bar. The table's write exchange shows it (always in its normal state), captions it,
// advances its bar and hides it; hiding it brings back the main window if it was minimized
// meanwhile.
#include <QWidget>
#include <memory>

#include "common/Progress.h"

class QCloseEvent;
class QProgressBar;

class TForm2 : public QWidget, public IProgressWindow {
    Q_OBJECT
public:
    explicit TForm2(QWidget* owner = nullptr);
    ~TForm2() override;

    // The bar as the table exchange drives it (bound with Table::SetProgressForm).
    IProgressBar* Bar();

    // IProgressWindow.
    void SetCaption(const QString& caption) override;
    void Repaint() override;
    void Show() override;
    void Hide() override;
    bool IsVisible() const override;

    QProgressBar* ProgressBar1 = nullptr;

protected:
    // Only the exchange hides the window; a close from the user is refused.
    void closeEvent(QCloseEvent* event) override;

private:
    class BarAdapter;

    // The main window, which owns this one.
    QWidget* Owner() const;

    std::unique_ptr<BarAdapter> bar_;
    bool ownerWasMinimized_ = false;
};

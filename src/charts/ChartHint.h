#pragma once
// A chart's value hint: a small window in the tool-tip style at a fixed offset from the mouse
// cursor. Unlike the toolkit's tool tip it moves on every show, also with the same text, and
// stays while the cursor rests, until the chart puts it away or the user turns elsewhere: a
// click or the wheel anywhere, a key other than a modifier, a change of focus, the window going
// inactive, moving or resizing, the mouse leaving the chart's area or the chart hiding. It takes
// no pointer input: what happens where it stands reaches the window under it.
#include <QLabel>
#include <QPoint>

class ChartHint : public QLabel {
public:
    ChartHint(QWidget* chart, QWidget* area);
    ~ChartHint() override;

    // Shows text with its top-left corner at cursor + offset (global pixels); a hint on show
    // moves there. Where that leaves the screen it stands on the other side of the cursor,
    // never over it.
    void ShowAt(const QString& text, QPoint cursor, QPoint offset);
    // A hint on show moves with the cursor, keeping its text and offset.
    void Follow(QPoint cursor);
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Place(QPoint cursor);

    QWidget* chart_;
    QWidget* area_;
    QPoint offset_;
};

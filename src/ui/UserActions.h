#pragma once
// Where the user's actions begin: each press of a mouse button or a key that comes from the
// window system while no modal window waits starts one. What the press runs, and what runs while
// its boxes wait, belongs to that action, so a failure it meets is told once.
#include <QEvent>
#include <QObject>

class UserActionWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An event passed on from a control to its parent is seen again: it begins no second action.
    const QEvent* lastEvent_ = nullptr;
    QEvent::Type lastType_ = QEvent::None;
};

#include "ui/UserActions.h"

#include <QApplication>

#include "common/FailureReport.h"

bool UserActionWatch::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
            // Only the user's own input: what a control passes on to another is part of it.
            if (!event->spontaneous() || (event == lastEvent_ && type == lastType_)) break;
            lastEvent_ = event;
            lastType_ = type;
            // A press in a box or dialog that waits belongs to the action that opened it.
            if (!QApplication::activeModalWidget()) BeginUserAction();
            break;
        case QEvent::MouseButtonRelease:
        case QEvent::KeyRelease:
            lastEvent_ = event;
            lastType_ = type;
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

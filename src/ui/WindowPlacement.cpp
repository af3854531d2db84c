/*
 * Moves a window so that the centre of its frame meets that of the owner's frame or the screen's
 * available area.
 */
#include "ui/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

void CentreOnOwner(QWidget* window) {
    QRect area;
    if (QWidget* owner = window->parentWidget()) {
        area = owner->window()->frameGeometry();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
    }
    // With neither owner nor screen the window keeps its place.
    if (!area.isValid()) return;
    QRect frame = window->frameGeometry();  // the frame is known once the window has been shown
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

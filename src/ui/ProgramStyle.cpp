/*
 * Gives the whole application one fixed look by installing Qt's Fusion style and then a palette
 * built here in light purple shades. The palette is applied only once the style exists, so a
 * failed style lookup leaves both the style and the colours as they were.
 */
#include "ui/ProgramStyle.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace {

QPalette AmethystPalette() {
    const QColor window(0xE6, 0xDC, 0xF0);
    const QColor base(0xFA, 0xF7, 0xFD);
    const QColor button(0xD6, 0xC6, 0xE8);
    const QColor text(0x2A, 0x1E, 0x36);
    const QColor highlight(0x7A, 0x4B, 0xA8);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(0xEF, 0xE7, 0xF7));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xE6));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0x8C, 0x7E, 0x99));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(0xF6, 0xF0, 0xFC));
    p.setColor(QPalette::Midlight, QColor(0xE4, 0xD8, 0xF1));
    p.setColor(QPalette::Mid, QColor(0xA8, 0x94, 0xBE));
    p.setColor(QPalette::Dark, QColor(0x6E, 0x5A, 0x84));
    p.setColor(QPalette::Shadow, QColor(0x3A, 0x2C, 0x48));
    p.setColor(QPalette::Highlight, highlight);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, highlight);
    // The calls above name no colour group and so set the active, inactive and disabled colours
    // alike. These overrides must come after them, or the general colours would replace the greyed
    // ones. Roles not listed here look the same when disabled.
    const QColor disabledText(0x9A, 0x8D, 0xA8);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Button, QColor(0xE0, 0xD6, 0xEA));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0xB0, 0xA0, 0xC0));
    return p;
}

}  // namespace

bool ApplyProgramStyle(QApplication& app) {
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    if (!fusion) return false;
    // QApplication takes ownership of the style, so it is not deleted here. The palette follows,
    // so that the style change cannot replace its colours.
    QApplication::setStyle(fusion);
    app.setPalette(AmethystPalette());
    return true;
}

/*
 * Writes the Motif hints property straight to the X server over Qt's own connection; on another
 * platform, or in a Qt built without xcb, the call does nothing.
 */
#include "ui/WindowHints.h"

#include <QWidget>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// The Motif window-manager hints: flags, functions, decorations, input mode, status.
constexpr uint32_t kHintsFunctions = 1u << 0;
constexpr uint32_t kHintsDecorations = 1u << 1;
constexpr uint32_t kFunctionMove = 1u << 2;
constexpr uint32_t kDecorationBorder = 1u << 1;
constexpr uint32_t kDecorationTitle = 1u << 3;
const char* const kMotifHints = "_MOTIF_WM_HINTS";

}  // namespace

void AskForTitleBarOnly(QWidget* window) {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    // winId() creates the native window if there is none yet, so the property can be set before
    // the first show.
    const auto id = static_cast<xcb_window_t>(window->winId());
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kMotifHints)),
                        kMotifHints),
        nullptr);
    if (!atom) return;
    // The first word, 1 | 2 = 3, marks the functions and decorations fields as set.
    const uint32_t hints[5] = {kHintsFunctions | kHintsDecorations, kFunctionMove,
                               kDecorationBorder | kDecorationTitle, 0, 0};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, atom->atom, 32, 5,
                        hints);
    // Requests wait in xcb's buffer until it is flushed.
    xcb_flush(connection);
    std::free(atom);
}

#else

void AskForTitleBarOnly(QWidget*) {}

#endif

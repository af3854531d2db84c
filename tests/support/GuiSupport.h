#pragma once
// The one QApplication of a GUI test program, serving its events, a scratch working folder and
// named widgets for stand-in windows.
#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <functional>

inline void EnsureGuiApplication() {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Serves the event loop until the condition holds or the time is up; returns whether it held.
inline bool ServeEventsUntil(const std::function<bool()>& condition,
                             std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// A fresh temporary folder made the current one while it lives; the previous one comes back
// before the folder is removed.
class TempCurrentDir {
public:
    TempCurrentDir() : previous_(QDir::currentPath()) {
        if (dir_.isValid()) QDir::setCurrent(dir_.path());
    }
    ~TempCurrentDir() { QDir::setCurrent(previous_); }
    TempCurrentDir(const TempCurrentDir&) = delete;
    TempCurrentDir& operator=(const TempCurrentDir&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A new widget of type T with the object name, added to the layout.
template <class T>
T* AddNamed(QBoxLayout* layout, const char* name) {
    auto* widget = new T;
    widget->setObjectName(name);
    layout->addWidget(widget);
    return widget;
}

// The hint window on show: the one visible tool-tip window; null when none is shown.
inline QLabel* ShownHint() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowType() == Qt::ToolTip) return qobject_cast<QLabel*>(w);
    return nullptr;
}

// The cursor comes to rest over a viewport pixel: the toolkit's tool-tip event, then 600 ms of
// events, longer than the toolkit gives a tip to go away.
inline void RestCursor(QWidget* viewport, QPoint at) {
    QHelpEvent e(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &e);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(600);
    while (std::chrono::steady_clock::now() < end)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

#include "ui/QtMessages.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

namespace {

enum class BoxKind { Plain, Error };

void ShowBoxNow(BoxKind kind, const QString& text) {
    QWidget* parent = QApplication::activeWindow();
    const QString title = QApplication::applicationDisplayName();
    if (kind == BoxKind::Error)
        QMessageBox::critical(parent, title, text);
    else
        QMessageBox::information(parent, title, text);
}

// Boxes belong to the user-interface thread; a text from elsewhere is queued to it, never waited
// for, so that no thread blocks on a box.
void ShowBox(BoxKind kind, const QString& text) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        ShowBoxNow(kind, text);
        return;
    }
    QMetaObject::invokeMethod(
        app, [kind, text] { ShowBoxNow(kind, text); }, Qt::QueuedConnection);
}

}  // namespace

void QtMessages::ShowMessage(const QString& text) {
    ShowBox(BoxKind::Plain, text);
}

void QtMessages::ShowException(const QString& text) {
    ShowBox(BoxKind::Error, text.isEmpty() ? QStringLiteral("Unknown error") : text);
}

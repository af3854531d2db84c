/*
 * Hands the fixed name to Qt's application-wide setting, replacing any set earlier.
 */
#include "ui/ApplicationName.h"

#include <QCoreApplication>

void NameApplication() {
    QCoreApplication::setApplicationName(QStringLiteral("VorkaConfigurator"));
}

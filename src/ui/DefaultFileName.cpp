#include "ui/DefaultFileName.h"

#include <QDateTime>
#include <QLocale>

namespace {

// The locale's long time format without its time-zone fields ('t' outside quotes), which would
// put a zone name into a file name.
QString TimeFormatWithoutZone(const QLocale& locale) {
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (QChar c : format) {
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == 't') continue;
        out += c;
    }
    return out.simplified();
}

}  // namespace

QString DefaultFileName(const QDateTime& when, const QLocale& locale) {
    QString text = locale.toString(when.date(), QLocale::ShortFormat);
    if (when.time() != QTime(0, 0)) {
        text += ' ';
        text += locale.toString(when.time(), TimeFormatWithoutZone(locale));
    }
    text.replace(':', '_');
    text.replace('.', '_');
    // Every kind of blank a locale may put between fields counts as a blank.
    QString name = QStringLiteral("D");
    for (QChar c : text) name += c.isSpace() ? QStringLiteral("_T") : QString(c);
    name.replace('/', '_');
    return name;
}

QString DefaultFileName() {
    return DefaultFileName(QDateTime::currentDateTime(), QLocale());
}

#pragma once
// The name that the save dialogs of tables and logs start with.
#include <QString>

class QDateTime;
class QLocale;

// "D" followed by the date in the locale's short format and, unless the time is exactly
// midnight, a blank and the time in its long format (without a time zone); then every ":" and
// "." becomes "_", every blank "_T" and every "/" "_". No folder, no extension.
QString DefaultFileName(const QDateTime& when, const QLocale& locale);
// The same for the current local date and time in the user's locale.
QString DefaultFileName();

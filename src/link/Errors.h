#pragma once
// The exceptions of the converter link.
#include <QString>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/FailureReport.h"

// Any failure of the serial port: missing or busy at open, not open, failed read, write or purge.
// The port's exceptions carry the port's failure report, so that one failure is told once per
// action; one thrown without it is always told.
class EComPort : public std::runtime_error, public CarriesFailureReport {
public:
    explicit EComPort(const std::string& what, FailureReport report = {})
        : std::runtime_error(what), CarriesFailureReport(std::move(report)) {}
};

// A status string thrown by a converter exchange ("ErrorConnect", "VerificationError", ...).
class ELinkStatus : public std::runtime_error {
public:
    explicit ELinkStatus(const QString& status)
        : std::runtime_error(status.toStdString()), Status(status) {}
    QString Status;
};

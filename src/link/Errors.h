#pragma once
// The exceptions of the converter link.
#include <QString>
#include <stdexcept>
#include <string>

// Any failure of the serial port: missing or busy at open, not open, failed read, write or purge.
class EComPort : public std::runtime_error {
public:
    explicit EComPort(const std::string& what) : std::runtime_error(what) {}
};

// A status string thrown by a converter exchange ("ErrorConnect", "VerificationError", ...).
class ELinkStatus : public std::runtime_error {
public:
    explicit ELinkStatus(const QString& status)
        : std::runtime_error(status.toStdString()), Status(status) {}
    QString Status;
};

#pragma once
// The exceptions of the converter link.
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/Messages.h"

// Any failure of the serial port: missing or busy at open, not open, failed read, write or purge.
// The port's failures share the port's told flag, so that one failure is shown once per action.
class EComPort : public std::runtime_error, public TellOnce {
public:
    explicit EComPort(const std::string& what, std::shared_ptr<std::atomic<uint64_t>> told = {})
        : std::runtime_error(what), TellOnce(std::move(told)) {}
};

// A status string thrown by a converter exchange ("ErrorConnect", "VerificationError", ...).
class ELinkStatus : public std::runtime_error {
public:
    explicit ELinkStatus(const QString& status)
        : std::runtime_error(status.toStdString()), Status(status) {}
    QString Status;
};

// Lock files, whose content any local user controls: the id that a claim reads from a lock file
// is the one parsed from the same bytes, and both agree with a plain reading of the format: text
// where the whole content is text (blanks, digits, then the end, a blank or a newline), binary
// only in a content of exactly four bytes holding a NUL, nothing in a content over 128 bytes.
#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>

#include "FuzzSupport.h"
#include "link/PortLock.h"

namespace {

constexpr char kName[] = "LCK..fuzz";

pid_t Reference(const uint8_t* b, size_t n) {
    if (n > 128) return -1;
    if (std::memchr(b, 0, n) == nullptr) {
        size_t i = 0;
        while (i < n && (b[i] == ' ' || b[i] == '\t')) ++i;
        long long value = 0;
        size_t j = i;
        for (; j < n && b[j] >= '0' && b[j] <= '9'; ++j)
            value = std::min<long long>(value * 10 + (b[j] - '0'), 1LL << 40);
        const bool ends = j == n || b[j] == ' ' || b[j] == '\t' || b[j] == '\n';
        return j > i && ends && value > 0 && value <= INT_MAX ? static_cast<pid_t>(value) : -1;
    }
    if (n != 4) return -1;
    int32_t value = 0;
    std::memcpy(&value, b, sizeof value);
    return value > 0 ? value : -1;
}

QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray Binary(int32_t id) {
    return QByteArray(reinterpret_cast<const char*>(&id), sizeof id);
}

}  // namespace

// Lock files as this program and others write them, and binary ids whose bytes are digits.
void MakeSeeds(const QString& dir) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", 12345);
    WriteFileBytes(dir + "/text.lck", Bytes(text));
    WriteFileBytes(dir + "/with-name.lck", Bytes("  4242 term root\n"));
    WriteFileBytes(dir + "/binary.lck", Binary(12849));
    WriteFileBytes(dir + "/binary-newline.lck", Binary(2609));
    WriteFileBytes(dir + "/text-and-nul.lck", Bytes(std::string("123\n\0", 5)));
    WriteFileBytes(dir + "/empty.lck", QByteArray());
    WriteFileBytes(dir + "/long.lck", Bytes("      1234\n" + std::string(117, ' ')));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int folder = [] {
        const QString path = QFileInfo(ScratchPath(kName)).absolutePath();
        return ::open(path.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }();
    FUZZ_CHECK(folder >= 0);
    WriteFileBytes(ScratchPath(kName),
                   QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const pid_t parsed = PortLock::ParseLockId(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(PortLock::ReadLockId(folder, kName) == parsed);
    FUZZ_CHECK(parsed == Reference(data, size));
    return 0;
}

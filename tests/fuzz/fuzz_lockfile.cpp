// Lock files, whose content any local user controls. The ids that a claim reads from a lock file
// are the ones parsed from the same bytes, and both agree with a plain reading of the format: the
// text id is the digits after leading blanks, whatever follows them; the binary id is read only
// from exactly four bytes holding a NUL; a content over 128 bytes holds none. Apart from that
// rule, every id written in a form that programs write reads back as that id.
#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "link/LockFile.h"

namespace {

constexpr char kName[] = "LCK..fuzz";

LockFile::Ids Reference(const uint8_t* b, size_t n) {
    LockFile::Ids ids;
    if (n > 128) return ids;
    size_t i = 0;
    while (i < n && (b[i] == ' ' || b[i] == '\t')) ++i;
    long long value = 0;
    size_t j = i;
    for (; j < n && b[j] >= '0' && b[j] <= '9'; ++j)
        value = std::min<long long>(value * 10 + (b[j] - '0'), 1LL << 40);
    if (j > i && value > 0 && value <= INT_MAX) ids.text = static_cast<pid_t>(value);
    if (n == 4 && std::memchr(b, 0, n) != nullptr) {
        int32_t binary = 0;
        std::memcpy(&binary, b, sizeof binary);
        if (binary > 0) ids.binary = binary;
    }
    return ids;
}

LockFile::Ids Parse(const std::string& content) {
    return LockFile::Parse(content.data(), content.size());
}

// The id, written as programs write it, reads back as itself.
void WrittenFormsReadBack(pid_t id) {
    const std::string digits = std::to_string(id);
    char padded[16];
    std::snprintf(padded, sizeof padded, "%10d", static_cast<int>(id));
    for (const std::string& text :
         {std::string(padded) + "\n", std::string(padded) + "\n" + std::string(1, '\0'),
          digits + "\n", digits + "\r\n", digits, digits + " term root\n", "\t" + digits + "\n"})
        FUZZ_CHECK(Parse(text).text == id);
    const int32_t value = id;
    FUZZ_CHECK(Parse(std::string(reinterpret_cast<const char*>(&value), sizeof value)).binary ==
               id);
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
    WriteFileBytes(dir + "/crlf.lck", Bytes("4242\r\n"));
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
    const LockFile::Ids parsed = LockFile::Parse(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(LockFile::Read(folder, kName).ids == parsed);
    FUZZ_CHECK(parsed == Reference(data, size));
    // Every process id is below 2^22 on Linux; the input picks one.
    uint32_t pick = 0;
    std::memcpy(&pick, data, std::min(size, sizeof pick));
    WrittenFormsReadBack(static_cast<pid_t>(pick % ((1u << 22) - 1) + 1));
    return 0;
}

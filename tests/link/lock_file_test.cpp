#include <fcntl.h>

#include <cstring>

#include "LockTestSupport.h"

namespace {

using namespace std::string_literals;

// A lock file in a folder of its own, read as a claim reads it.
struct LockFileReader {
    LockFileReader()
        : fd(::open(folder.path().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY)) {}
    ~LockFileReader() { ::close(fd); }
    LockFile::Ids Read(const std::string& content) const {
        WriteFile(folder.filePath("LCK..x").toStdString(), content);
        return LockFile::Read(fd, "LCK..x").ids;
    }
    QTemporaryDir folder;
    int fd;
};

std::string Show(const LockFile::Ids& ids) {
    return std::to_string(ids.text) + "/" + std::to_string(ids.binary);
}

// Every reading a lock file's content allows: the text id is whatever digits follow the blanks,
// whatever comes after them; four bytes holding a NUL are also read in binary, so that bytes
// that are digits give both readings.
TEST(LockFileIds, EveryReadingIsTaken) {
    const struct {
        std::string content;
        pid_t text;
        pid_t binary;
    } cases[] = {
        {"      1234\n", 1234, -1},
        {"1234", 1234, -1},
        {"  77 term root\n", 77, -1},
        {"\t42\tterm\n", 42, -1},
        {"1234\r\n", 1234, -1},
        {"      1234\n\0"s, 1234, -1},
        {"123\n\0"s, 123, -1},
        {"  123 \0 name\n"s, 123, -1},
        {"12ab\n", 12, -1},
        {"12ab", 12, -1},  // four bytes, no NUL: text only
        {BinaryLock(4321), -1, 4321},
        {BinaryLock(49), 1, 49},              // "1" and NULs
        {BinaryLock(2609), 1, 2609},          // "1\n" and NULs
        {BinaryLock(12849), 12, 12849},       // "12" and NULs
        {BinaryLock(3355185), 123, 3355185},  // "123" and a NUL
        {"", -1, -1},
        {"          ", -1, -1},
        {"\n1234\n", -1, -1},
        {"-5\n", -1, -1},
        {"0\n", -1, -1},
        {"99999999999\n", -1, -1},
        {"2147483648\n", -1, -1},
        {"2147483647\n", 2147483647, -1},
        {BinaryLock(-7), -1, -1},
        {BinaryLock(0), -1, -1},
        {"      1234\n" + std::string(117, ' '), 1234, -1},  // 128 bytes
        {"      1234\n" + std::string(118, ' '), -1, -1},
    };
    const LockFileReader reader;
    for (const auto& c : cases) {
        const LockFile::Ids expected{c.text, c.binary};
        EXPECT_EQ(Show(LockFile::Parse(c.content.data(), c.content.size())), Show(expected))
            << c.content;
        EXPECT_EQ(Show(reader.Read(c.content)), Show(expected)) << c.content;
    }
}

// Every process id this machine hands out reads back from its binary form; those of up to two
// bytes (every id where pid_max is the kernel's default) also from a lock file holding it.
TEST(LockFileIds, EveryBinaryIdReadsBack) {
    std::FILE* limit = std::fopen("/proc/sys/kernel/pid_max", "r");
    ASSERT_TRUE(limit);
    long pidMax = 0;
    ASSERT_EQ(std::fscanf(limit, "%ld", &pidMax), 1);
    std::fclose(limit);
    const LockFileReader reader;
    const int file = ::open(reader.folder.filePath("LCK..x").toLocal8Bit().constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    long misread = 0;
    for (int32_t id = 1; id <= pidMax; ++id) {
        char bytes[sizeof id];
        std::memcpy(bytes, &id, sizeof id);
        pid_t read = LockFile::Parse(bytes, sizeof bytes).binary;
        if (read == id && id <= 0xFFFF) {
            if (pwrite(file, bytes, sizeof bytes, 0) != sizeof bytes) FAIL() << id;
            read = LockFile::Read(reader.fd, "LCK..x").ids.binary;
        }
        if (read != id && misread++ < 5) ADD_FAILURE() << id << " reads as " << read;
    }
    ::close(file);
    EXPECT_EQ(misread, 0);
}

// The lock file is named after the line, one name for every way to it, never leaving the lock
// folder.
TEST(LockFileNames, AreNamedAfterTheLine) {
    const PtyPair peer;
    const QTemporaryDir folder;
    const std::string link = folder.path().toStdString() + "/by-id";
    ASSERT_EQ(symlink(peer.Path().c_str(), link.c_str()), 0);
    std::string line = peer.Path().substr(std::string("/dev/").size());  // pts/N
    const struct {
        std::string path;
        std::string name;
    } cases[] = {
        {"/dev/vorka-ttyUSB0", "LCK..vorka-ttyUSB0"},
        {"/dev/vorka-pts/5", "LCK..vorka-pts_5"},
        {"/dev/vorka/../../../etc/x", "LCK..vorka_.._.._.._etc_x"},
        {"/tmp/vorka-port", "LCK..vorka-port"},
        {link, "LCK.." + line.replace(line.find('/'), 1, "_")},
    };
    for (const auto& c : cases) EXPECT_EQ(LockFile::NameFor(c.path), c.name) << c.path;
}

}  // namespace

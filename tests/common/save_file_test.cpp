#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "common/SaveFile.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes through a QSaveFile finished by CommitSaveFile, with files limited to the given
// size (0: no limit) as a full disk limits them.
bool Save(const QString& path, const QByteArray& bytes, rlim_t limit) {
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    if (limit) {
        rlimit small = saved;
        small.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    bool committed = false;
    {
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            committed = file.write(bytes) == bytes.size() && CommitSaveFile(file);
        }
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    return committed;
}

struct SaveCase {
    const char* what;
    int bytes;
    rlim_t limit;
    bool committed;
};

// The old file is replaced only by a complete new one, also when the bytes that the save file
// took fail to reach the disk at the final flush; no temporary file is left behind.
TEST(CommitSaveFile, TheOldFileGivesWayOnlyToACompleteNewOne) {
    const SaveCase cases[] = {
        {"room enough", 100000, 0, true},
        {"full at the final flush", 10000, 4096, false},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.bin");
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();

        const QByteArray bytes(c.bytes, 'n');
        EXPECT_EQ(Save(path, bytes, c.limit), c.committed);
        EXPECT_EQ(ReadAll(path), c.committed ? bytes : QByteArray("old content"));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.bin"});
    }
}

}  // namespace

// Set-up shared by every fuzz target. With VORKA_FUZZ_SEEDS naming a folder, the target writes
// its seed corpus there and exits instead of fuzzing.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>

#include "FuzzSupport.h"
#include "common/Messages.h"

namespace {

class QuietMessages : public IMessages {
public:
    void ShowMessage(const QString&) override { ++Shown; }
    void ShowException(const QString&) override { ++Shown; }
    int Shown = 0;
};

QuietMessages quiet;
// Null until LLVMFuzzerInitialize fills it, so ScratchPath must not be called earlier, for
// instance from a static initializer.
std::unique_ptr<QTemporaryDir> scratch;

}  // namespace

QString ScratchPath(const char* name) {
    return scratch->filePath(QString::fromUtf8(name));
}

void WriteFileBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(bytes) == bytes.size());
}

// A file that cannot be opened gives the same empty result as an empty one, so callers that must
// tell them apart check existence separately.
QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reading resets the count, so messages from one input are not charged to the next in the same
// process.
int TakeShownMessages() {
    const int shown = quiet.Shown;
    quiet.Shown = 0;
    return shown;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static because the application object must outlive this call and serve every later input.
    static QCoreApplication app(*argc, *argv);
    SetMessages(&quiet);
    const QString base = QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    scratch = std::make_unique<QTemporaryDir>(base + "/vorka-fuzz-XXXXXX");
    FUZZ_CHECK(scratch->isValid());
    if (const char* seeds = std::getenv("VORKA_FUZZ_SEEDS")) {
        QDir().mkpath(QString::fromLocal8Bit(seeds));
        MakeSeeds(QString::fromLocal8Bit(seeds));
        // Removes the scratch folder while the application object still exists, before exit runs
        // the static destructors.
        scratch.reset();
        std::exit(0);
    }
    return 0;
}

int StubPort::Read(void* buffer, int n) {
    std::lock_guard lock(lock_);
    // Caps the read at what is left: with 10 bytes of Input and position 8, a request for 4 gives
    // 2, and the next gives 0. A negative n would turn into a huge size_t.
    const size_t k = std::min(static_cast<size_t>(n), Input.size() - readPosition_);
    std::copy_n(Input.begin() + static_cast<std::ptrdiff_t>(readPosition_), k,
                static_cast<uint8_t*>(buffer));
    readPosition_ += k;
    return static_cast<int>(k);
}

int StubPort::Write(const void* buffer, int n) {
    std::lock_guard lock(lock_);
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    // The position is taken under the same lock as the bytes, so it tells how many reply bytes
    // were consumed before this write.
    writes_.push_back({std::vector<uint8_t>(bytes, bytes + n), readPosition_});
    return n;
}

std::vector<StubPort::Written> StubPort::Writes() const {
    std::lock_guard lock(lock_);
    return writes_;
}

size_t StubPort::ReadPosition() const {
    std::lock_guard lock(lock_);
    return readPosition_;
}

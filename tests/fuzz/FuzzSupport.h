#pragma once
// Shared by the fuzz targets: the application object, a quiet message sink, scratch files, the
// property check and the seed corpus that each target writes with the program's own savers.
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "link/SerialPort.h"

// A property that fails ends the run: libFuzzer keeps the input as a finding.
#define FUZZ_CHECK(cond)                                                                      \
    do {                                                                                      \
        if (!(cond)) {                                                                        \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
            std::abort();                                                                     \
        }                                                                                     \
    } while (0)

// A path in this process's scratch folder (in memory where the system offers it).
QString ScratchPath(const char* name);
void WriteFileBytes(const QString& path, const QByteArray& bytes);
// The whole file; empty when it does not exist.
QByteArray ReadFileBytes(const QString& path);
// The message boxes shown since the last call.
int TakeShownMessages();

// Each target writes its seeds into dir with the program's own save functions.
void MakeSeeds(const QString& dir);

// A port that plays the converter without a line: reads take the bytes of Input in order and
// return at once, short when it runs out; writes are kept, each with the read position at its
// time. Purges keep Input, which stands for what the converter sends after the command.
class StubPort : public SerialPort {
public:
    explicit StubPort(std::vector<uint8_t> input) : Input(std::move(input)) {}
    void Open(const std::string&) override {}
    void Close() override {}
    int Read(void* buffer, int n) override;
    void CancelRead() override {}
    int Write(const void* buffer, int n) override;
    void ClearInput() override {}
    void ClearOutput() override {}
    void ClearInOut() override {}

    struct Written {
        std::vector<uint8_t> Bytes;
        size_t ReadPosition;
    };
    std::vector<Written> Writes() const;
    size_t ReadPosition() const;

    const std::vector<uint8_t> Input;

private:
    mutable std::mutex lock_;
    size_t readPosition_ = 0;
    std::vector<Written> writes_;
};

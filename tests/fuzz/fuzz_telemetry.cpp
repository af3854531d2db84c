// The telemetry stream through the thread's frame steps: a stub port plays the converter, and
// the rows kept are exactly the good frames that a plain reference of the stepping keeps; the
// run ends where the reference ends it (the stream's end, or the read after 200 bad frames in a
// row), "s" follows at once, and the stop then drops what the line still brings.
#include <QCoreApplication>
#include <QElapsedTimer>

#include "FuzzSupport.h"
#include "link/Logthread_.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"

namespace {

struct Reference {
    std::vector<size_t> GoodFrames;  // offsets of the frames kept
    size_t StopsAt = 0;              // bytes read when the run ends
};

Reference Step(const std::vector<uint8_t>& s) {
    Reference ref;
    size_t pos = std::min<size_t>(10, s.size());  // the liveness frame
    if (pos < 10) {
        ref.StopsAt = pos;
        return ref;
    }
    int bad = 0;
    for (;;) {
        const size_t got = std::min<size_t>(10, s.size() - pos);
        pos += got;
        if (got < 10 || bad == 200) break;
        const size_t frame = pos - 10;
        if (FrameCrc8(&s[frame], 9) == s[frame + 9]) {
            bad = 0;
            ref.GoodFrames.push_back(frame);
        } else {
            ++bad;
            pos += std::min<size_t>(1, s.size() - pos);  // the byte dropped to fall into step
        }
    }
    ref.StopsAt = pos;
    return ref;
}

std::vector<uint8_t> GoodFrame(int n, int subChannel, uint8_t value) {
    std::vector<uint8_t> f = {static_cast<uint8_t>(n),
                              static_cast<uint8_t>(subChannel),
                              static_cast<uint8_t>(100 + n % 20),
                              static_cast<uint8_t>(n * 7),
                              static_cast<uint8_t>(20 + n % 50),
                              0x05,
                              static_cast<uint8_t>(n),
                              static_cast<uint8_t>(40 + n % 90),
                              value};
    f.push_back(FrameCrc8(f.data(), 9));
    return f;
}

}  // namespace

// Byte 0 picks the lambda sensor type; the rest is the stream after the start command.
void MakeSeeds(const QString& dir) {
    std::vector<uint8_t> sound = {2};
    for (int n = 0; n < 40; ++n) {
        const auto f = GoodFrame(n, n % 4, static_cast<uint8_t>(n % 4 >= 2 ? 0xFE : 60 + n));
        sound.insert(sound.end(), f.begin(), f.end());
    }
    WriteFileBytes(dir + "/sound.bin", QByteArray(reinterpret_cast<const char*>(sound.data()),
                                                  static_cast<qsizetype>(sound.size())));
    std::vector<uint8_t> shifted(sound);
    shifted.insert(shifted.begin() + 1, {0xA5, 0xA5, 0xA5});  // starts inside a frame
    WriteFileBytes(dir + "/shifted.bin", QByteArray(reinterpret_cast<const char*>(shifted.data()),
                                                    static_cast<qsizetype>(shifted.size())));
    std::vector<uint8_t> damaged(sound.begin(), sound.begin() + 21);
    for (int i = 0; i < 200; ++i) {
        auto f = GoodFrame(i, 0, 0);
        f[9] ^= 0x5A;
        damaged.insert(damaged.end(), f.begin(), f.end());
        damaged.push_back(0x99);
    }
    damaged.insert(damaged.end(), sound.begin() + 1, sound.begin() + 41);
    WriteFileBytes(dir + "/damaged.bin", QByteArray(reinterpret_cast<const char*>(damaged.data()),
                                                    static_cast<qsizetype>(damaged.size())));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int type = data[0] % 5;
    const std::vector<uint8_t> stream(data + 1, data + size);
    const Reference ref = Step(stream);

    TRXTX link(nullptr);
    auto port = std::make_unique<StubPort>(stream);
    StubPort& stub = *port;
    link.ComPort = std::move(port);
    link.Opened = 1;
    Log log(nullptr, &link, nullptr);
    log.StartLogging(LambdaSensorAt(type));
    QElapsedTimer clock;
    clock.start();
    while (log.Thread) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        FUZZ_CHECK(clock.elapsed() < 10000);  // the run ends by itself
    }
    FUZZ_CHECK(TakeShownMessages() == 0);

    const auto writes = stub.Writes();
    FUZZ_CHECK(writes.size() == 2);
    FUZZ_CHECK(writes[0].Bytes == (std::vector<uint8_t>{'s', 'l'}) && writes[0].ReadPosition == 0);
    FUZZ_CHECK(writes[1].Bytes == std::vector<uint8_t>{'s'});
    FUZZ_CHECK(writes[1].ReadPosition == ref.StopsAt);
    // After "s" the stop drops whatever the line still brings: here, the rest of the stream.
    FUZZ_CHECK(stub.ReadPosition() == stream.size());

    const auto o2 = O2ConversionOf(LambdaSensorAt(type)).Values;
    std::array<uint8_t, 4> sub{};
    const int rows = log.Rows();
    FUZZ_CHECK(rows == static_cast<int>(ref.GoodFrames.size()));
    // The end of the run draws it, which needs 118 rows; a shorter run leaves DataPresent 0.
    FUZZ_CHECK(log.DataPresent == (rows >= 118 ? 1 : 0));
    for (int r = 0; r < rows; ++r) {
        const uint8_t* f = &stream[ref.GoodFrames[r]];
        sub[f[1] & 3] = f[8];
        const int iatCorr = static_cast<int8_t>(sub[2]);
        const int ectCorr = static_cast<int8_t>(sub[3]);
        const auto& c = log.Columns;
        FUZZ_CHECK(c[LogCol::Converter][r] == f[0]);
        FUZZ_CHECK(c[LogCol::Marker][r] == 0);
        FUZZ_CHECK(c[LogCol::CorrectedTableOutput][r] == f[2] + iatCorr + ectCorr);
        FUZZ_CHECK(c[LogCol::Maf][r] == f[3]);
        FUZZ_CHECK(c[LogCol::Tps][r] == f[4]);
        FUZZ_CHECK(c[LogCol::RpmPeriod][r] == f[5] * 256 + f[6]);
        FUZZ_CHECK(c[LogCol::O2][r] == o2[f[7]]);
        FUZZ_CHECK(c[LogCol::Iat][r] == sub[0] && c[LogCol::Ect][r] == sub[1]);
        FUZZ_CHECK(c[LogCol::IatCorrection][r] == iatCorr);
        FUZZ_CHECK(c[LogCol::EctCorrection][r] == ectCorr);
    }
    return 0;
}

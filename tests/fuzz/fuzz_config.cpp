// "config.cfg": the file loader and the record decoder agree, a short file holds exactly the
// fields it has whole, and a record saved and loaded again is the same record.
#include <QFile>
#include <array>

#include "FuzzSupport.h"
#include "ui/Saveloadprogramstate.h"

namespace {

// The size of each field in file order.
constexpr std::array<int, kProgramStateFields> kFieldBytes = {1, 1, 1, 1, 1, 2, 2, 2, 2,
                                                              2, 2, 2, 2, 2, 2, 2, 2};

int FieldsHeldIn(size_t size) {
    int held = 0;
    size_t end = 0;
    for (int bytes : kFieldBytes) {
        end += bytes;
        if (end > size) break;
        ++held;
    }
    return held;
}

QByteArray Encoded(const ProgramState& state) {
    const std::optional<QByteArray> bytes = EncodeProgramState(state);
    FUZZ_CHECK(bytes && bytes->size() == kProgramStateSize);
    return *bytes;
}

}  // namespace

void MakeSeeds(const QString& dir) {
    SaveProgramState(dir + "/fresh.cfg", ProgramState{});
    ProgramState changed;
    changed.Language = 1;
    changed.O2Type = 3;
    changed.Toyota = true;
    changed.RefO2 = 51;
    changed.Xrpm.TpsMin = 12;
    changed.Xrpm.TpsMax = 230;
    changed.ForcedIdleRpm = QStringLiteral("65535");
    changed.LearnedBegin = 300;
    SaveProgramState(dir + "/changed.cfg", changed);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString in = ScratchPath("in.cfg");
    const QString out = ScratchPath("out.cfg");
    WriteFileBytes(in, bytes);

    const std::optional<ProgramState> decoded = DecodeProgramState(bytes);
    FUZZ_CHECK(decoded.has_value());
    const std::optional<ProgramState> loaded = LoadProgramState(in);
    FUZZ_CHECK(loaded.has_value() && TakeShownMessages() == 0);
    FUZZ_CHECK(decoded->FieldsHeld == FieldsHeldIn(size));
    FUZZ_CHECK(loaded->FieldsHeld == decoded->FieldsHeld);
    const QByteArray record = Encoded(*decoded);
    FUZZ_CHECK(Encoded(*loaded) == record);
    FUZZ_CHECK(decoded->ForcedIdleRpm.toInt() >= 0 && decoded->ForcedIdleRpm.toInt() <= 65535);

    // The fields held come back byte for byte, the flags as 0 or 1.
    int at = 0;
    for (int f = 0; f < decoded->FieldsHeld; ++f) {
        for (int k = 0; k < kFieldBytes[f]; ++k, ++at) {
            const bool flag = at >= 2 && at <= 4;
            const char expected = flag ? static_cast<char>(bytes[at] != 0) : bytes[at];
            FUZZ_CHECK(record[at] == expected);
        }
    }

    QFile::remove(out);
    FUZZ_CHECK(SaveProgramState(out, *decoded));
    FUZZ_CHECK(ReadFileBytes(out) == record);
    const std::optional<ProgramState> again = LoadProgramState(out);
    FUZZ_CHECK(again && again->FieldsHeld == kProgramStateFields && Encoded(*again) == record);
    return 0;
}

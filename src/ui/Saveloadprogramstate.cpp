/*
 * Turns a program state into a fixed 29-byte record and back, and keeps that record in a file.
 * Saving checks the two text fields, encodes the record in memory and only then opens the file;
 * loading reads at most one record and fills what is lacking from an encoded default state. The
 * field order is shared by the writer, the reader and the table of field ends, so a change to one
 * must be made in all three.
 */
#include "ui/Saveloadprogramstate.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <iterator>

#include "common/BigEndian16.h"
#include "common/Messages.h"
#include "common/SaveFile.h"

namespace {

bool WriteByte(QIODevice& out, int value) {
    // Only the low 8 bits are kept: -1 is stored as 0xFF.
    const char byte = static_cast<char>(value & 0xFF);
    return out.write(&byte, 1) == 1;
}

std::optional<uint8_t> ReadByte(QIODevice& in) {
    char byte = 0;
    if (in.read(&byte, 1) != 1) return std::nullopt;
    return static_cast<uint8_t>(byte);
}

std::optional<int> Read16(QIODevice& in) {
    const int value = ReadBE16(in);
    // A negative result marks a short read, so it never passes as a value.
    if (value < 0) return std::nullopt;
    return value;
}

// The && chain stops at the first failed write, so later fields never shift into the place of a
// missing one.
bool WriteRecord(QIODevice& out, const ProgramState& s) {
    bool ok = WriteItemIndex(out, s.Language) && WriteItemIndex(out, s.O2Type);
    ok = ok && WriteChecked(out, s.O2ShowVAFR) && WriteChecked(out, s.Toyota);
    ok = ok && WriteChecked(out, s.TpsRaw);
    ok = ok && WriteBE16(out, s.MafDelta) && WriteBE16(out, s.RefO2);
    ok = ok && s.Xrpm.SaveTpsRange(out);
    ok = ok && WriteBE16(out, s.TrackBarB) && WriteBE16(out, s.TrackBarT);
    ok = ok && WriteBE16Text(out, s.ForcedIdleRpm) && WriteBE16Text(out, s.ForcedIdleTps);
    ok = ok && WriteBE16(out, s.LearnedBegin) && WriteBE16(out, s.SpareSetting);
    return ok && WriteBE16(out, s.SavedTrackBarB) && WriteBE16(out, s.SavedTrackBarT);
}

// The stream holds the whole record, so no read below can come up short.
ProgramState ReadRecord(QIODevice& in) {
    ProgramState s;
    s.Language = *ReadItemIndex(in);
    s.O2Type = *ReadItemIndex(in);
    s.O2ShowVAFR = *ReadChecked(in);
    s.Toyota = *ReadChecked(in);
    s.TpsRaw = *ReadChecked(in);
    s.MafDelta = *Read16(in);
    s.RefO2 = *Read16(in);
    s.Xrpm.LoadTpsRange(in);
    s.TrackBarB = *Read16(in);
    s.TrackBarT = *Read16(in);
    s.ForcedIdleRpm = *ReadBE16Text(in);
    s.ForcedIdleTps = *ReadBE16Text(in);
    s.LearnedBegin = *Read16(in);
    s.SpareSetting = *Read16(in);
    s.SavedTrackBarB = *Read16(in);
    s.SavedTrackBarT = *Read16(in);
    return s;
}

}  // namespace

bool WriteItemIndex(QIODevice& out, int itemIndex) {
    return WriteByte(out, itemIndex);
}

std::optional<int> ReadItemIndex(QIODevice& in) {
    const auto byte = ReadByte(in);
    if (!byte) return std::nullopt;
    // The signed cast brings back -1 (no item) from 0xFF; without it the index would be 255.
    // Indices from -128 to 127 survive the round trip.
    return static_cast<int>(static_cast<int8_t>(*byte));
}

bool WriteChecked(QIODevice& out, bool checked) {
    return WriteByte(out, checked ? 1 : 0);
}

std::optional<bool> ReadChecked(QIODevice& in) {
    const auto byte = ReadByte(in);
    if (!byte) return std::nullopt;
    return *byte != 0;
}

std::optional<int> DecimalTextValue(const QString& text) {
    bool ok = false;
    // toInt also fails on an empty text, on trailing letters and on a number too large for int, so
    // all of these give nothing.
    const int value = text.trimmed().toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

QString NotAnIntegerMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

bool WriteBE16Text(QIODevice& out, const QString& text) {
    const auto value = DecimalTextValue(text);
    // A number beyond 16 bits is cut, not refused: 70000 is stored as 4464.
    return value && WriteBE16(out, *value);
}

std::optional<QString> ReadBE16Text(QIODevice& in) {
    const auto value = Read16(in);
    if (!value) return std::nullopt;
    // The text is rebuilt from the number, so blanks and leading zeros are lost: "0800" comes back
    // as "800".
    return QString::number(*value);
}

std::optional<QByteArray> EncodeProgramState(const ProgramState& state, QString* error) {
    // Checked before anything is written, so a bad text never leaves half a record.
    for (const QString* text : {&state.ForcedIdleRpm, &state.ForcedIdleTps}) {
        if (DecimalTextValue(*text)) continue;
        // Only the first bad text is reported, the rpm one before the throttle one.
        if (error) *error = NotAnIntegerMessage(*text);
        return std::nullopt;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    WriteRecord(buffer, state);
    return bytes;
}

std::optional<ProgramState> DecodeProgramState(const QByteArray& bytes) {
    // The byte where each field ends, in file order.
    static constexpr int kFieldEnds[kProgramStateFields] = {1,  2,  3,  4,  5,  7,  9,  11, 13,
                                                            15, 17, 19, 21, 23, 25, 27, 29};
    // The fields a short file lacks are read from the start values' record.
    const int held = static_cast<int>(std::min<qsizetype>(bytes.size(), kProgramStateSize));
    // With a 6-byte file, held is 6 and bytes 6 to 28 come from the defaults. MafDelta (bytes 5
    // and 6) then mixes a file byte with a default one, but the ends up to 6 are 1 to 5, so
    // FieldsHeld is 5 and excludes it. Callers must go by FieldsHeld, not by the values. The
    // default texts are numbers, so the default record always encodes.
    QByteArray record = bytes.left(held) + EncodeProgramState(ProgramState{})->mid(held);
    QBuffer buffer(&record);
    buffer.open(QIODevice::ReadOnly);
    ProgramState state = ReadRecord(buffer);
    state.FieldsHeld = static_cast<int>(std::count_if(std::begin(kFieldEnds), std::end(kFieldEnds),
                                                      [held](int end) { return end <= held; }));
    return state;
}

bool SaveProgramState(const QString& path, const ProgramState& state) {
    QString error;
    const auto bytes = EncodeProgramState(state, &error);
    if (!bytes) {
        Messages().ShowException(error);
        return false;
    }
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit; if the open or the write fails, the commit is
    // skipped and the old file stays.
    const bool saved = file.open(QIODevice::WriteOnly) && file.write(*bytes) == bytes->size() &&
                       CommitSaveFile(file);
    if (!saved) Messages().ShowMessage(QStringLiteral("Config file save error"));
    return saved;
}

std::optional<ProgramState> LoadProgramState(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        Messages().ShowMessage(path + QStringLiteral(" Config file load error"));
        return std::nullopt;
    }
    // Bytes past the record are ignored. An empty file still gives a state, with FieldsHeld 0.
    return DecodeProgramState(file.read(kProgramStateSize));
}

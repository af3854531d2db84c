#pragma once
// The program-state file "config.cfg": 29 bytes, no header, kept in the current directory.
// This codec knows only the record; ProgramStateBinding moves it to and from the window.
#include <QByteArray>
#include <QString>
#include <optional>

#include "log/Xrpm_table.h"

class QIODevice;

// The file name used at start and at close (a relative name: the current directory).
inline const QString ConfigFileName = QStringLiteral("config.cfg");

constexpr int kProgramStateSize = 29;
// The record's fields, in file order; TpsMin and TpsMax count as two.
constexpr int kProgramStateFields = 17;

// Every field of the file, in file order. The defaults are the window's values at start-up, so
// a record that nothing has changed encodes the state of a fresh window.
struct ProgramState {
    int Language = 0;        // ComboBoxLanguage item index; one signed byte (-1: no item)
    int O2Type = 0;          // ComboBoxO2 item index; one signed byte
    bool O2ShowVAFR = true;  // RadioButtonO2ShowVAFR checked
    bool Toyota = false;     // SpeedButtonToyota down
    bool TpsRaw = false;     // RadioButtonTPSN checked
    int MafDelta = 10;       // UpDown1 position
    int RefO2 = 24;          // TrackBarRefO2 position
    XrpmTable Xrpm;          // TpsMin, TpsMax
    int TrackBarB = 1000;    // TrackBarB position
    int TrackBarT = 1000;    // TrackBarT position
    QString ForcedIdleRpm = QStringLiteral("1200");  // MaskEditForcedIdleRpm text
    QString ForcedIdleTps = QStringLiteral("2");     // MaskEditForcedIdleTps text
    int LearnedBegin = 0;
    int SpareSetting = 10;
    int SavedTrackBarB = 1000;
    int SavedTrackBarT = 1000;
    // How many fields, in file order, a read record held whole (a short file holds fewer).
    int FieldsHeld = kProgramStateFields;
};

// Stream routines of the file. Each write returns false when the stream took fewer bytes; each
// read returns nothing when the stream ended before all its bytes.
bool WriteItemIndex(QIODevice& out, int itemIndex);  // the low 8 bits
std::optional<int> ReadItemIndex(QIODevice& in);     // the byte as a signed 8-bit value
bool WriteChecked(QIODevice& out, bool checked);     // 1 or 0
std::optional<bool> ReadChecked(QIODevice& in);      // true for any nonzero byte
// The integer value of a decimal text, as a 16-bit big-endian value (its low 16 bits); false
// also when the text is not a whole number (nothing is written then).
bool WriteBE16Text(QIODevice& out, const QString& text);
std::optional<QString> ReadBE16Text(QIODevice& in);  // the decimal text of ReadBE16

// The integer value of a forced-idle text (blanks around it allowed); nothing when it is not one.
std::optional<int> DecimalTextValue(const QString& text);
// The message of a text that is not a whole number.
QString NotAnIntegerMessage(const QString& text);

// The 29 bytes of a record. Nothing (and *error set) when a forced-idle text is not a number.
std::optional<QByteArray> EncodeProgramState(const ProgramState& state, QString* error = nullptr);
// The record held by the first 29 bytes. Fewer bytes give the fields they hold whole
// (FieldsHeld); the later fields keep their start values and are not to be applied.
std::optional<ProgramState> DecodeProgramState(const QByteArray& bytes);

// Writes the record through a temporary file renamed over the old one, so a failed save keeps
// the old file. Failures are shown through the message interface; returns true on success.
bool SaveProgramState(const QString& path, const ProgramState& state);
// Reads the record; a file that cannot be opened shows "<path> Config file load error" and gives
// nothing. A short file gives the fields it holds whole, without a message.
std::optional<ProgramState> LoadProgramState(const QString& path);

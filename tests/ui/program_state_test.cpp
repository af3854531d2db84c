// The program-state file "config.cfg": its 29 bytes and the window controls they come from.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <ostream>
#include <stdexcept>
#include <utility>
#include <vector>

#include "GuiSupport.h"
#include "TestSupport.h"
#include "ui/ProgramStateBinding.h"
#include "ui/Saveloadprogramstate.h"

// Readable strings in failure messages.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

// fromHex skips characters that are not hex digits, so the record can be written with blanks
// between its bytes.
QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// The record of the reference file: English, sensor type 3, range 0..255, start values else.
const char* const kReferenceHex =
    "01 03 01 00 00 00 0A 00 18 00 00 00 FF 03 E8 03 E8 04 B0 00 02 00 00 00 0A 03 E8 03 E8";

// Sets just the three fields that differ from ProgramState's own start values. The other bytes of
// kReferenceHex come from those start values, so changing a default in ProgramState makes the
// comparison with the reference record fail.
ProgramState ReferenceState() {
    ProgramState s;
    s.Language = 1;
    s.O2Type = 3;
    s.Xrpm.TpsMax = 255;
    return s;
}

// A file that cannot be opened gives the text "<missing>", so a comparison fails with a readable
// reason and an absent file is not mistaken for an empty one.
QByteArray ReadAllBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves this helper while the
// calling test goes on. Truncate matters when a test rewrites a path with fewer bytes: without it
// the old tail would stay. The file is closed when f goes out of scope, so the bytes are on disk
// before the caller loads them.
void WriteAllBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The controls of the main window that the state file reads and sets, with the ranges and start
// values of the window, plus a record of every signal they send.
class StateWindow : public QWidget {
public:
    // The object names are what the load and save code and Option() find the controls by, so they
    // must match the names in the main window. A combo box selects its first item when items are
    // added to an empty one, so both start at index 0.
    StateWindow() {
        auto* layout = new QVBoxLayout(this);
        language = AddNamed<QComboBox>(layout, "ComboBoxLanguage");
        language->addItems({"Русский", "English"});
        o2 = AddNamed<QComboBox>(layout, "ComboBoxO2");
        o2->addItems({"0-1V", "AFR 1", "0-5V", "AFR 3", "AFR 4"});
        // Each option pair in a parent of its own, as on the hidden sheets.
        vafr = AddOption(layout, "RadioButtonO2ShowVAFR", "RadioButtonO2ShowN", true);
        tpsRaw = AddOption(layout, "RadioButtonTPSN", "RadioButtonTPSPercent", false);
        toyota = AddNamed<QToolButton>(layout, "SpeedButtonToyota");
        toyota->setCheckable(true);
        upDown = AddNamed<QSpinBox>(layout, "UpDown1");
        upDown->setRange(0, 255);
        upDown->setValue(10);
        refO2 = AddSlider(layout, "TrackBarRefO2", 0, 50, 24);
        barB = AddSlider(layout, "TrackBarB", 1, 1000, 1000);
        barT = AddSlider(layout, "TrackBarT", 10, 1000, 1000);
        rpm = AddNamed<QLineEdit>(layout, "MaskEditForcedIdleRpm");
        rpm->setText("1200");
        tps = AddNamed<QLineEdit>(layout, "MaskEditForcedIdleTps");
        tps->setText("2");
        // Connected last, so that setting the start values above leaves no entries in sent.
        Record();
    }

    QAbstractButton* Option(const char* name) { return findChild<QAbstractButton*>(name); }
    // The pointers lead to this window's own members: a load writes through them and a save reads
    // through them, so the window must outlive the call. Their order matters, because the last
    // four are all int pointers and a swap would still compile.
    ProgramStateFields Fields() { return {&xrpm, &learnedBegin, &spareSetting, &savedB, &savedT}; }

    QComboBox* language;
    QComboBox* o2;
    QAbstractButton* vafr;
    QAbstractButton* tpsRaw;
    QToolButton* toyota;
    QSpinBox* upDown;
    QSlider *refO2, *barB, *barT;
    QLineEdit *rpm, *tps;
    XrpmTable xrpm;
    // The same start values as the last four two-byte numbers of kReferenceHex: 00 00, 00 0A, 03
    // E8 and 03 E8, high byte first.
    int learnedBegin = 0, spareSetting = 10, savedB = 1000, savedT = 1000;
    QStringList sent;  // "name=value" for each signal, in order

private:
    // The range has to come before the value: a new QSlider spans 0 to 99 and would cut a start
    // value of 1000 down to 99.
    QSlider* AddSlider(QVBoxLayout* layout, const char* name, int min, int max, int value) {
        auto* s = AddNamed<QSlider>(layout, name);
        s->setRange(min, max);
        s->setValue(value);
        return s;
    }
    // Radio buttons under one parent exclude each other, so both pairs in a single parent would
    // act as one group of four with one button on. The box around each pair keeps them apart. The
    // first button is returned; its partner is reached by name through Option().
    QAbstractButton* AddOption(QVBoxLayout* layout, const char* name, const char* partner,
                               bool checked) {
        auto* box = AddNamed<QWidget>(layout, "");
        auto* pair = new QVBoxLayout(box);
        auto* a = new QRadioButton(box);
        auto* b = new QRadioButton(box);
        a->setObjectName(name);
        b->setObjectName(partner);
        pair->addWidget(a);
        pair->addWidget(b);
        (checked ? a : b)->setChecked(true);
        return a;
    }
    void Note(const QObject* from, const QString& value) {
        sent.append(from->objectName() + "=" + value);
    }
    void Record() {
        for (auto* c : findChildren<QComboBox*>())
            connect(c, &QComboBox::currentIndexChanged, this,
                    [this, c](int i) { Note(c, QString::number(i)); });
        for (auto* s : findChildren<QSlider*>())
            connect(s, &QSlider::valueChanged, this,
                    [this, s](int v) { Note(s, QString::number(v)); });
        connect(upDown, &QSpinBox::valueChanged, this,
                [this](int v) { Note(upDown, QString::number(v)); });
        // This search goes through nested children, because the radio buttons sit inside the boxes
        // made by AddOption. The Toyota button is a QAbstractButton too and is caught here as
        // well.
        for (auto* b : findChildren<QAbstractButton*>())
            connect(b, &QAbstractButton::toggled, this,
                    [this, b](bool on) { Note(b, on ? "on" : "off"); });
        // Direct children only: a QSpinBox holds a line edit of its own, and its text changes
        // would otherwise be recorded next to the UpDown1 entries.
        for (auto* e : findChildren<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly))
            connect(e, &QLineEdit::textChanged, this, [this, e](const QString& t) { Note(e, t); });
    }
};

// Each test gets a new fixture, and with it an empty temporary folder that is deleted afterwards
// and a fresh record of the messages reported.
class ProgramStateFile : public ::testing::Test {
protected:
    void SetUp() override { EnsureGuiApplication(); }
    QString Path(const QString& name = "config.cfg") const { return dir.filePath(name); }

    QTemporaryDir dir;
    RecordingMessages messages;
};

// Checks both directions against fixed bytes, not just a round trip, since an encoder and decoder
// that shared the same mistake would still agree with each other.
TEST_F(ProgramStateFile, ReferenceRecordEncodesAndDecodesByteForByte) {
    const auto bytes = EncodeProgramState(ReferenceState());
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->toHex(' ').toUpper(), QByteArray(kReferenceHex));

    const auto decoded = DecodeProgramState(Hex(kReferenceHex));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(EncodeProgramState(*decoded), Hex(kReferenceHex));
    EXPECT_EQ(decoded->ForcedIdleRpm, "1200");
    EXPECT_EQ(decoded->Xrpm.TpsMax, 255);
}

// Filling the record with 0xFF separates the number formats: as a signed byte it is -1, as an
// unsigned pair 65535, and as a flag simply true. Byte 1 is 0x80, the lowest signed byte, -128.
TEST_F(ProgramStateFile, ItemIndicesAreSignedBytesAndTwoByteValuesUnsigned) {
    QByteArray bytes(kProgramStateSize, char(0xFF));
    bytes[1] = char(0x80);
    const auto s = DecodeProgramState(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->Language, -1);
    EXPECT_EQ(s->O2Type, -128);
    EXPECT_TRUE(s->O2ShowVAFR && s->Toyota && s->TpsRaw);
    for (int v : {s->MafDelta, s->RefO2, s->Xrpm.TpsMin, s->Xrpm.TpsMax, s->TrackBarB, s->TrackBarT,
                  s->LearnedBegin, s->SpareSetting, s->SavedTrackBarB, s->SavedTrackBarT})
        EXPECT_EQ(v, 65535);
    EXPECT_EQ(s->ForcedIdleRpm, "65535");
    EXPECT_EQ(s->ForcedIdleTps, "65535");

    // Written back: an index of -1 as 0xFF, booleans as 1, every value as its low 16 bits.
    ProgramState w = *s;
    w.Language = -1;
    // 258 is 0x0102, and its low byte 02 is what gets stored. 70000 is 0x11170, which leaves
    // 0x1170 in two bytes.
    w.O2Type = 258;
    w.MafDelta = 70000;
    // Blanks around the number and a leading sign are accepted in the text fields; the parsed
    // value is then cut to 16 bits like the others, so -1 becomes FFFF and +70000 becomes 1170.
    w.ForcedIdleRpm = " -1 ";
    w.ForcedIdleTps = "+70000";
    const QByteArray out = *EncodeProgramState(w);
    EXPECT_EQ(out.left(5).toHex(' '), "ff 02 01 01 01");
    EXPECT_EQ(out.mid(5, 2).toHex(), "1170");
    EXPECT_EQ(out.mid(17, 4).toHex(), "ffff1170");
}

TEST_F(ProgramStateFile, TextThatIsNoNumberFailsTheSaveAndKeepsTheOldFile) {
    WriteAllBytes(Path(), "old");
    // Trailing letters, no text at all, a fraction, and a number too large for a 32-bit integer.
    for (const char* text : {"12a", "", "1.5", "99999999999"}) {
        ProgramState s;
        s.ForcedIdleTps = text;
        QString error;
        EXPECT_FALSE(EncodeProgramState(s, &error)) << text;
        EXPECT_EQ(error, QString("'%1' is not a valid integer value").arg(text));
        EXPECT_FALSE(SaveProgramState(Path(), s));
    }
    // Four texts, four entries: the save reports each failure once, while the direct calls to
    // EncodeProgramState hand their text back through error and report nothing.
    EXPECT_EQ(messages.Exceptions.size(), 4);
    EXPECT_EQ(ReadAllBytes(Path()), "old");
}

TEST_F(ProgramStateFile, SaveThenLoadGivesTheRecordBack) {
    ProgramState s;
    s.Language = 0;
    s.O2Type = 4;
    s.O2ShowVAFR = false;
    s.Toyota = true;
    s.TpsRaw = true;
    s.MafDelta = 255;
    s.RefO2 = 147;
    // A minimum above the maximum is stored and read back as it is; the file code neither swaps
    // nor limits the two.
    s.Xrpm.TpsMin = 300;
    s.Xrpm.TpsMax = 12;
    s.TrackBarB = 1;
    s.TrackBarT = 999;
    s.ForcedIdleRpm = "900";
    s.ForcedIdleTps = "0";
    s.LearnedBegin = 40;
    s.SpareSetting = 7;
    s.SavedTrackBarB = 500;
    s.SavedTrackBarT = 11;
    ASSERT_TRUE(SaveProgramState(Path(), s));
    EXPECT_EQ(ReadAllBytes(Path()).size(), kProgramStateSize);
    const auto back = LoadProgramState(Path());
    ASSERT_TRUE(back);
    EXPECT_EQ(EncodeProgramState(*back), EncodeProgramState(s));
    EXPECT_EQ(back->Xrpm.TpsMin, 300);
    EXPECT_EQ(back->Xrpm.TpsMax, 12);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(ProgramStateFile, FileShorterThanTheRecordGivesTheFieldsItHoldsWholeSilently) {
    const QByteArray whole = Hex(kReferenceHex);
    // Bytes held -> fields held whole: a field cut in two counts as missing.
    const std::vector<std::pair<int, int>> cases = {{0, 0},  {1, 1},   {5, 5},   {6, 5},
                                                    {7, 6},  {10, 7},  {11, 8},  {12, 8},
                                                    {13, 9}, {21, 13}, {28, 16}, {29, 17}};
    // The record is five one-byte fields followed by twelve two-byte ones, so beyond five bytes
    // the count is 5 + (bytes - 5) / 2, rounded down: 12 bytes give 5 + 3 = 8 and 13 give 9. Even
    // an empty file loads, with no fields held.
    for (const auto& [bytes, fields] : cases) {
        WriteAllBytes(Path(), whole.left(bytes));
        const auto s = LoadProgramState(Path());
        ASSERT_TRUE(s) << bytes;
        EXPECT_EQ(s->FieldsHeld, fields) << bytes;
    }
    EXPECT_TRUE(messages.Shown.isEmpty());

    // The fields a short file lacks keep their start values.
    WriteAllBytes(Path(), whole.left(8));
    // Eight bytes end in the middle of RefO2, which takes bytes 7 and 8. Its lone first byte is
    // dropped and not used as half a value.
    const auto s = LoadProgramState(Path());
    EXPECT_EQ(s->Language, 1);
    EXPECT_EQ(s->O2Type, 3);
    EXPECT_EQ(s->RefO2, ProgramState{}.RefO2);
    EXPECT_EQ(s->ForcedIdleRpm, "1200");

    // Bytes after the record are not read.
    WriteAllBytes(Path(), whole + "trailing");
    EXPECT_EQ(EncodeProgramState(*LoadProgramState(Path())), whole);
}

TEST_F(ProgramStateFile, MissingFileIsReportedWithItsPath) {
    EXPECT_FALSE(LoadProgramState(Path("absent.cfg")));
    // A folder exists at its path but cannot be read as a file, and it gets the same report as an
    // absent one.
    QDir(dir.path()).mkdir("folder.cfg");
    EXPECT_FALSE(LoadProgramState(Path("folder.cfg")));
    EXPECT_EQ(messages.Shown, (QStringList{Path("absent.cfg") + " Config file load error",
                                           Path("folder.cfg") + " Config file load error"}));
}

TEST_F(ProgramStateFile, FailedSaveKeepsTheOldFileAndIsReported) {
    const QByteArray old = Hex(kReferenceHex);
    WriteAllBytes(Path(), old);
    // The disk fills up after 16 bytes of the new file.
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    // Writing past the file size limit raises SIGXFSZ, which ends the process by default. With the
    // signal ignored, the write fails with an error that the save can handle.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Lowers the soft limit only, which the process may raise again up to the unchanged hard
    // limit. Sixteen is less than the 29 bytes of a record, so the new file cannot be completed.
    small.rlim_cur = 16;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok = SaveProgramState(Path(), ProgramState{});
    // The limit holds for the whole process, so it is lifted before the checks, which may write
    // output or files themselves.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadAllBytes(Path()), old);

    EXPECT_FALSE(SaveProgramState(Path("no/such/folder/config.cfg"), ProgramState{}));
    EXPECT_EQ(messages.Shown, (QStringList{"Config file save error", "Config file save error"}));
    // Neither failed save may leave a partly written or temporary file beside the old one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"config.cfg"});
}

class WindowState : public ProgramStateFile {
protected:
    // Clears sent after the file is written and just before the load, so that afterwards it holds
    // the signals of this load alone.
    void Load(StateWindow& w, const QByteArray& bytes) {
        WriteAllBytes(Path("in.cfg"), bytes);
        w.sent.clear();
        LoadWindowProgramState(&w, w.Fields(), Path("in.cfg"));
    }
    // Saves to a different file than Load reads from, so the bytes returned cannot be those a test
    // had put there for loading.
    QByteArray Saved(StateWindow& w) {
        SaveWindowProgramState(&w, w.Fields(), Path("out.cfg"));
        return ReadAllBytes(Path("out.cfg"));
    }
};

// Apart from the two indices and the range conversion, these bytes come from the start values set
// in StateWindow, so those must stay in step with the reference record.
TEST_F(WindowState, FreshWindowSavesItsStartValues) {
    StateWindow w;
    w.language->setCurrentIndex(1);
    w.o2->setCurrentIndex(3);
    w.xrpm.TpsPercent(0);  // the first conversion makes the range 0..255
    EXPECT_EQ(Saved(w), Hex(kReferenceHex));
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(WindowState, SavedWindowLoadsIntoAnotherWindowUnchanged) {
    StateWindow a;
    a.language->setCurrentIndex(0);
    a.o2->setCurrentIndex(2);
    a.Option("RadioButtonO2ShowN")->setChecked(true);
    a.Option("RadioButtonTPSN")->setChecked(true);
    a.toyota->setChecked(true);
    a.upDown->setValue(77);
    a.refO2->setValue(33);
    a.barB->setValue(250);
    a.barT->setValue(40);
    a.rpm->setText("1500");
    a.tps->setText("3");
    a.xrpm = XrpmTable{20, 220};
    a.learnedBegin = 12;
    a.spareSetting = 4;
    a.savedB = 600;
    a.savedT = 700;
    const QByteArray file = Saved(a);

    StateWindow b;
    // The saved language is 0, which is also where a new window starts. Moving b to 1 first makes
    // the load prove that it changes the index.
    b.language->setCurrentIndex(1);
    Load(b, file);
    EXPECT_EQ(Saved(b), file);
    EXPECT_TRUE(b.Option("RadioButtonO2ShowN")->isChecked());
    EXPECT_FALSE(b.vafr->isChecked());
    EXPECT_FALSE(b.Option("RadioButtonTPSPercent")->isChecked());
    EXPECT_EQ(b.xrpm.TpsMin, 20);
    EXPECT_EQ(b.xrpm.TpsMax, 220);
    EXPECT_EQ(b.learnedBegin, 12);
    EXPECT_EQ(b.savedT, 700);
    EXPECT_TRUE(messages.Shown.isEmpty());
}

TEST_F(WindowState, LoadSignalsOnlyTheHandlersOfTheLoadOrder) {
    StateWindow w;
    ProgramState s = ReferenceState();
    s.Language = 0;  // unchanged index: its handler still runs
    s.O2ShowVAFR = false;
    s.Toyota = true;
    s.TpsRaw = true;
    s.MafDelta = 20;
    s.RefO2 = 30;
    s.TrackBarB = 500;
    s.TrackBarT = 1000;  // unchanged position: no signal
    s.ForcedIdleRpm = "800";
    Load(w, *EncodeProgramState(s));
    // The option buttons, the Toyota button and the idle speed text change as well, yet are
    // missing here: the load sets them without their signals reaching a handler. The sensor type
    // comes first because its handler may change the range of the reference slider.
    EXPECT_EQ(w.sent, (QStringList{"ComboBoxO2=3", "ComboBoxLanguage=0", "UpDown1=20",
                                   "TrackBarRefO2=30", "TrackBarB=500"}));
    EXPECT_TRUE(w.toyota->isChecked());
    EXPECT_TRUE(w.tpsRaw->isChecked());
    EXPECT_EQ(w.rpm->text(), "800");
}

TEST_F(WindowState, ValuesOutsideTheControlsRangesAreKeptWithinThem) {
    StateWindow w;
    // The sensor type's handler sets the reference range before the reference is applied.
    QObject::connect(w.o2, &QComboBox::currentIndexChanged, &w,
                     [&](int type) { w.refO2->setMaximum(type == 0 || type == 2 ? 51 : 255); });
    QByteArray bytes = Hex(kReferenceHex);
    bytes[0] = 7;     // past the two languages: the combo box selects nothing
    bytes[1] = 0;     // sensor type 0: reference range 0..51
    bytes[5] = 0x12;  // UpDown1 4618
    bytes[7] = 0;     // TrackBarRefO2 200
    bytes[8] = char(200);
    bytes[13] = 0;  // TrackBarB 0
    bytes[14] = 0;
    bytes[15] = 0;  // TrackBarT 5
    bytes[16] = 5;
    Load(w, bytes);
    EXPECT_EQ(w.language->currentIndex(), -1);  // QComboBox keeps an index within its items
    // The value 51 also proves the order. The slider starts with a maximum of 50, so applying 200
    // before the sensor type's handler raised the maximum to 51 would have left it at 50.
    EXPECT_EQ(w.refO2->value(), 51);            // QSlider and QSpinBox clamp to their ranges
    EXPECT_EQ(w.upDown->value(), 255);
    EXPECT_EQ(w.barB->value(), 1);
    EXPECT_EQ(w.barT->value(), 10);
    EXPECT_EQ(w.sent.first(), "ComboBoxO2=0");
    EXPECT_EQ(w.sent[1], "ComboBoxLanguage=-1");

    // Read as a signed byte, 0xF0 is -16.
    bytes[1] = char(0xF0);  // a negative sensor type selects nothing either
    Load(w, bytes);
    EXPECT_EQ(w.o2->currentIndex(), -1);
}

// The learned start is a table code; a larger stored value comes only from a damaged file and
// reads as no learned start, so that the table is not levelled to its top code.
TEST_F(WindowState, ALearnedStartPastTheTableReadsAsNone) {
    // 255 is the last code accepted and 256 the first one refused, so these two pin the limit from
    // both sides.
    const std::pair<int, int> cases[] = {{65535, 0}, {256, 0}, {255, 255}, {40, 40}};
    for (const auto& [stored, loaded] : cases) {
        StateWindow w;
        // Differs from each expected result, so a load that left the field alone could not pass as
        // one that set it to 0.
        w.learnedBegin = 7;
        QByteArray bytes = Hex(kReferenceHex);
        bytes[21] = char(stored >> 8);
        bytes[22] = char(stored & 0xFF);
        Load(w, bytes);
        EXPECT_EQ(w.learnedBegin, loaded) << "stored " << stored;
    }
}

TEST_F(WindowState, DisplayFlagsAreSavedBackAsZeroOrOne) {
    StateWindow w;
    for (const auto& [in, out] : {std::pair{7, 1}, {0, 0}, {1, 1}}) {
        QByteArray bytes = Hex(kReferenceHex);
        bytes[2] = char(in);
        bytes[3] = char(in);
        bytes[4] = char(in);
        Load(w, bytes);
        // Looks at the partner buttons because the checked button of an exclusive pair cannot
        // simply be unchecked: a stored 0 takes effect by the other button being turned on.
        EXPECT_EQ(w.Option("RadioButtonO2ShowN")->isChecked(), in == 0);
        EXPECT_EQ(w.Option("RadioButtonTPSPercent")->isChecked(), in == 0);
        const QByteArray saved = Saved(w);
        for (int i : {2, 3, 4}) EXPECT_EQ(saved[i], char(out)) << in << " at " << i;
    }
}

TEST_F(WindowState, ShortFileAppliesOnlyTheFieldsItHoldsWhole) {
    StateWindow w;
    // Neither number matches the reference record's 0 and 255, so a range taken from the file by
    // mistake would show.
    w.xrpm = XrpmTable{5, 6};
    w.Option("RadioButtonO2ShowVAFR")->setChecked(false);
    w.Option("RadioButtonO2ShowN")->setChecked(true);
    const QByteArray before = Saved(w);
    // Language 1, type 3, VAFR on, Toyota up, percent display; the two-byte values stay.
    Load(w, Hex(kReferenceHex).left(5));
    EXPECT_TRUE(messages.Shown.isEmpty());
    const QByteArray after = Saved(w);
    EXPECT_EQ(after.left(5), Hex(kReferenceHex).left(5));
    EXPECT_EQ(after.mid(5), before.mid(5));
    EXPECT_TRUE(w.Option("RadioButtonO2ShowVAFR")->isChecked());
    EXPECT_FALSE(w.Option("RadioButtonO2ShowN")->isChecked());

    // TpsMin is held whole at 11 bytes, TpsMax is not; nothing after it applies.
    QByteArray record = Hex(kReferenceHex);
    record[9] = 0x00;
    record[10] = 0x07;
    // The cut falls after byte 11, the high byte of TpsMax. TpsMin takes 00 07 and becomes 7,
    // while TpsMax keeps the 6 it had before.
    Load(w, record.left(12));
    EXPECT_EQ(w.xrpm.TpsMin, 7);
    EXPECT_EQ(w.xrpm.TpsMax, 6);
    const QByteArray cut = Saved(w);
    EXPECT_EQ(cut.mid(13), before.mid(13));

    // An empty file changes nothing but still runs the sensor type's and the language's handlers.
    Load(w, QByteArray());
    EXPECT_EQ(w.sent, (QStringList{"ComboBoxO2=3", "ComboBoxLanguage=1"}));
    EXPECT_EQ(Saved(w), cut);
    EXPECT_TRUE(messages.Shown.isEmpty());

    // Unlike the empty file above, which loads silently, an absent one makes the load return false
    // and report its path.
    EXPECT_FALSE(LoadWindowProgramState(&w, w.Fields(), Path("absent.cfg")));
    EXPECT_EQ(messages.Shown, QStringList{Path("absent.cfg") + " Config file load error"});
}

TEST_F(WindowState, MissingControlsAreSkippedAndAThrowingHandlerIsReported) {
    QWidget bare;
    auto* language = new QComboBox(&bare);
    language->setObjectName("ComboBoxLanguage");
    language->addItems({"Русский", "English"});
    int learned = 3;
    // Only the learned start gets a place to live. For the controls and fields that are absent,
    // the save writes ProgramState's start values, which is why expected differs from a default
    // record in that one field.
    ProgramStateFields fields;
    fields.LearnedBegin = &learned;
    SaveWindowProgramState(&bare, fields, Path());
    ProgramState expected;
    expected.LearnedBegin = 3;
    EXPECT_EQ(ReadAllBytes(Path()), EncodeProgramState(expected));

    QObject::connect(language, &QComboBox::currentIndexChanged, &bare,
                     [](int) { throw std::runtime_error("language failed"); });
    WriteAllBytes(Path(), Hex(kReferenceHex));
    EXPECT_FALSE(LoadWindowProgramState(&bare, fields, Path()));
    EXPECT_EQ(messages.Exceptions, QStringList{"language failed"});
    // The combo box takes its new index before it sends the signal, so the selection stays
    // although the handler threw.
    EXPECT_EQ(language->currentIndex(), 1);
    // The record holds 0 for this field, so the 3 could not have survived if the load had gone on.
    EXPECT_EQ(learned, 3);  // the steps after the failure did not run
}

}  // namespace

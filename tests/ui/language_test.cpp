// The interface texts in Russian and English, found by control name.
#include "ui/Language.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QValueAxis>
#include <memory>
#include <ostream>

#include "GuiSupport.h"
#include "ProgressModels.h"
#include "TestSupport.h"
#include "charts/DashboardChartView.h"
#include "charts/TableChartView.h"
#include "log/Log_iat_ect_corr.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

// Readable strings in failure messages.
static void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// The visible text of a named control of the window: a page's tab, a caption or a title.
QString ShownText(QWidget* window, const char* name) {
    // The search covers all nested children and gives null for an unknown name. Every cast below
    // then fails too, so the function ends at "<missing>", and the comparison fails with a
    // readable value instead of a crash.
    QObject* o = window->findChild<QObject*>(QLatin1String(name));
    // A page doesn't hold its own tab text, so its owner has to be found. The direct parent of a
    // page is the stack inside the tab widget, hence the walk upwards. Labels and buttons are
    // widgets as well and take this walk, but indexOf gives -1 for anything that isn't itself a
    // page, so they fall through to the casts below.
    if (auto* page = qobject_cast<QWidget*>(o)) {
        for (QWidget* up = page->parentWidget(); up; up = up->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(up); tabs && tabs->indexOf(page) >= 0)
                return tabs->tabText(tabs->indexOf(page));
    }
    if (auto* l = qobject_cast<QLabel*>(o)) return l->text();
    // The common base class covers both the check boxes and the push buttons.
    if (auto* b = qobject_cast<QAbstractButton*>(o)) return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(o)) return g->title();
    if (auto* act = qobject_cast<QAction*>(o)) return act->text();
    // Also reached by an object of a kind not handled above, such as a tool bar.
    return "<missing>";
}

// A window with the named controls of each kind the texts go to.
class LanguageWindow : public QWidget {
public:
    LanguageWindow() {
        auto* pages = Named(new QTabWidget(this), "MainPageControl");
        // All five tabs start with the text " 1 ". The expected texts keep it for MainTabSheet in
        // both languages, while the other tabs that are checked must change.
        for (const char* name :
             {"MainTabSheet", "TableTabSheet", "LogTabSheet", "DashboardTabSheet", "SetupTabSheet"})
            pages->addTab(Named(new QWidget, name), " 1 ");
        // The inner tab widget sits on a page of the outer one, so this has to come after the loop
        // that makes the pages: Page() finds them by name. ShownText meets the inner tab widget
        // first when it walks up from these two sheets.
        auto* tablePages = Named(new QTabWidget(Page("TableTabSheet")), "TablePageControl");
        tablePages->addTab(Named(new QWidget, "TabSheetTableGraph"), "");
        tablePages->addTab(Named(new QWidget, "TabSheetTableCompare"), "");
        for (const char* name : {"LabelType", "LabelEnrichmentFactor", "LabelSmooth", "LabelSm",
                                 "LabelTpsThrhd", "LabelMafBeg", "LabelAttention"})
            Named(new QLabel(this), name);
        // The start position matters: the language moves this label to x 180 or 56, and
        // ExpectTexts checks that y is still 40.
        Named(new QLabel(this), "LabelFollowFUpgrade")->move(10, 40);
        Named(new QCheckBox(this), "CheckBoxIdleSwitch");
        Named(new QPushButton(this), "ButtonCalibrateKMA");
        Named(new QGroupBox(this), "GroupBoxCorr");
        Named(new QPlainTextEdit(this), "Memo1")->setPlainText("design text");
        for (const char* name : {"ChartTableGraph", "ChartCompare"}) AddChart(name);
        AddBars();
    }

    QWidget* Page(const char* name) { return findChild<QWidget*>(name); }
    // Titles come in the order the axes were added, left before right, so the first entry is the
    // one a language changes.
    QStringList AxisTitles(const char* chart) {
        QStringList titles;
        for (auto* axis : findChild<QChartView*>(chart)->chart()->axes(Qt::Vertical))
            titles.append(axis->titleText());
        return titles;
    }
    // Splitting an empty string gives a list with one empty string, so an empty memo is handled
    // apart to give a list of size 0. Blank lines inside the text are kept: "a\n\nb" gives three
    // entries.
    QStringList MemoLines() {
        const QString text = findChild<QPlainTextEdit*>("Memo1")->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split('\n');
    }

    QAction* tableOneToOneItem = nullptr;  // an unnamed item of the table bar
    // The action that stands for the whole submenu on the compare bar. It has no name either, so
    // the tests reach it through this pointer, which doesn't own it.
    QAction* compareOpenItem = nullptr;

private:
    // Returns the pointer with its own type, so a call can be wrapped around new and still be
    // followed by move() or setPlainText().
    template <class T>
    T* Named(T* object, const char* name) {
        object->setObjectName(name);
        return object;
    }
    // Both axes start as "design". Only the left one may be retitled, so the right one shows
    // whether a language writes too much. The chart takes ownership of each axis.
    void AddChart(const char* name) {
        auto* view = Named(new QChartView(this), name);
        for (auto side : {Qt::AlignLeft, Qt::AlignRight}) {
            auto* axis = new QValueAxis;
            axis->setTitleText("design");
            view->chart()->addAxis(axis, side);
        }
    }
    // The window is the parent, which lets findChild find the action by name. Bars and menus only
    // refer to it, so one action can stand on two bars.
    QAction* Action(const char* name, const char* text) {
        return Named(new QAction(text, this), name);
    }
    // The order of the items counts, because those without a name are reached by their position on
    // the bar.
    void AddBars() {
        auto* log = Named(new QToolBar(this), "ActionMainMenuBarLogGraph");
        log->addAction(Action("LogFileOpen", "design"));
        log->addAction(Action("LogFileSave", "design"));

        // The bar's item 0 is the menu's own action, which must become "Open". The two actions
        // inside the menu are named and must keep "&Tab1" and "T&ab2".
        auto* compare = Named(new QToolBar(this), "ActionMainMenuBarTableCompare");
        auto* openMenu = new QMenu("design", this);
        openMenu->addAction(Action("FileOpenCompare", "&Tab1"));
        openMenu->addAction(Action("FileOpenCompare2", "T&ab2"));
        compareOpenItem = openMenu->menuAction();
        compare->addAction(compareOpenItem);

        auto* table = Named(new QToolBar(this), "ActionMainMenuBarTableGraph");
        // One action for two bars. The table bar's text is "Read from Converter" and the
        // dashboard's is "Read from converter", so the small c expected in ExpectTexts shows which
        // bar was written last.
        auto* read = Action("ActionReadCoverter", "design");
        table->addAction(Action("TabFileOpen", "design"));
        table->addAction(Action("TabFileSave", "design"));
        // Separators are actions too and take an index: open 0, save 1, separator 2, the 1:1 item
        // 3, separator 4, read 5. These match the positions listed for the main window's table
        // bar.
        table->addSeparator();
        tableOneToOneItem = table->addAction("design");  // no name: found by its index
        table->addSeparator();
        table->addAction(read);

        // Start is item 0 here but item 3 in the main window, so its text can only be right in
        // both if the action isn't picked by position alone.
        auto* dash = Named(new QToolBar(this), "ActionMainMenuBarDashboard");
        dash->addAction(Action("ActionStart", "design"));
        dash->addAction(read);
    }
};

// The texts are UTF-8 literals and are compared exactly, so a trailing space, as in "Enrichment ",
// is part of the expected value.
struct TextCase {
    const char* control;
    const char* english;
    const char* russian;
};

// A few texts of each operation and each kind of control.
const TextCase kTexts[] = {
    {"LabelType", "Type", "Тип"},
    {"CheckBoxIdleSwitch", "Idle switch", "Концевик ХХ"},
    {"ButtonCalibrateKMA", "Run calibration", "Калибровать датчик"},
    {"LabelEnrichmentFactor", "Enrichment ", "Обогащение "},
    {"LabelSmooth", "Smoothing", "Сглаживание"},
    {"LabelSm", "Smoothing", "Сглаживание"},
    {"LabelTpsThrhd", "Table 2 threshold", "Переход на таб.№2"},
    {"GroupBoxCorr", "Correction", "Коррекция"},
    {"LabelMafBeg", "MAF beg.", "MAF нач."},
    {"LabelAttention", "Attention!!!", "Внимание!!!"},
    {"LabelFollowFUpgrade", "Follow firmware upgrade instructions carefully",
     "Строго соблюдайте инструкцию по обновлению прошивки устройства"},
    {"LogFileOpen", "Open", "Открыть"},
    {"LogFileSave", "Save", "Сохранить"},
    {"ActionStart", "Start", "Старт"},
    {"FileOpenCompare", "&Tab1", "&Tab1"},  // the menu's own items keep their captions
};

// The names are those of tab pages, and ShownText reads the text from the tab widget that holds
// the page.
const TextCase kTabs[] = {
    {"MainTabSheet", " 1 ", " 1 "},
    {"TableTabSheet", "2 Conversion Table", "2 Таблица Замены"},
    {"SetupTabSheet", "5 Options/Setup", "5 Настройки"},
    {"TabSheetTableCompare", "Comparison", "Утилита сранения таблиц"},
};

class Language : public ::testing::Test {
protected:
    // Runs before each test, so each starts with a new window that has its design texts. The
    // application comes first because Qt can't create a widget without one.
    void SetUp() override {
        EnsureGuiApplication();
        window = std::make_unique<LanguageWindow>();
        // The lambda and the pointers below refer to members of the fixture, which also holds the
        // hooks, so they stay valid for the whole test.
        hooks.SetLogAxisTitles = [this](const QString& value, const QString& time) {
            logAxes = {value, time};
        };
        hooks.ProgressWindow = &progress;
        hooks.SoundFolder = &soundFolder;
    }

    // Checks everything a language change writes except the memo and the sound folder. Those two
    // don't follow the texts when the index is neither language, so the tests check them on their
    // own.
    void ExpectTexts(int language) {
        const bool en = language == kEnglish;
        for (const TextCase& t : kTexts)
            EXPECT_EQ(ShownText(window.get(), t.control), U(en ? t.english : t.russian))
                << t.control;
        for (const TextCase& t : kTabs)
            EXPECT_EQ(ShownText(window.get(), t.control), U(en ? t.english : t.russian))
                << t.control;
        EXPECT_EQ(window->findChild<QWidget*>("LabelFollowFUpgrade")->pos(),
                  QPoint(en ? 180 : 56, 40));
        // The 1:1 item and the submenu action have no names for ShownText to look up, so the
        // stored pointers are used.
        EXPECT_EQ(window->tableOneToOneItem->text(), en ? "1:1 Table" : U("Замена 1:1"));
        EXPECT_EQ(window->compareOpenItem->text(), en ? "Open" : U("Открыть"));
        // Shown on two bars, the action carries the later bar's text.
        EXPECT_EQ(ShownText(window.get(), "ActionReadCoverter"),
                  en ? "Read from converter" : U("Считать из конвертера"));
        const QString axis =
            en ? "Converter OUT, IAT and ECT Corrs" : U("Выход конв., IAT и ECT коррекции");
        // The second title belongs to the right axis and must still be the one set at
        // construction.
        EXPECT_EQ(window->AxisTitles("ChartTableGraph"), (QStringList{axis, "design"}));
        EXPECT_EQ(window->AxisTitles("ChartCompare"), (QStringList{axis, "design"}));
        // The hook receives the value axis title first and the time axis title second.
        const QStringList logTitles = en ? QStringList{"Signal Level", "Time"}
                                         : QStringList{U("Уровень Сигнала"), U("Время")};
        EXPECT_EQ(logAxes, logTitles);
        EXPECT_EQ(progress.Caption, en ? "Writing table" : U("Запись таблицы"));
    }

    std::unique_ptr<LanguageWindow> window;
    LanguageHooks hooks;
    QStringList logAxes;
    ProgressWindowModel progress;
    QString soundFolder = "Sound/En/";
};

TEST_F(Language, SwitchingBackAndForthWritesEveryTextOfTheLanguage) {
    // The first round replaces the design texts. The later ones go through both directions, so a
    // control that is written in one language only would keep the old text and fail.
    for (int language : {kEnglish, kRussian, kEnglish, kRussian}) {
        SCOPED_TRACE(language);
        SetLanguage(window.get(), language, hooks);
        ExpectTexts(language);
        EXPECT_EQ(soundFolder, language == kEnglish ? "Sound/En/" : "Sound/Ru/");
    }
}

TEST_F(Language, HotKeyHelpFillsTheMemoLineByLine) {
    SetLanguage(window.get(), kEnglish, hooks);
    const QStringList en = window->MemoLines();
    // An assertion rather than an expectation, because the indexes below, up to 27, would be out
    // of range in a shorter list. The count also shows that "design text" was replaced and not
    // added to.
    ASSERT_EQ(en.size(), 28);
    EXPECT_EQ(en[0], "'F1...F12' - Parameter selection for editing with arrows");
    // Blank lines separate groups of keys and must survive as lines of their own.
    EXPECT_EQ(en[3], "");
    EXPECT_EQ(en[8], U("'↑↓' - Manual adjustment, change parameter, change table point"));
    // A continuation line, indented by 61 spaces to stand under the text of the line before.
    EXPECT_EQ(en[11], QString(61, ' ') + "change correction window width,");
    EXPECT_EQ(en[27], "'R' - Full reset of the converter!");

    // The same memo is filled again: 28 lines, not 56, means the English help was cleared first.
    SetLanguage(window.get(), kRussian, hooks);
    const QStringList ru = window->MemoLines();
    ASSERT_EQ(ru.size(), 28);
    EXPECT_EQ(ru[10], U("'←/→',Shift +'←/→', CTRL+'←/→' - Изменние положения границ коррекции,"));
    EXPECT_EQ(ru[12], QString(61, ' ') + U("положения границ коррекции по точкам"));
    EXPECT_EQ(ru[14], U("DEL - удалить статус  обучености точки"));
    EXPECT_EQ(ru[19], U("'Enter'-Внести  коррекцию в таблицу"));
    // Ties the memo to HotKeyHelpLines, which the main window test uses as its expected value.
    EXPECT_EQ(HotKeyHelpLines(kRussian), ru);
}

TEST_F(Language, OtherIndexGivesRussianTextsEmptyHelpAndKeepsTheSoundFolder) {
    // A value below the two languages, the first one above them, and a large one. A combo box
    // without a selection has the index -1.
    for (int language : {-1, 2, 255}) {
        SCOPED_TRACE(language);
        // Going through English first gives each round a known start: English texts, a filled memo
        // and the English sound folder. Russian texts and an empty memo can then only come from
        // the second call, and an unchanged folder shows that this call left it alone.
        SetLanguage(window.get(), kEnglish, hooks);
        SetLanguage(window.get(), language, hooks);
        ExpectTexts(kRussian);
        EXPECT_TRUE(window->MemoLines().isEmpty());
        EXPECT_EQ(soundFolder, "Sound/En/");
    }
}

TEST_F(Language, MissingControlsAndHooksAreSkipped) {
    // A window without children: every lookup by name fails, and the call has to get through all
    // the same.
    QWidget bare;
    SetLanguage(&bare, kRussian, hooks);
    // Even without a window the hooks are served. The call before this one was Russian, so the
    // English values checked below must come from here.
    SetLanguage(nullptr, kEnglish, hooks);
    EXPECT_EQ(progress.Caption, "Writing table");
    EXPECT_EQ(soundFolder, "Sound/En/");
    EXPECT_EQ(logAxes, (QStringList{"Signal Level", "Time"}));
    // Emptied so that the last check can tell whether the call without hooks still reached the
    // fixture's lambda.
    logAxes.clear();
    SetLanguage(window.get(), kRussian);  // no hooks at all
    EXPECT_EQ(ShownText(window.get(), "LabelType"), U("Тип"));
    EXPECT_TRUE(logAxes.isEmpty());
}

TEST(SoundFolder, FollowsLanguagesZeroAndOneOnly) {
    // The start value is neither of the two folders, so a fallback to one of them for index 7
    // would show.
    QString folder = "unchanged";
    SetSoundFolder(7, folder);
    EXPECT_EQ(folder, "unchanged");
    SetSoundFolder(kRussian, folder);
    EXPECT_EQ(folder, "Sound/Ru/");
    SetSoundFolder(kEnglish, folder);
    EXPECT_EQ(folder, "Sound/En/");
}

// ---- the main window itself ----

const TextCase kWindowTexts[] = {
    {"TableTabSheet", "2 Conversion Table", "2 Таблица Замены"},
    {"LogTabSheet", "3 Log Graph", "3 Графики лога"},
    {"DashboardTabSheet", "4 Dashboard", "4 Панель приборов"},
    {"SetupTabSheet", "5 Options/Setup", "5 Настройки"},
    {"TabSheetTableGraph", "Table Graph", "График таблицы замены"},
    {"TabSheetTableCompare", "Comparison", "Утилита сранения таблиц"},
    {"TabSheetFirmwareUpdate", "Firmware Update", "Обновление прошивки"},
    {"CheckBoxFirmwareRecovery", "Firmware Recovery", "Восстановление прошивки"},
    {"GroupBoxContactlessSettings", "Contactless sensor settings",
     "Настройки бесконтактного датчика"},
    {"LabelType", "Type", "Тип"},
    {"LabelAngle", "Angle", "Раб. угол"},
    {"LabelDirection", "Direction", "Направл-е"},
    {"LabelCalibration", "Calibrate at", "Калибровка"},
    {"ButtonCalibrateKMA", "Run calibration", "Калибровать датчик"},
    {"LabelInvertSwitches", "Invert", "Инвертировать"},
    {"CheckBoxIdleSwitch", "Idle switch", "Концевик ХХ"},
    {"CheckBoxFullSwitch", "Full load switch", "Концевик полной нагрузки"},
    {"LabelSmooth", "Smoothing", "Сглаживание"},
    {"LabelEnrichment", "Enrichment", "Обогащение УН"},
    {"LabelTpsThreshold", "Table 2 threshold", "Переход на таб.№2"},
    {"LabelMafTime", "MAF sampling time", "Время выборки MAF"},
    {"LabelMafTimeCompare", "MAF samp. 1/100sec", "Выб-ка MAF 1/100сек"},
    {"LabelThreshold", "Threshold", "Порог срабатывания"},
    {"LabelEnrichmentFactor", "Enrichment ", "Обогащение "},
    {"LabelEnleanmentFactor", "Enleanment ", "Спад обогащения "},
    {"LabelThresholdCompare", "Threshold", "Порог"},
    {"LabelSm", "Smoothing", "Сглаживание"},
    {"LabelEnrch", "Enrichment", "Обогащение УН"},
    {"LabelTpsThrhd", "Table 2 threshold", "Переход на таб.№2"},
    {"GroupBoxCorr", "Correction", "Коррекция"},
    {"LabelMafBeg", "MAF beg.", "MAF нач."},
    {"LabelMafEnd", "MAF end", "MAF кон."},
    {"LabelAttention", "Attention!!!", "Внимание!!!"},
    {"LabelFollowFUpgrade", "Follow firmware upgrade instructions carefully",
     "Строго соблюдайте инструкцию по обновлению прошивки устройства"},
};

// The item is an index into the bar's actions(), where separators count as well.
struct BarCase {
    const char* bar;
    int item;
    const char* english;
    const char* russian;
};

// Read and write are spelled with "Converter" on the table bar and "converter" on the dashboard.
// The comparison is exact, so each bar must get its own spelling.
const BarCase kWindowBarItems[] = {
    {"ActionMainMenuBarLogGraph", 0, "Open", "Открыть"},
    {"ActionMainMenuBarLogGraph", 1, "Save", "Сохранить"},
    {"ActionMainMenuBarTableCompare", 0, "Open", "Открыть"},
    {"ActionMainMenuBarTableCompare", 1, "Save", "Сохранить"},
    {"ActionMainMenuBarTableGraph", 0, "Open", "Открыть"},
    {"ActionMainMenuBarTableGraph", 1, "Save", "Сохранить"},
    {"ActionMainMenuBarTableGraph", 3, "1:1 Table", "Замена 1:1"},
    {"ActionMainMenuBarTableGraph", 5, "Read from Converter", "Считать из конвертера"},
    {"ActionMainMenuBarTableGraph", 6, "Write to Converter", "Записать в конвертер"},
    {"ActionMainMenuBarDashboard", 0, "Save all", "Сохранить все"},
    {"ActionMainMenuBarDashboard", 1, "Write to converter", "Записать в конвертер"},
    {"ActionMainMenuBarDashboard", 2, "Read from converter", "Считать из конвертера"},
    {"ActionMainMenuBarDashboard", 3, "Start", "Старт"},
    {"ActionMainMenuBarDashboard", 4, "Stop", "Стоп"},
    {"ActionMainMenuBarFirmwareUpgrade", 0, "Update from file", "Обновить из файла"},
    {"ActionMainMenuBarFirmwareUpgrade", 1, "Update from file with table 1:1",
     "Обновить с заменой таблицы 1:1"},
};

// Every text of both languages reaches the control it belongs to in the real window.
TEST(LanguageOfTheMainWindow, ChoosingALanguageReachesEveryControl) {
    EnsureGuiApplication();
    TempCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        // Locals are destroyed in reverse order: the form goes first, while the message recorder
        // still exists, and the directory object outside this block goes last.
        RecordingMessages messages;
        auto form = std::make_unique<TForm1>();
        auto* progress = new TForm2(form.get());
        // Attached before the first language choice, since the title of this window is checked in
        // every round.
        form->AttachProgressWindow(progress);
        // English comes twice, so the way back from Russian is covered too.
        for (int language : {kEnglish, kRussian, kEnglish}) {
            SCOPED_TRACE(language);
            const bool en = language == kEnglish;
            // The user's choice: the box takes the index, then reports the choice.
            form->ComboBoxLanguage->setCurrentIndex(language);
            // Qt sends activated only when the user picks an entry, not for setCurrentIndex, so
            // the signal is emitted by hand to start the language change.
            emit form->ComboBoxLanguage->activated(language);
            for (const TextCase& t : kWindowTexts)
                EXPECT_EQ(ShownText(form.get(), t.control), U(en ? t.english : t.russian))
                    << t.control;
            for (const BarCase& b : kWindowBarItems) {
                auto* bar = form->findChild<QToolBar*>(QLatin1String(b.bar));
                // Both assertions end the test at once, because the next lines would otherwise use
                // a null bar or an index past its last action.
                ASSERT_TRUE(bar) << b.bar;
                ASSERT_LT(b.item, bar->actions().size()) << b.bar;
                EXPECT_EQ(bar->actions()[b.item]->text(), U(en ? b.english : b.russian))
                    << b.bar << " " << b.item;
            }
            const QString axis =
                en ? "Converter OUT, IAT and ECT Corrs" : U("Выход конв., IAT и ECT коррекции");
            // The main window has a third chart, on the dashboard, that takes the same left axis
            // title.
            EXPECT_EQ(form->ChartTableGraph->LeftAxisTitle(), axis);
            EXPECT_EQ(form->ChartCompare->LeftAxisTitle(), axis);
            EXPECT_EQ(form->ChartDashboard->LeftAxisTitle(), axis);
            // Here the two titles land in the log object itself, where the fixture's tests catch
            // them with a lambda.
            EXPECT_EQ(form->MainLog->ValueAxisTitle, en ? "Signal Level" : U("Уровень Сигнала"));
            EXPECT_EQ(form->MainLog->TimeAxisTitle, en ? "Time" : U("Время"));
            EXPECT_EQ(form->LabelFollowFUpgrade->x(), en ? 180 : 56);
            // Only the transfer into the memo is checked here, line by line. The wording of single
            // lines is covered by the hot key test above.
            EXPECT_EQ(form->Memo1->toPlainText().split('\n'), HotKeyHelpLines(language));
            EXPECT_EQ(progress->windowTitle(), en ? "Writing table" : U("Запись таблицы"));
            EXPECT_EQ(form->SoundFolder, en ? "Sound/En/" : "Sound/Ru/");
        }
    }
}

}  // namespace

/*
 * Switches the visible texts between English and Russian by writing captions from fixed tables
 * onto controls looked up by object name. SetLanguage runs the individual setters; each can also
 * be called alone. Controls that are not found are skipped, so a window may hold just some of
 * them. Targets that are not looked up in the window, such as the log axes, the progress window
 * and the sound folder, are reached through LanguageHooks.
 */
#include "ui/Language.h"

#include <QAbstractAxis>
#include <QAbstractButton>
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "charts/DashboardChartView.h"
#include "charts/TableChartView.h"
#include "common/Progress.h"

namespace {

// One control's text in both languages (UTF-8 literals).
struct ControlText {
    // Must equal the control's object name exactly; a control renamed elsewhere would silently
    // keep its old text.
    const char* control;
    const char* english;
    const char* russian;
};

// One item of an action bar. The item is found by its action's name or, for an item that opens
// a menu (viaMenu), by the name of an action in that menu; failing both, by its index on the bar.
struct BarItemText {
    const char* bar;
    // Counts from 0 over all of the bar's actions, separators included.
    int item;
    const char* action;
    bool viaMenu;
    const char* english;
    const char* russian;
};

// Tab pages and ordinary controls share this table, as SetCaption works out for each name where
// its text belongs.
const ControlText kTabTexts[] = {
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
};

// Names are compared letter by letter, ActionReadCoverter included. Some actions appear under two
// bars with slightly different wording; if one action object sits on both bars, the later row's
// text is the one it keeps.
const BarItemText kBarItemTexts[] = {
    {"ActionMainMenuBarLogGraph", 0, "LogFileOpen", false, "Open", "Открыть"},
    {"ActionMainMenuBarLogGraph", 1, "LogFileSave", false, "Save", "Сохранить"},
    {"ActionMainMenuBarTableCompare", 0, "FileOpenCompare", true, "Open", "Открыть"},
    {"ActionMainMenuBarTableCompare", 1, "FileSaveAsCompare", true, "Save", "Сохранить"},
    {"ActionMainMenuBarTableGraph", 0, "TabFileOpen", false, "Open", "Открыть"},
    {"ActionMainMenuBarTableGraph", 1, "TabFileSave", false, "Save", "Сохранить"},
    {"ActionMainMenuBarTableGraph", 3, "ActionTableOneToOne", false, "1:1 Table", "Замена 1:1"},
    {"ActionMainMenuBarTableGraph", 5, "ActionReadCoverter", false, "Read from Converter",
     "Считать из конвертера"},
    {"ActionMainMenuBarTableGraph", 6, "ActionWriteConverter", false, "Write to Converter",
     "Записать в конвертер"},
    {"ActionMainMenuBarDashboard", 0, "ActionSaveALL", false, "Save all", "Сохранить все"},
    {"ActionMainMenuBarDashboard", 1, "ActionWriteConverter", false, "Write to converter",
     "Записать в конвертер"},
    {"ActionMainMenuBarDashboard", 2, "ActionReadCoverter", false, "Read from converter",
     "Считать из конвертера"},
    {"ActionMainMenuBarDashboard", 3, "ActionStart", false, "Start", "Старт"},
    {"ActionMainMenuBarDashboard", 4, "ActionStop", false, "Stop", "Стоп"},
    {"ActionMainMenuBarFirmwareUpgrade", 0, "FileOpenFirmware", false, "Update from file",
     "Обновить из файла"},
    {"ActionMainMenuBarFirmwareUpgrade", 1, "ActionUpgradeFirmwareOneToOne", false,
     "Update from file with table 1:1", "Обновить с заменой таблицы 1:1"},
};

// The same wording recurs under several names because each control is looked up by its own name; a
// changed text has to be changed in its copies too.
const ControlText kTableOptionTexts[] = {
    {"LabelSmooth", "Smoothing", "Сглаживание"},
    {"LabelEnrichment", "Enrichment", "Обогащение УН"},
    {"LabelTpsThreshold", "Table 2 threshold", "Переход на таб.№2"},
    {"LabelMafTime", "MAF sampling time", "Время выборки MAF"},
    {"LabelMafTimeCompare", "MAF samp. 1/100sec", "Выб-ка MAF 1/100сек"},
    {"LabelThreshold", "Threshold", "Порог срабатывания"},
    {"LabelEnrichmentFactor", "Enrichment ", "Обогащение "},
    {"LabelEnleanmentFactor", "Enleanment ", "Спад обогащения "},
    {"LabelThresholdCompare", "Threshold", "Порог"},
    // Copies shown on the compare page.
    {"LabelSm", "Smoothing", "Сглаживание"},
    {"LabelEnrch", "Enrichment", "Обогащение УН"},
    {"LabelTpsThrhd", "Table 2 threshold", "Переход на таб.№2"},
};

// The control named here is the first to get the title; SetTableAxisTitles then repeats it on the
// charts listed below.
const ControlText kTableAxisTitle = {"ChartTableGraph", "Converter OUT, IAT and ECT Corrs",
                                     "Выход конв., IAT и ECT коррекции"};
// The charts that show the table chart's value-axis title as well.
const char* const kTableAxisCopies[] = {"ChartCompare", "ChartDashboard"};

const ControlText kCorrectionTexts[] = {
    {"GroupBoxCorr", "Correction", "Коррекция"},
    {"LabelMafBeg", "MAF beg.", "MAF нач."},
    {"LabelMafEnd", "MAF end", "MAF кон."},
};

const ControlText kFirmwareTexts[] = {
    {"LabelAttention", "Attention!!!", "Внимание!!!"},
    {"LabelFollowFUpgrade", "Follow firmware upgrade instructions carefully",
     "Строго соблюдайте инструкцию по обновлению прошивки устройства"},
};

// The continuation lines of the help start under the text of the line above.
constexpr int kHelpIndent = 61;

// Must have as many lines as kHelpRussian: HotKeyHelpLines picks one of the two arrays with a
// conditional expression, which yields an array only when both have the same type, length
// included. With unequal lengths the loop over it would not compile. A leading tab marks a
// continuation line.
const char* const kHelpEnglish[] = {
    "'F1...F12' - Parameter selection for editing with arrows",
    "'S' - Start/stop the dashboard",
    "'Space' - Log marker",
    "",
    "'CTRL+S' - Save all (log + table)",
    "'CTRL+Z' - Undo last action",
    "'CTRL+SHIFT+Z' - Redo last action",
    "",
    "'↑↓' - Manual adjustment, change parameter, change table point",
    "",
    "'←/→', Shift + '←/→', CTRL + '←/→' - Change correction boundary positions,",
    "\tchange correction window width,",
    "\tchange correction boundary positions by points",
    "",
    "DEL - Delete status of trained point",
    "",
    "8 - 1 to 1 table",
    "'Q' - Reset correction to 0",
    "",
    "'Enter' - Apply correction to the table",
    "'I' - Apply correction to the IAT table",
    "'E' - Apply correction to the ECT table",
    "",
    "'A' - Auto-correction/auto-boundaries on/off",
    "'O' - Reset trained points in the correction window",
    "'P' - Reset all trained points",
    "",
    "'R' - Full reset of the converter!",
};

// Line for line the counterpart of kHelpEnglish; add or remove lines in both.
const char* const kHelpRussian[] = {
    "'F1...F12'- Выбор параметра для редактирования стрелками",
    "'S'- Старт/стоп панели приборов",
    "'Пробел' -маркер лога",
    "",
    "'CTRL+S'-Сохранить все (лог+таблица)",
    "'CTRL+Z'- Отмена последнего действия",
    "'CTRL+SHIFT+Z' -Повтор последнего действия",
    "",
    "'↑↓'- Ручная коррекция , изменение параметра, изменение точки таблицы",
    "",
    "'←/→',Shift +'←/→', CTRL+'←/→' - Изменние положения границ коррекции,",
    "\tширины окна коррекции,",
    "\tположения границ коррекции по точкам",
    "",
    "DEL - удалить статус  обучености точки",
    "",
    "8- таблица 1 к 1",
    "'Q'- сброс коррекции =0",
    "",
    "'Enter'-Внести  коррекцию в таблицу",
    "'I'-Внести коррекцию в таблицу IAT",
    "'E'-Внести коррекцию в таблицу ECT",
    "",
    "'A'- Автокоррекция/автограницы вкл-выкл",
    "'O'-Сброс обученных точек в окне коррекции",
    "'P'-Сброс всех обученных точек",
    "",
    "'R'- Полный сброс конвертера!",
};

// Any value other than kEnglish gives the Russian text. The literals are UTF-8, so they need
// fromUtf8 to keep the Cyrillic letters intact.
QString Pick(int language, const char* english, const char* russian) {
    return QString::fromUtf8(language == kEnglish ? english : russian);
}

// The caption of a page inside a tab widget; false when the widget is no such page.
bool SetTabCaption(QWidget* page, const QString& text) {
    // A page's direct parent is the tab widget's internal stack, not the tab widget itself, hence
    // the climb. Each tab widget met is asked about the page itself, not about the ancestor just
    // passed. A label lying somewhere inside a page therefore gets -1 everywhere and is not
    // mistaken for the page.
    for (QWidget* up = page->parentWidget(); up; up = up->parentWidget()) {
        auto* tabs = qobject_cast<QTabWidget*>(up);
        const int index = tabs ? tabs->indexOf(page) : -1;
        if (index < 0) continue;
        tabs->setTabText(index, text);
        return true;
    }
    return false;
}

// Writes the caption of whatever kind of control carries the name.
void SetCaption(QWidget* window, const char* name, const QString& text) {
    // Searched as a plain QObject because the name may belong to an action, which is not a widget.
    // If nothing is found, both casts below give null and the function ends without effect.
    QObject* found = window->findChild<QObject*>(QLatin1String(name));
    if (auto* action = qobject_cast<QAction*>(found)) action->setText(text);
    auto* widget = qobject_cast<QWidget*>(found);
    // The tab test comes before the tests by type, so a page that is itself a group box gets its
    // text on the tab and not as its title.
    if (!widget || SetTabCaption(widget, text)) return;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    }
}

// The array is taken by reference so that its length N is deduced and new rows need no count kept
// elsewhere.
template <size_t N>
void SetCaptions(QWidget* window, int language, const ControlText (&texts)[N]) {
    for (const ControlText& t : texts)
        SetCaption(window, t.control, Pick(language, t.english, t.russian));
}

// The menu an item opens: its own, or that of the tool button that shows it.
QMenu* ItemMenu(const QWidget* bar, QAction* item) {
    // A menu may be attached to the action or just to the tool button showing it. The second kind
    // is reachable only through a QToolBar; for other bars the result is then null.
    if (QMenu* menu = item->menu()) return menu;
    auto* toolBar = qobject_cast<const QToolBar*>(bar);
    auto* button = toolBar ? qobject_cast<QToolButton*>(toolBar->widgetForAction(item)) : nullptr;
    return button ? button->menu() : nullptr;
}

bool MenuHolds(const QMenu* menu, const QString& actionName) {
    if (!menu) return false;
    const auto actions = menu->actions();
    // Looks at the menu's direct entries only; an action inside a submenu does not count.
    return std::any_of(actions.begin(), actions.end(),
                       [&](const QAction* a) { return a->objectName() == actionName; });
}

// Searches by name over the whole bar first, so items may be reordered without touching the table.
// For a viaMenu row the match is made on a menu entry, but the bar item that opens the menu is
// returned: the row for FileOpenCompare captions the item whose menu holds that action.
QAction* FindBarItem(const QWidget* bar, const BarItemText& t) {
    const QString name = QString::fromLatin1(t.action);
    const auto items = bar->actions();
    for (QAction* item : items) {
        if (t.viaMenu ? MenuHolds(ItemMenu(bar, item), name) : item->objectName() == name) {
            return item;
        }
    }
    // An unnamed item at the bar's index stands for the action (a bar of its own items).
    QAction* atIndex = t.item < items.size() ? items[t.item] : nullptr;
    // The index is trusted only for an item without a name. If "ActionTableOneToOne" is not found,
    // entry 3 is used when it exists, is no separator and is unnamed; a named item there is some
    // other action and must keep its caption.
    if (atIndex && !atIndex->isSeparator() && atIndex->objectName().isEmpty()) return atIndex;
    return nullptr;
}

void SetBarItemText(QWidget* bar, QAction* item, const QString& text) {
    item->setText(text);
    // A button that shows the item without being bound to it (a widget on the bar) as well.
    auto* toolBar = qobject_cast<QToolBar*>(bar);
    auto* button =
        toolBar ? qobject_cast<QAbstractButton*>(toolBar->widgetForAction(item)) : nullptr;
    auto* toolButton = qobject_cast<QToolButton*>(button);
    // A tool button whose default action is the item takes over the new text by itself. Other
    // buttons, including plain ones that are no QToolButton, have to be written directly.
    if (button && !(toolButton && toolButton->defaultAction() == item)) button->setText(text);
}

// The chart widgets keep the title themselves, so that it survives a rebuild of their axes; a
// bare chart view gets it on its left axis.
void SetLeftAxisTitle(QWidget* window, const char* chartName, const QString& title) {
    auto* named = window->findChild<QWidget*>(QLatin1String(chartName));
    // The two chart widgets are tried first and end the function, so the axis loop below serves
    // only other chart views. A name that is not found passes all the casts as null and changes
    // nothing.
    if (auto* table = dynamic_cast<TableChartView*>(named)) return table->SetLeftAxisTitle(title);
    if (auto* dash = dynamic_cast<DashboardChartView*>(named)) return dash->SetLeftAxisTitle(title);
    auto* view = qobject_cast<QChartView*>(named);
    QChart* chart = view ? view->chart() : nullptr;
    if (!chart) return;
    for (QAbstractAxis* axis : chart->axes(Qt::Vertical)) {
        // A chart may have vertical axes on both sides; those on the right keep their own titles.
        if (axis->alignment() == Qt::AlignLeft) axis->setTitleText(title);
    }
}

void SetTableAxisTitles(QWidget* window, int language) {
    const QString title = Pick(language, kTableAxisTitle.english, kTableAxisTitle.russian);
    SetLeftAxisTitle(window, kTableAxisTitle.control, title);
    for (const char* copy : kTableAxisCopies) SetLeftAxisTitle(window, copy, title);
}

}  // namespace

QStringList HotKeyHelpLines(int language) {
    QStringList lines;
    // An unknown language gives an empty list here, unlike Pick, which would fall back to Russian.
    if (language != kRussian && language != kEnglish) return lines;
    const auto& source = language == kEnglish ? kHelpEnglish : kHelpRussian;
    const QString indent(kHelpIndent, QLatin1Char(' '));
    for (const char* line : source) {
        const QString text = QString::fromUtf8(line);
        // The tab is replaced, not kept: "\tchange correction window width," becomes 61 spaces
        // followed by the text from its second character on.
        lines.append(text.startsWith('\t') ? indent + text.mid(1) : text);
    }
    return lines;
}

void SetTabTexts(QWidget* window, int language) {
    if (window) SetCaptions(window, language, kTabTexts);
}

void SetActionBarTexts(QWidget* window, int language) {
    if (!window) return;
    for (const BarItemText& t : kBarItemTexts) {
        auto* bar = window->findChild<QWidget*>(QLatin1String(t.bar));
        // Each row is resolved on its own, so a missing bar or item skips that row and the
        // remaining ones still apply.
        QAction* item = bar ? FindBarItem(bar, t) : nullptr;
        if (item) SetBarItemText(bar, item, Pick(language, t.english, t.russian));
    }
}

// Also retitles the value axes of the table, compare and dashboard charts, which no caption table
// covers.
void SetTableOptionTexts(QWidget* window, int language) {
    if (!window) return;
    SetTableAxisTitles(window, language);
    SetCaptions(window, language, kTableOptionTexts);
}

void SetLogAxisTexts(int language, const LanguageHooks& hooks) {
    // Without the hook there is no chart to write to. The value-axis title is passed first and the
    // time-axis title second; both are strings, so a swap would compile unnoticed.
    if (!hooks.SetLogAxisTitles) return;
    hooks.SetLogAxisTitles(Pick(language, "Signal Level", "Уровень Сигнала"),
                           Pick(language, "Time", "Время"));
}

void SetCorrectionTexts(QWidget* window, int language) {
    if (window) SetCaptions(window, language, kCorrectionTexts);
}

void SetFirmwareTexts(QWidget* window, int language) {
    if (!window) return;
    SetCaptions(window, language, kFirmwareTexts);
    if (auto* label = window->findChild<QWidget*>(QStringLiteral("LabelFollowFUpgrade"))) {
        // The Russian sentence is longer and starts further left, at x = 56 instead of 180; the
        // height stays as it is. The position is relative to the label's parent and holds only
        // while no layout manages the label.
        label->move(language == kEnglish ? 180 : 56, label->y());
    }
}

void SetHotKeyHelp(QWidget* window, int language) {
    QObject* memo = window ? window->findChild<QObject*>(QStringLiteral("Memo1")) : nullptr;
    // For an unknown language the text is empty, so the memo is cleared.
    const QString text = HotKeyHelpLines(language).join(QLatin1Char('\n'));
    if (auto* plain = qobject_cast<QPlainTextEdit*>(memo)) {
        plain->setPlainText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(memo)) {
        // Set as plain text so that the rich editor does not interpret the help as markup and the
        // runs of leading spaces survive.
        rich->setPlainText(text);
    }
}

void SetWritingFormText(int language, const LanguageHooks& hooks) {
    if (hooks.ProgressWindow) {
        hooks.ProgressWindow->SetCaption(Pick(language, "Writing table", "Запись таблицы"));
    }
}

// Changes the caller's string in place and leaves it alone for any other language. The folder is
// relative and ends in a slash, so a file name can be appended directly.
void SetSoundFolder(int language, QString& folder) {
    if (language == kRussian) folder = QStringLiteral("Sound/Ru/");
    if (language == kEnglish) folder = QStringLiteral("Sound/En/");
}

// A null window is allowed: the setters that need one do nothing, while the hooks are still
// served. No step reads what another has written. A new group of texts needs its setter called
// here to follow a language change.
void SetLanguage(QWidget* window, int language, const LanguageHooks& hooks) {
    SetTabTexts(window, language);
    SetActionBarTexts(window, language);
    SetTableOptionTexts(window, language);
    SetLogAxisTexts(language, hooks);
    SetCorrectionTexts(window, language);
    SetFirmwareTexts(window, language);
    SetHotKeyHelp(window, language);
    SetWritingFormText(language, hooks);
    if (hooks.SoundFolder) SetSoundFolder(language, *hooks.SoundFolder);
}

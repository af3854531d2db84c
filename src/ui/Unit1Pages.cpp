// The main window's five pages and its hidden settings: their controls, names and layout.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "charts/DashboardChartView.h"
#include "charts/LogChartView.h"
#include "charts/TableChartView.h"
#include "common/Messages.h"
#include "common/Modifiers.h"
#include "link/Firmware.h"
#include "link/Rxtx.h"
#include "log/Log_iat_ect_corr.h"
#include "log/Oxygensensor.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/ContactlessSettingsPanel.h"
#include "ui/ProgramStateBinding.h"
#include "ui/Unit1.h"
#include "ui/Unit2.h"

namespace {

// This is the opening size. It equals the minimum in width and exceeds it by 612 - 580 = 32 pixels
// in height, so a fresh window can be made a little lower but no narrower.
constexpr int kClientWidth = 784;
constexpr int kClientHeight = 612;
// The smallest window at which every page's controls fit, in either language: the dashboard
// plot keeps room for its airflow labels beside the legend, the log page's fourteen series
// buttons stay above its time axis, the table chart shows its whole value-axis title and the tab
// column holds all five tabs. A little room is left for wider fonts.
constexpr int kMinimumWidth = 784;
constexpr int kMinimumHeight = 580;
// BuildWindow converts this with fromLatin1, so the text must stay within Latin-1; a Cyrillic
// caption would need fromUtf8 there.
const char* const kCaption = "VorkaConfigurator V3.88";

// Creates a widget under parent and names it as the member that keeps it.
template <class T>
T* Named(QWidget* parent, const char* name) {
    // Qt's parent-child tree owns the result: the parent deletes it, so the pointers handed out
    // here must not be deleted separately. T needs a constructor that takes just a parent widget.
    auto* w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}
// The # operator turns the member's own identifier into the object name, so the two can't drift
// apart. Renaming a member therefore also renames the Qt object, which matters to code that finds
// widgets by name.
#define NEW_CONTROL(member, Type, parent) (member = Named<Type>(parent, #member))

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text) {
    auto* label = Named<QLabel>(parent, name);
    label->setText(text);
    return label;
}
#define NEW_LABEL(member, parent, text) (member = MakeLabel(parent, #member, text))

// A track bar; a vertical one has its minimum at the top, as the window's bars are read.
QSlider* MakeTrackBar(QWidget* parent, const char* name, Qt::Orientation orientation, int min,
                      int max, int position) {
    auto* bar = Named<QSlider>(parent, name);
    bar->setOrientation(orientation);
    // The range has to come before the value. A new QSlider runs from 0 to 99 and clamps what it
    // is given, so setting 255 first would leave the bar at 99 even after the range grew to 255.
    bar->setRange(min, max);
    bar->setValue(position);
    // Qt draws a vertical slider with its minimum at the bottom. Inverting the appearance moves it
    // to the top, and inverting the controls makes the keys and wheel follow the new direction.
    // Thus a vertical bar from 0 to 255 set to 255 starts with its handle at the lower end.
    if (orientation == Qt::Vertical) {
        bar->setInvertedAppearance(true);
        bar->setInvertedControls(true);
    }
    return bar;
}
#define NEW_TRACKBAR(member, parent, orientation, min, max, position) \
    (member = MakeTrackBar(parent, #member, orientation, min, max, position))

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                             bool toggle) {
    // With toggle set, the button stays down until it is clicked again and its state is read with
    // isChecked(); without it, it is a plain push button. Auto-raise is off so that the frame
    // shows even when the mouse is elsewhere.
    auto* button = Named<QToolButton>(parent, name);
    button->setText(caption);
    button->setCheckable(toggle);
    button->setAutoRaise(false);
    return button;
}
#define NEW_SPEEDBUTTON(member, parent, caption, toggle) \
    (member = MakeSpeedButton(parent, #member, caption, toggle))

QProgressBar* MakeGauge(QWidget* parent, const char* name, int min, int max,
                        Qt::Orientation orientation) {
    // QProgressBar ignores a value outside its range instead of clamping it, so callers must limit
    // readings themselves: 7200 sent to a gauge that ends at 7000 would leave the old reading
    // standing.
    auto* gauge = Named<QProgressBar>(parent, name);
    gauge->setOrientation(orientation);
    gauge->setRange(min, max);
    // A fresh progress bar holds the reset state, one below its minimum. Setting the minimum gives
    // it a real first reading, 0 for a gauge that starts at 0.
    gauge->setValue(min);
    // Only a horizontal gauge writes its reading on itself. A vertical one is too narrow for that,
    // so its value needs a label of its own, as BuildDashboardGauges supplies.
    gauge->setTextVisible(orientation == Qt::Horizontal);
    if (orientation == Qt::Vertical) gauge->setMinimumWidth(22);
    return gauge;
}
#define NEW_GAUGE(member, parent, min, max, orientation) \
    (member = MakeGauge(parent, #member, min, max, orientation))

// An up-down with its associated read-only edit: the spin box's own text field carries the
// edit's name.
QSpinBox* MakeUpDown(QWidget* parent, const char* name, const char* editName, int min, int max,
                     int position, QLineEdit*& edit) {
    // The line edit belongs to the spin box and dies with it. It is looked up by type, since Qt
    // creates it under an internal name, and is then renamed. Making just the edit read-only
    // blocks typing while the arrows still step the value, so what it shows stays within the
    // range.
    auto* upDown = Named<QSpinBox>(parent, name);
    upDown->setRange(min, max);
    upDown->setValue(position);
    upDown->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    upDown->setAlignment(Qt::AlignRight);
    edit = upDown->findChild<QLineEdit*>();
    edit->setObjectName(QLatin1String(editName));
    edit->setReadOnly(true);
    return upDown;
}
// This fills two members at once: the spin box through the assignment and its text field through
// the reference parameter. Both must be declared with matching types, QSpinBox* and QLineEdit*.
#define NEW_UPDOWN(member, editMember, parent, min, max, position) \
    (member = MakeUpDown(parent, #member, #editMember, min, max, position, editMember))

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QString& text) {
    auto* edit = Named<QLineEdit>(parent, name);
    edit->setText(text);
    return edit;
}
#define NEW_EDIT(member, parent, text) (member = MakeEdit(parent, #member, text))

// A panel: a framed label whose text is its caption.
QLabel* MakePanel(QWidget* parent, const char* name, const QString& caption) {
    auto* panel = MakeLabel(parent, name, caption);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(2);
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    return panel;
}

QAction* MakeAction(QObject* manager, const char* name, const QString& text, bool enabled) {
    // The action belongs to the manager object, not to a bar or menu, so one action can be shown
    // in several places and is deleted once, with its manager.
    auto* action = new QAction(text, manager);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    return action;
}
// ActionManager1 is used implicitly, so it must exist before the first use of this macro. The
// caption passes through fromUtf8 because many of the captions are Cyrillic literals.
#define NEW_ACTION(member, text, enabled) \
    (member = MakeAction(ActionManager1, #member, QString::fromUtf8(text), enabled))

// A file action keeps its dialog's settings as properties: "DialogKind" ("open" or "save"),
// "DialogFilter" ("Description|*.ext") and "DialogDefaultExt".
void SetFileDialog(QAction* action, const char* kind, const char* filter, const char* ext) {
    // These are dynamic properties, looked up by their string names, so a misspelt name gives an
    // empty value and no compile error. The texts are read as Latin-1, so a description in
    // Cyrillic would come out garbled.
    action->setProperty("DialogKind", QString::fromLatin1(kind));
    action->setProperty("DialogFilter", QString::fromLatin1(filter));
    action->setProperty("DialogDefaultExt", QString::fromLatin1(ext));
}

QToolBar* MakeBar(QWidget* parent, const char* name) {
    // The bars sit in the page's own layout rather than in a tool bar area of the main window, so
    // dragging and floating are switched off.
    auto* bar = Named<QToolBar>(parent, name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return bar;
}

// An item of a bar that shows an action under a caption of its own: it follows the action's
// enabled state and runs the action.
QAction* MirrorItem(QAction* action, QObject* parent) {
    // The caption is copied once, so a later change of the action's text doesn't reach the item;
    // that is what lets it carry a different one. Handlers need to be connected to the original
    // action only, because the item merely triggers it, and trigger() does nothing while the
    // action is disabled.
    auto* item = new QAction(action->text(), parent);
    item->setEnabled(action->isEnabled());
    QObject::connect(action, &QAction::enabledChanged, item, &QAction::setEnabled);
    QObject::connect(item, &QAction::triggered, action, &QAction::trigger);
    return item;
}

// An item of a bar that opens a menu of actions at once.
void AddMenuItem(QToolBar* bar, const char* name, const QString& text,
                 std::initializer_list<QAction*> actions) {
    // The menu only refers to the actions and does not take them over; they stay with their
    // manager. The menu itself is a child of the bar and goes with it.
    auto* menu = new QMenu(bar);
    for (QAction* a : actions) menu->addAction(a);
    auto* item = new QAction(text, bar);
    item->setObjectName(QLatin1String(name));
    item->setMenu(menu);
    bar->addAction(item);
    // The tool button for an item exists only once addAction has run, so this lookup must follow
    // it. Without the instant popup mode, a plain click would trigger the item, which has no work
    // of its own, instead of opening the menu.
    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(item)))
        button->setPopupMode(QToolButton::InstantPopup);
}

// Puts the window's own buttons and labels in a row over the top left corner of a chart, above
// its plot.
void PlaceOnChart(ZoomChartView* area, std::initializer_list<QWidget*> items) {
    // Positions are worked out once, from left to right, with no layout involved: the first widget
    // starts at x = 4, and each following one starts 2 pixels after its neighbour's right edge. A
    // first button 40 pixels wide puts the second at 4 + 40 + 2 = 46.
    int x = 4;
    int bottom = 0;
    for (QWidget* w : items) {
        // setParent hides a widget, even one that was visible before, so show() is needed after
        // it. It also means that a button meant to stay hidden has to be hidden after this
        // function, not before.
        w->setParent(area);
        w->adjustSize();
        w->move(x, 2);
        w->raise();
        w->show();
        x += w->width() + 2;
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. A button 20 pixels
        // high at y = 2 ends at row 21 and gives 22, the height of the band to be kept free. The
        // tallest widget decides.
        bottom = std::max(bottom, w->geometry().bottom() + 1);
    }
    area->KeepTopBandClear(bottom);
}

// A label as wide as the given text, centring what it shows, so that changing texts move
// nothing around it.
void FixWidthToText(QLabel* label, const QString& widest) {
    // The width is measured with the font the label has at this moment, so the window font must be
    // set first. The margins are added because they take room from the text. Anything wider than
    // the given text would be cut off, so pass the longest one that can occur.
    const QMargins m = label->contentsMargins();
    label->setFixedWidth(label->fontMetrics().horizontalAdvance(widest) + m.left() + m.right() +
                         2 * label->margin());
    label->setAlignment(Qt::AlignCenter);
}

QWidget* NamedSheet(QTabWidget* tabs, const char* name, const QString& caption) {
    // The new sheet becomes the last tab, so the order of calls sets the tab indices. addTab moves
    // the sheet into the tab widget's internal stack, so its parent afterwards is no longer the
    // tab widget itself.
    auto* sheet = Named<QWidget>(tabs, name);
    tabs->addTab(sheet, caption);
    return sheet;
}

// A column of a caption, a vertical bar and its value labels.
QVBoxLayout* BarColumn(QLabel* key, QSlider* bar, std::initializer_list<QLabel*> values) {
    // The layout is returned without an owner, and the caller must add it to another layout, which
    // then takes it over and gives the widgets their place. The bar alone has a stretch, so it
    // takes up the spare height; a null key simply leaves out the top caption.
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    if (key) column->addWidget(key, 0, Qt::AlignHCenter);
    column->addWidget(bar, 1, Qt::AlignHCenter);
    for (QLabel* v : values) column->addWidget(v, 0, Qt::AlignHCenter);
    return column;
}

}  // namespace

// ---- construction ----

void TForm1::BuildWindow() {
    // This must run once, before any other code touches the controls, because it fills the member
    // pointers. The steps depend on each other: the font is set first so that widths measured
    // later use it, the actions come next because the page bars show them, and the five sheets
    // must exist before the Build...Page methods fill them.
    setObjectName("Form1");
    setWindowTitle(QString::fromLatin1(kCaption));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(9);
    setFont(font);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kClientWidth, kClientHeight);

    // A plain QObject serves as common owner of the actions. CreateActions hands it to each one,
    // so it has to be created before that call.
    ActionManager1 = new QObject(this);
    ActionManager1->setObjectName("ActionManager1");
    CreateActions();

    NEW_CONTROL(MainPageControl, QTabWidget, this);
    MainPageControl->setTabPosition(QTabWidget::West);
    MainPageControl->setDocumentMode(true);
    setCentralWidget(MainPageControl);
    // The sheets get indices 0 to 4 in this order. The build methods reach them through the
    // members and not by index, but the section headings below count the pages the same way.
    MainTabSheet = NamedSheet(MainPageControl, "MainTabSheet", " 1 ");
    TableTabSheet = NamedSheet(MainPageControl, "TableTabSheet", "2 Conversion Table");
    LogTabSheet = NamedSheet(MainPageControl, "LogTabSheet", "3 Log Graph");
    DashboardTabSheet = NamedSheet(MainPageControl, "DashboardTabSheet", "4 Dashboard");
    SetupTabSheet = NamedSheet(MainPageControl, "SetupTabSheet", "5 Options/Setup");

    BuildConnectionPage();
    BuildTablePage();
    BuildLogPage();
    BuildDashboardPage();
    BuildSetupPage();
    MainPageControl->setCurrentIndex(0);
}

// Each dialog setting is attached right after its action, since SetFileDialog works on the member
// just filled. Reading, writing and Stop start disabled, while the rest can be used from the
// start; bars and menus that show an action pick up this state from it.
void TForm1::CreateActions() {
    NEW_ACTION(LogFileOpen, "Открыть", true);
    SetFileDialog(LogFileOpen, "open", "Log Files|*.log", "");
    NEW_ACTION(LogFileSave, "Сохранить", true);
    SetFileDialog(LogFileSave, "save", "Log Files|*.log", "log");
    NEW_ACTION(TabFileOpen, "Открыть", true);
    SetFileDialog(TabFileOpen, "open", "Tab files|*.tab", ".tab");
    NEW_ACTION(TabFileSave, "Сохранить", true);
    SetFileDialog(TabFileSave, "save", "Tab Files|*.tab", ".tab");
    // The two captions mark different letters, T and a, because both entries sit in the same menu:
    // each then has its own access key. The save pair below does the same.
    NEW_ACTION(FileOpenCompare, "&Tab1", true);
    SetFileDialog(FileOpenCompare, "open", "Tab files|*.tab", ".tab");
    NEW_ACTION(FileOpenCompare2, "T&ab2", true);
    SetFileDialog(FileOpenCompare2, "open", "Tab File|*.tab", ".tab");
    NEW_ACTION(FileSaveAsCompare, "&Tab1", true);
    SetFileDialog(FileSaveAsCompare, "save", "Tab Files|*.tab", ".tab");
    NEW_ACTION(FileSaveAsCompare2, "T&ab2", true);
    SetFileDialog(FileSaveAsCompare2, "save", "Tab File|*.tab", ".tab");
    NEW_ACTION(ActionTableOneToOne, "Замена 1:1", true);
    NEW_ACTION(ActionReadCoverter, "Считать из конвертера", false);
    NEW_ACTION(ActionWriteConverter, "Записать в конвертер", false);
    NEW_ACTION(ActionSaveALL, "Сохранить все", true);
    NEW_ACTION(ActionStart, "Start", true);
    NEW_ACTION(ActionStop, "Stop", false);
    NEW_ACTION(FileOpenFirmware, "Обновить из файла", true);
    SetFileDialog(FileOpenFirmware, "open", "Firmware files|*.enc", "");
    NEW_ACTION(ActionUpgradeFirmwareOneToOne, "Обновить с заменой &1:1", true);
}

// ---- page 0: connection ----

void TForm1::BuildConnectionPage() {
    QWidget* page = MainTabSheet;
    // Typed text is accepted besides the listed entries, and pressing Enter appends it at the end,
    // so the entries already there keep their indices.
    NEW_CONTROL(ComComboBox1, QComboBox, page);
    ComComboBox1->setEditable(true);  // a typed path (a pseudo-terminal, say) is a port too
    ComComboBox1->setInsertPolicy(QComboBox::InsertAtBottom);
    ComComboBox1->setMinimumWidth(200);
    ComComboBox1->lineEdit()->setPlaceholderText(QStringLiteral("COM port"));
    NEW_SPEEDBUTTON(SpeedButtonReconnect, page, QStringLiteral("Reconnect"), false);
    SpeedButtonReconnect->setEnabled(false);
    NEW_LABEL(LabelFirmware, page, QStringLiteral("FW_version V: "));
    NEW_LABEL(LabelHwVersion, page, QStringLiteral("HW_Version: "));
    NEW_LABEL(LabelFOsc, page, QStringLiteral("F_OSC: "));
    // These two stay hidden until something shows them. A layout gives hidden widgets no room, so
    // the column closes up and no gap is left between the firmware label and the check box.
    LabelHwVersion->hide();
    LabelFOsc->hide();
    NEW_CONTROL(ComboBoxLanguage, QComboBox, page);
    // The order counts: index 0 is Russian and index 1 is English. Code that works with the
    // current index depends on it, so a new language belongs at the end.
    ComboBoxLanguage->addItems({QString::fromUtf8("Русский"), QStringLiteral("English")});
    ComboBoxLanguage->setCurrentIndex(0);
    NEW_CONTROL(CheckBoxFirmwareRecovery, QCheckBox, page);
    CheckBoxFirmwareRecovery->setText(QStringLiteral("Firmware Recovery"));

    auto* left = new QVBoxLayout;
    auto* portRow = new QHBoxLayout;
    portRow->addWidget(ComComboBox1, 1);
    portRow->addWidget(SpeedButtonReconnect);
    left->addLayout(portRow);
    // The casts give the braced list a single element type. The widgets are of different classes,
    // and the compiler would not deduce a common base for them.
    for (QWidget* w :
         {static_cast<QWidget*>(LabelFirmware), static_cast<QWidget*>(LabelHwVersion),
          static_cast<QWidget*>(LabelFOsc), static_cast<QWidget*>(CheckBoxFirmwareRecovery),
          static_cast<QWidget*>(ComboBoxLanguage)}) {
        left->addWidget(w);
    }
    left->addStretch(1);

    // A layout can't be given a fixed width, so the column is wrapped in a widget of its own.
    // setLayout also moves the controls, created as children of the page, over to this wrapper.
    auto* leftBox = new QWidget(page);
    leftBox->setLayout(left);
    left->setContentsMargins(0, 0, 0, 0);
    leftBox->setFixedWidth(320);
    auto* top = new QHBoxLayout;
    top->addWidget(leftBox);
    // The box has to exist before BuildContactlessGroup, which fills it through the member. The
    // stretch after it keeps the left column in place whether the box is shown or hidden.
    GroupBoxContactlessSettings = Named<QGroupBox>(page, "GroupBoxContactlessSettings");
    top->addWidget(GroupBoxContactlessSettings);
    top->addStretch(1);
    BuildContactlessGroup();

    NEW_CONTROL(GroupBoxHotKeys, QGroupBox, page);
    GroupBoxHotKeys->setTitle(QStringLiteral("Hot keys"));
    NEW_CONTROL(Memo1, QPlainTextEdit, GroupBoxHotKeys);
    Memo1->setReadOnly(true);
    // Without wrapping, a long line keeps to one row and is reached with the horizontal scroll
    // bar, so the text keeps its line structure at any window width.
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    (new QVBoxLayout(GroupBoxHotKeys))->addWidget(Memo1);

    auto* layout = new QVBoxLayout(page);
    layout->addLayout(top);
    layout->addWidget(GroupBoxHotKeys, 1);
}

void TForm1::BuildContactlessGroup() {
    // The box is hidden explicitly, so showing the page doesn't reveal it; it needs a show() of
    // its own, and its children then appear with it. The four combo boxes are created without
    // entries, so their lists must be filled before a choice can be made from them.
    QGroupBox* box = GroupBoxContactlessSettings;
    box->setTitle(QStringLiteral("Contactless sensor settings"));
    box->hide();
    NEW_LABEL(LabelType, box, QStringLiteral("Type"));
    NEW_LABEL(LabelAngle, box, QStringLiteral("Angle"));
    NEW_LABEL(LabelDirection, box, QStringLiteral("Direction"));
    NEW_LABEL(LabelCalibration, box, QStringLiteral("Calibrate at"));
    NEW_LABEL(LabelInvertSwitches, box, QStringLiteral("Invert"));
    NEW_CONTROL(ComboBoxKmaSensorType, QComboBox, box);
    ComboBoxKmaSensorType->setEditable(true);
    NEW_CONTROL(ComboBoxKmaAngleDegrees, QComboBox, box);
    ComboBoxKmaAngleDegrees->setEditable(true);
    NEW_CONTROL(ComboBoxKmaDirection, QComboBox, box);
    NEW_CONTROL(ComboBoxKmaCalAtMinOrMaxAngle, QComboBox, box);
    NEW_CONTROL(CheckBoxIdleSwitch, QCheckBox, box);
    CheckBoxIdleSwitch->setText(QStringLiteral("Idle switch"));
    NEW_CONTROL(CheckBoxFullSwitch, QCheckBox, box);
    CheckBoxFullSwitch->setText(QStringLiteral("Full load switch"));
    NEW_CONTROL(ButtonCalibrateKMA, QPushButton, box);
    ButtonCalibrateKMA->setText(QStringLiteral("Run calibration"));

    // The grid has three columns: captions, inputs and extras. The type box spans the last two,
    // the calibration button shares the row of the setting it goes with, and the two switches
    // share the last row. Spare width goes to the third column.
    auto* grid = new QGridLayout(box);
    grid->addWidget(LabelType, 0, 0);
    grid->addWidget(ComboBoxKmaSensorType, 0, 1, 1, 2);
    grid->addWidget(LabelAngle, 1, 0);
    grid->addWidget(ComboBoxKmaAngleDegrees, 1, 1);
    grid->addWidget(LabelDirection, 2, 0);
    grid->addWidget(ComboBoxKmaDirection, 2, 1);
    grid->addWidget(LabelCalibration, 3, 0);
    grid->addWidget(ComboBoxKmaCalAtMinOrMaxAngle, 3, 1);
    grid->addWidget(ButtonCalibrateKMA, 3, 2);
    grid->addWidget(LabelInvertSwitches, 4, 0);
    grid->addWidget(CheckBoxIdleSwitch, 4, 1);
    grid->addWidget(CheckBoxFullSwitch, 4, 2);
    grid->setColumnStretch(2, 1);
}

// ---- page 1: replacement table ----

void TForm1::BuildTablePage() {
    NEW_CONTROL(TablePageControl, QTabWidget, TableTabSheet);
    (new QVBoxLayout(TableTabSheet))->addWidget(TablePageControl);
    // layout() returns null until a layout is installed, so this works only after the statement
    // above has created it.
    TableTabSheet->layout()->setContentsMargins(2, 2, 2, 2);
    TabSheetTableGraph = NamedSheet(TablePageControl, "TabSheetTableGraph", "Table Graph");
    TabSheetTableCompare = NamedSheet(TablePageControl, "TabSheetTableCompare", "Comparison");
    BuildTableGraphSheet();
    BuildTableCompareSheet();
}

void TForm1::BuildTableGraphSheet() {
    QWidget* sheet = TabSheetTableGraph;
    ActionMainMenuBarTableGraph = MakeBar(sheet, "ActionMainMenuBarTableGraph");
    QToolBar* bar = ActionMainMenuBarTableGraph;
    bar->addAction(TabFileOpen);
    bar->addAction(TabFileSave);
    bar->addSeparator();
    bar->addAction(ActionTableOneToOne);
    bar->addSeparator();
    bar->addAction(ActionReadCoverter);
    bar->addAction(ActionWriteConverter);

    ChartTableGraph = Named<TableChartView>(sheet, "ChartTableGraph");
    NEW_SPEEDBUTTON(SpeedButtonUndo3, sheet, QStringLiteral("Undo"), false);
    NEW_SPEEDBUTTON(SpeedButtonRedo3, sheet, QStringLiteral("Redo"), false);
    NEW_SPEEDBUTTON(SpeedButton1, sheet, QStringLiteral("+/-"), false);
    NEW_SPEEDBUTTON(ShiftSpeedButton, sheet, QStringLiteral("+Shift"), true);
    NEW_SPEEDBUTTON(CtrlSpeedButton, sheet, QStringLiteral("+Ctrl"), true);
    NEW_SPEEDBUTTON(AltSpeedButton, sheet, QStringLiteral("+Alt"), true);
    // The chart must already exist, since its inner area becomes the parent of these buttons. They
    // are left out of the sheet's layout because they float over the chart.
    PlaceOnChart(ChartTableGraph->ChartArea(), {SpeedButtonUndo3, SpeedButtonRedo3, SpeedButton1,
                                                ShiftSpeedButton, CtrlSpeedButton, AltSpeedButton});
    // PlaceOnChart shows whatever it places, so hiding comes after it. The button is last in the
    // row, so no gap appears where it would be.
    AltSpeedButton->hide();

    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addWidget(ChartTableGraph, 1);
    // This has to be the last step: BuildTableParamBars appends its grid to the sheet's layout and
    // so needs it installed, and the order of adding puts the grid below the chart. The chart has
    // the only stretch and takes the spare height.
    BuildTableParamBars(sheet);
}

void TForm1::BuildTableParamBars(QWidget* sheet) {
    const auto h = Qt::Horizontal;
    // Seven bars share one grid with the hot key labels F1 to F7. Their start positions are
    // repeated by hand in the value labels below, so change both together: TrackBarMafTime starts
    // at 4 and its label says 0.04s, which makes one step a hundredth of a second, and
    // TrackBarEnleanment starts at 50 beside "-50%".
    NEW_TRACKBAR(TrackBarMafSm, sheet, h, 0, 100, 100);
    NEW_TRACKBAR(TrackBarTpsSm, sheet, h, 0, 100, 100);
    NEW_TRACKBAR(TrackBarRpmSm, sheet, h, 0, 100, 100);
    NEW_TRACKBAR(TrackBarMafTime, sheet, h, 4, 150, 4);
    NEW_TRACKBAR(TrackBarMafPorog, sheet, h, 5, 100, 5);
    NEW_TRACKBAR(TrackBarEnrichment, sheet, h, 0, 100, 0);
    NEW_TRACKBAR(TrackBarEnleanment, sheet, h, 0, 100, 50);
    NEW_LABEL(LabelTabF1, sheet, "F1");
    NEW_LABEL(LabelTabF2, sheet, "F2");
    NEW_LABEL(LabelTabF3, sheet, "F3");
    NEW_LABEL(LabelTabF4, sheet, "F4");
    NEW_LABEL(LabelTabF5, sheet, "F5");
    NEW_LABEL(LabelTabF6, sheet, "F6");
    NEW_LABEL(LabelTabF7, sheet, "F7");
    NEW_LABEL(LabelMafSm, sheet, "100");
    NEW_LABEL(LabelTpsSm, sheet, "100");
    NEW_LABEL(LabelRpmSm, sheet, "100");
    NEW_LABEL(LabelMafViborka, sheet, "0.04s");
    NEW_LABEL(LabelMafPorog, sheet, "5");
    NEW_LABEL(LabelMafEnrichment, sheet, "+0%");
    NEW_LABEL(LabelMafEnleanment, sheet, "-50%");
    NEW_LABEL(LabelSmooth, sheet, "Smoothing");
    NEW_LABEL(LabelEnrichment, sheet, "Enrichment");
    NEW_LABEL(LabelTpsThreshold, sheet, "Table 2 threshold");
    LabelTpsThreshold->hide();
    NEW_LABEL(LabelMafTime, sheet, "MAF sampling time");
    NEW_LABEL(LabelThreshold, sheet, "Threshold");
    NEW_LABEL(LabelEnrichmentFactor, sheet, "Enrichment ");
    NEW_LABEL(LabelEnleanmentFactor, sheet, "Enleanment ");

    NEW_EDIT(MaskEditSmoothMaf, sheet, "");
    NEW_EDIT(MaskEditTps, sheet, "");
    NEW_EDIT(MaskEditRpm, sheet, "");
    NEW_EDIT(MaskEditMafTime, sheet, "");
    NEW_EDIT(MaskEditTreshold, sheet, "");
    NEW_EDIT(MaskEditEnrichmentFactor, sheet, "");
    NEW_EDIT(MaskEditEnleanmentFactor, sheet, "");
    NEW_EDIT(MaskEditTpsThreshold, sheet, "");
    // These edits are in no layout. If they were not hidden, they would pile up in the top left
    // corner of the sheet. They still hold text while hidden.
    for (QLineEdit* e :
         {MaskEditSmoothMaf, MaskEditTps, MaskEditRpm, MaskEditMafTime, MaskEditTreshold,
          MaskEditEnrichmentFactor, MaskEditEnleanmentFactor, MaskEditTpsThreshold}) {
        e->hide();
    }

    // Two columns: the three smoothing bars, and timing, threshold and enrichment.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(0);
    // One row takes four neighbouring cells from column c: hot key, caption, bar and value. With c
    // = 4 these are columns 4 to 7. The minimum width of the value keeps the bar from changing
    // length when the text goes from, say, "5" to "100".
    auto row = [grid](int r, int c, QLabel* key, QWidget* caption, QSlider* bar, QLabel* value) {
        grid->addWidget(key, r, c);
        if (caption) grid->addWidget(caption, r, c + 1);
        grid->addWidget(bar, r, c + 2);
        grid->addWidget(value, r, c + 3);
        value->setMinimumWidth(40);
    };
    grid->addWidget(LabelSmooth, 0, 1, 1, 3);
    row(1, 0, LabelTabF1, new QLabel("MAF", sheet), TrackBarMafSm, LabelMafSm);
    row(2, 0, LabelTabF2, new QLabel("TPS", sheet), TrackBarTpsSm, LabelTpsSm);
    row(3, 0, LabelTabF3, new QLabel("RPM", sheet), TrackBarRpmSm, LabelRpmSm);
    row(0, 4, LabelTabF4, LabelMafTime, TrackBarMafTime, LabelMafViborka);
    row(1, 4, LabelTabF5, LabelThreshold, TrackBarMafPorog, LabelMafPorog);
    // In the right-hand group, row 2 is a heading for the two enrichment rows beneath it, which is
    // why its bars use rows 0, 1, 3 and 4.
    grid->addWidget(LabelEnrichment, 2, 5);
    grid->addWidget(LabelTpsThreshold, 2, 6);
    row(3, 4, LabelTabF6, LabelEnrichmentFactor, TrackBarEnrichment, LabelMafEnrichment);
    row(4, 4, LabelTabF7, LabelEnleanmentFactor, TrackBarEnleanment, LabelMafEnleanment);
    // Columns 2 and 6 hold the bars of the two groups. Equal stretches share the spare width
    // between them, while the captions and values keep their natural size.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(6, 1);
    // The cast is unchecked and relies on BuildTableGraphSheet having installed a QVBoxLayout.
    // Changing the layout type there would make this undefined behaviour.
    static_cast<QVBoxLayout*>(sheet->layout())->addLayout(grid);
}

void TForm1::BuildTableCompareSheet() {
    QWidget* sheet = TabSheetTableCompare;
    ActionMainMenuBarTableCompare = MakeBar(sheet, "ActionMainMenuBarTableCompare");
    AddMenuItem(ActionMainMenuBarTableCompare, "CompareOpenItem", QString::fromUtf8("Открыть"),
                {FileOpenCompare, FileOpenCompare2});
    AddMenuItem(ActionMainMenuBarTableCompare, "CompareSaveItem", QString::fromUtf8("Сохранить"),
                {FileSaveAsCompare, FileSaveAsCompare2});
    ChartCompare = Named<TableChartView>(sheet, "ChartCompare");

    NEW_EDIT(MaskEditMaf1Compare, sheet, "");
    NEW_EDIT(MaskEditTps1Compare, sheet, "");
    NEW_EDIT(MaskEditRpm1Compare, sheet, "");
    NEW_EDIT(MaskEditMafTime1Compare, sheet, "");
    NEW_EDIT(MaskEditTreshold1Compare, sheet, "");
    NEW_EDIT(MaskEditEnrichmentFactor1Compare, sheet, "");
    NEW_EDIT(MaskEditEnleanmentFactor1Compare, sheet, "");
    NEW_EDIT(MaskEditTpsThreshold1Compare, sheet, "");
    NEW_EDIT(MaskEditMaf2Compare, sheet, "");
    NEW_EDIT(MaskEditTps2Compare, sheet, "");
    NEW_EDIT(MaskEditRpm2Compare, sheet, "");
    NEW_EDIT(MaskEditMafTime2Compare, sheet, "");
    NEW_EDIT(MaskEditTreshold2Compare, sheet, "");
    NEW_EDIT(MaskEditEnrichmentFactor2Compare, sheet, "");
    NEW_EDIT(MaskEditEnleanmentFactor2Compare, sheet, "");
    NEW_EDIT(MaskEditTpsThreshold2Compare, sheet, "");
    NEW_LABEL(LabelSm, sheet, "Smoothing");
    NEW_LABEL(LabelEnrch, sheet, "Enrichment");
    NEW_LABEL(LabelTpsThrhd, sheet, "Table 2 threshold");
    NEW_LABEL(LabelMafTimeCompare, sheet, "MAF samp. 1/100sec");
    NEW_LABEL(LabelThresholdCompare, sheet, "Threshold");

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(2);
    // Row 0 holds the group captions and row 1 the single heads. The spans must match the edits
    // beneath: smoothing covers columns 1 to 3, enrichment covers 6 and 7.
    grid->addWidget(LabelSm, 0, 1, 1, 3, Qt::AlignHCenter);
    grid->addWidget(LabelMafTimeCompare, 0, 4, Qt::AlignHCenter);
    grid->addWidget(LabelThresholdCompare, 0, 5, Qt::AlignHCenter);
    grid->addWidget(LabelEnrch, 0, 6, 1, 2, Qt::AlignHCenter);
    grid->addWidget(LabelTpsThrhd, 0, 8, Qt::AlignHCenter);
    // An empty head marks a column whose caption in row 0 already says enough, so no label is made
    // for it. Index c lands in column c + 1 because column 0 holds the row names: the "+" at index
    // 5 goes to column 6, under the enrichment caption.
    const char* const heads[] = {"MAF", "TPS", "RPM", "", "", "+", "-", ""};
    for (int c = 0; c < 8; ++c) {
        if (*heads[c]) grid->addWidget(new QLabel(heads[c], sheet), 1, c + 1, Qt::AlignHCenter);
    }
    // Both rows must list their edits in the order of the heads above, as position alone links an
    // edit to its caption. For example, edits[1][2] is MaskEditRpm2Compare and goes to row 3,
    // column 3, under "RPM".
    const std::array<std::array<QLineEdit*, 8>, 2> edits = {
        {{MaskEditMaf1Compare, MaskEditTps1Compare, MaskEditRpm1Compare, MaskEditMafTime1Compare,
          MaskEditTreshold1Compare, MaskEditEnrichmentFactor1Compare,
          MaskEditEnleanmentFactor1Compare, MaskEditTpsThreshold1Compare},
         {MaskEditMaf2Compare, MaskEditTps2Compare, MaskEditRpm2Compare, MaskEditMafTime2Compare,
          MaskEditTreshold2Compare, MaskEditEnrichmentFactor2Compare,
          MaskEditEnleanmentFactor2Compare, MaskEditTpsThreshold2Compare}}};
    for (int t = 0; t < 2; ++t) {
        grid->addWidget(new QLabel(t == 0 ? "Tab1" : "Tab2", sheet), t + 2, 0);
        for (int c = 0; c < 8; ++c) {
            edits[t][c]->setMaximumWidth(70);
            grid->addWidget(edits[t][c], t + 2, c + 1);
        }
    }
    // Column 9 holds no widget. It soaks up the spare width, so the edits, at most 70 pixels wide,
    // stay packed at the left.
    grid->setColumnStretch(9, 1);

    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(ActionMainMenuBarTableCompare);
    layout->addWidget(ChartCompare, 1);
    layout->addLayout(grid);
}

// ---- page 2: log charts ----

void TForm1::BuildLogPage() {
    QWidget* page = LogTabSheet;
    ActionMainMenuBarLogGraph = MakeBar(page, "ActionMainMenuBarLogGraph");
    ActionMainMenuBarLogGraph->addAction(LogFileOpen);
    ActionMainMenuBarLogGraph->addAction(LogFileSave);
    ChartLog = Named<LogChartView>(page, "ChartLog");
    NEW_SPEEDBUTTON(SpeedButtonUndo2, page, QStringLiteral("Undo"), false);
    NEW_SPEEDBUTTON(SpeedButtonRedo2, page, QStringLiteral("Redo"), false);
    NEW_SPEEDBUTTON(SpeedButtonZoomMove, page, QStringLiteral("+/-"), false);
    NEW_SPEEDBUTTON(SpeedButtonShiftLog, page, QStringLiteral("+Shift"), true);
    NEW_SPEEDBUTTON(SpeedButtonAltLog, page, QStringLiteral("+Alt"), true);
    // As on the table page, the chart has to be there first, and the last button is hidden only
    // afterwards because placing it also shows it.
    PlaceOnChart(ChartLog->ChartArea(), {SpeedButtonUndo2, SpeedButtonRedo2, SpeedButtonZoomMove,
                                         SpeedButtonShiftLog, SpeedButtonAltLog});
    SpeedButtonAltLog->hide();

    NEW_TRACKBAR(LogLimitTrackBar, page, Qt::Vertical, 0, 255, 255);
    LogLimitTrackBar->setEnabled(false);  // LockLogLimitSpeedButton starts down
    NEW_SPEEDBUTTON(LockLogLimitSpeedButton, page, QStringLiteral("Lock"), true);
    // The button's down state and the bar's disabled state have to agree, and here they are set
    // separately. Changing one start state means changing the other.
    LockLogLimitSpeedButton->setChecked(true);
    NEW_TRACKBAR(TrackBarLogO2Target, page, Qt::Vertical, 0, 255, 255);
    NEW_SPEEDBUTTON(SpeedButtonLogMagicLearn, page, QStringLiteral("Learn"), false);
    NEW_LABEL(LabelLogF1, page, "F1");
    NEW_LABEL(LabelLogF2, page, "F2");
    NEW_LABEL(Label30, page, "0");
    NEW_LABEL(LabelRefO2Log, page, "");
    NEW_LABEL(LabelLogMixtuePercent, page, "");
    NEW_LABEL(LabelLogO2RefFromDash, page, "");

    // Two bar columns stand side by side with the two buttons beneath. The stretch passed with the
    // bars makes them as tall as the page allows, and the expanding policy below makes both
    // buttons as wide as the column.
    auto* bars = new QHBoxLayout;
    bars->addLayout(BarColumn(LabelLogF1, TrackBarLogO2Target,
                              {LabelRefO2Log, LabelLogMixtuePercent, LabelLogO2RefFromDash}));
    bars->addLayout(BarColumn(LabelLogF2, LogLimitTrackBar, {Label30}));
    auto* side = new QVBoxLayout;
    side->addLayout(bars, 1);
    side->addWidget(LockLogLimitSpeedButton);
    side->addWidget(SpeedButtonLogMagicLearn);
    LockLogLimitSpeedButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    SpeedButtonLogMagicLearn->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto* body = new QHBoxLayout;
    body->addWidget(ChartLog, 1);
    body->addLayout(side);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(ActionMainMenuBarLogGraph);
    layout->addLayout(body, 1);
}

// ---- page 3: dashboard ----

void TForm1::BuildDashboardPage() {
    QWidget* page = DashboardTabSheet;
    ActionMainMenuBarDashboard = MakeBar(page, "ActionMainMenuBarDashboard");
    QToolBar* bar = ActionMainMenuBarDashboard;
    bar->addAction(ActionSaveALL);
    // Write and read show captions of their own here, unlike on the table page's bar.
    bar->addAction(MirrorItem(ActionWriteConverter, bar));
    bar->addAction(MirrorItem(ActionReadCoverter, bar));
    bar->addAction(ActionStart);
    bar->addAction(ActionStop);

    ChartDashboard = Named<DashboardChartView>(page, "ChartDashboard");
    NEW_SPEEDBUTTON(SpeedButtonClrCorrWindow, page, QStringLiteral("O"), false);
    NEW_CONTROL(ButtonClrAllLearned, QPushButton, page);
    ButtonClrAllLearned->setText(QStringLiteral("P"));
    ButtonClrAllLearned->setMaximumWidth(28);
    NEW_SPEEDBUTTON(SpeedButtonUndo1, page, QStringLiteral("Undo"), false);
    NEW_SPEEDBUTTON(SpeedButtonRedo1, page, QStringLiteral("Redo"), false);
    NEW_LABEL(LabelMaxMaf, page, "MaxMaf=0");
    NEW_LABEL(LabelMaxOut, page, "MaxOut=0");
    PlaceOnChart(ChartDashboard->ChartArea(),
                 {SpeedButtonClrCorrWindow, ButtonClrAllLearned, SpeedButtonUndo1, SpeedButtonRedo1,
                  LabelMaxMaf, LabelMaxOut});
    LabelMaxMaf->setMinimumWidth(90);
    LabelMaxOut->setMinimumWidth(90);

    auto* body = new QHBoxLayout;
    body->setSpacing(4);
    // The helper methods create their controls on the page and return layouts without an owner.
    // Adding them here gives them one, and the order of adding puts the gauges left of the chart
    // and the sliders right of it.
    body->addLayout(BuildDashboardGauges(page));
    body->addWidget(ChartDashboard, 1);
    body->addLayout(BuildDashboardSliders(page));

    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    layout->addWidget(bar);
    layout->addLayout(body, 1);
    // GroupBoxCorr is set inside this call, so it must come before the line that adds the box to
    // the layout. Added last and without a stretch, the box sits below the chart at its natural
    // height.
    BuildCorrectionGroup(page);
    layout->addWidget(GroupBoxCorr);
}

QLayout* TForm1::BuildDashboardGauges(QWidget* page) {
    const auto v = Qt::Vertical;
    // The ranges set the scale of each gauge, and readings beyond them are not drawn, as explained
    // in MakeGauge. The bars carry no text, so labels below show the values; GaugeMarker has none.
    NEW_GAUGE(GaugeRpm, page, 0, 7000, v);
    NEW_GAUGE(GaugeTps, page, 0, 100, v);
    NEW_GAUGE(GaugeMarker, page, 0, 128, v);
    NEW_GAUGE(GaugeO2, page, 0, 255, v);
    NEW_LABEL(LabelRpmDash, page, "0");
    NEW_LABEL(LabelTpsDash, page, "0");
    NEW_LABEL(LabelO2Val, page, "0");
    NEW_LABEL(LabelDashO2Percent, page, "");
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    const char* const captions[] = {"RPM", "TPS", "Mrk", "O2"};
    QProgressBar* const gauges[] = {GaugeRpm, GaugeTps, GaugeMarker, GaugeO2};
    // Captions and gauges are parallel arrays, and the index is also the grid column. The labels
    // below are placed by fixed column numbers, so reordering the arrays means moving those too:
    // O2 is index 3, and so are the columns of its two labels.
    for (int c = 0; c < 4; ++c) {
        grid->addWidget(new QLabel(captions[c], page), 0, c, Qt::AlignHCenter);
        grid->addWidget(gauges[c], 1, c, Qt::AlignHCenter);
    }
    grid->addWidget(LabelRpmDash, 2, 0, Qt::AlignHCenter);
    grid->addWidget(LabelTpsDash, 2, 1, Qt::AlignHCenter);
    grid->addWidget(LabelO2Val, 2, 3, Qt::AlignHCenter);
    grid->addWidget(LabelDashO2Percent, 3, 3, Qt::AlignHCenter);
    grid->setRowStretch(1, 1);
    // The widest text each label can show: speed from the shortest period, throttle code and
    // volts, lambda volts, mixture deviation at the lowest reading.
    FixWidthToText(LabelRpmDash, QString::number(RpmFromPeriod(1)));
    FixWidthToText(LabelTpsDash, QStringLiteral("254N4.98V"));
    FixWidthToText(LabelO2Val, QStringLiteral("4.98V"));
    FixWidthToText(LabelDashO2Percent, QStringLiteral("14600%"));
    return grid;
}

QLayout* TForm1::BuildDashboardSliders(QWidget* page) {
    NEW_CONTROL(ComboBoxO2, QComboBox, page);
    NEW_TRACKBAR(TrackBarRefO2, page, Qt::Vertical, 0, 50, 24);
    // The lower ends are 1 and 10, not 0, so code that reads these two bars never gets zero from
    // them. Both start at their maximum, which is the bottom of a vertical bar.
    NEW_TRACKBAR(TrackBarB, page, Qt::Vertical, 1, 1000, 1000);
    NEW_TRACKBAR(TrackBarT, page, Qt::Vertical, 10, 1000, 1000);
    NEW_LABEL(LabelDashF2, page, "F2");
    NEW_LABEL(LabelDashF3, page, "F3");
    LabelDashF3->hide();
    NEW_LABEL(LabelDashF4, page, "F4");
    NEW_LABEL(LabelDashF5, page, "F5");
    NEW_LABEL(LabelRefO2, page, "");
    NEW_LABEL(LabelRefO2FromDashInPercent, page, "");
    NEW_LABEL(LabelBK, page, "");
    NEW_LABEL(LabelTK, page, "");
    // The slot above each bar is taken by its hot key label, so the names of the bars go into a
    // separate row. That row must keep the order used here: O2 ref, B, T.
    auto* bars = new QHBoxLayout;
    bars->setSpacing(2);
    bars->addLayout(
        BarColumn(LabelDashF2, TrackBarRefO2, {LabelRefO2, LabelRefO2FromDashInPercent}));
    bars->addLayout(BarColumn(LabelDashF4, TrackBarB, {LabelBK}));
    bars->addLayout(BarColumn(LabelDashF5, TrackBarT, {LabelTK}));
    auto* column = new QVBoxLayout;
    column->addWidget(ComboBoxO2);
    auto* heads = new QHBoxLayout;
    for (const char* caption : {"O2 ref", "B", "T"}) {
        auto* head = new QLabel(caption, page);
        head->setAlignment(Qt::AlignCenter);
        heads->addWidget(head, 1);
    }
    column->addLayout(heads);
    column->addLayout(bars, 1);
    // This label is hidden and stands outside the bar columns, so it takes no room. If it were
    // shown, it would appear below the bars.
    column->addWidget(LabelDashF3);
    return column;
}

void TForm1::BuildCorrectionGroup(QWidget* page) {
    NEW_CONTROL(GroupBoxCorr, QGroupBox, page);
    GroupBoxCorr->setTitle(QStringLiteral("Correction"));
    QWidget* box = GroupBoxCorr;
    // The two panels are labels with a resize cursor, vertical here and horizontal for
    // MafBordersSliderPanel, which hints at the direction in which to drag. Their fixed widths
    // keep the grid beside them steady when the caption changes.
    CorrPanel = MakePanel(box, "CorrPanel", QStringLiteral("0"));
    CorrPanel->setFixedWidth(40);
    CorrPanel->setCursor(Qt::SizeVerCursor);
    // The correction can go either way, from -255 to 255, and starts at 0; the second box holds a
    // width from 0 to 255 and starts at 10.
    NEW_UPDOWN(UpDownCorrection, MaskEditCorrection, box, -255, 255, 0);
    NEW_UPDOWN(UpDown1, MaskEditDelta, box, 0, 255, 10);
    // The two bars start at opposite ends, 0 and 255, so together they span the full range. The
    // labels LabelMafNach and LabelMafKon repeat these numbers by hand and must be changed with
    // them.
    NEW_TRACKBAR(TrackBarMafNach, box, Qt::Horizontal, 0, 255, 0);
    NEW_TRACKBAR(TrackBarMafKon, box, Qt::Horizontal, 0, 255, 255);
    MafBordersSliderPanel = MakePanel(box, "MafBordersSliderPanel", QStringLiteral("|"));
    MafBordersSliderPanel->setFixedWidth(60);
    MafBordersSliderPanel->setCursor(Qt::SizeHorCursor);
    NEW_LABEL(LabelDashF1, box, "F1");
    NEW_LABEL(LabelDashF10, box, "F10");
    NEW_LABEL(LabelDashF11, box, "F11");
    NEW_LABEL(LabelDashF12, box, "F12");
    NEW_LABEL(LabelMafBeg, box, "MAF beg.");
    NEW_LABEL(LabelMafEnd, box, "MAF end");
    NEW_LABEL(LabelMafNach, box, "0");
    NEW_LABEL(LabelMafKon, box, "255");
    NEW_LABEL(LabelPulsations, box, "255");
    // The minimum width leaves room for three digits, so the bars don't change length while a
    // value moves between "0" and "255".
    for (QLabel* l : {LabelMafNach, LabelMafKon, LabelPulsations}) l->setMinimumWidth(28);

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(1);
    grid->addWidget(LabelDashF1, 0, 0);
    grid->addWidget(new QLabel("Corr", box), 0, 1);
    grid->addWidget(UpDownCorrection, 0, 2);
    grid->addWidget(LabelDashF10, 0, 3);
    grid->addWidget(new QLabel(QString::fromUtf8("ΔMAF"), box), 0, 4);
    grid->addWidget(UpDown1, 0, 5);
    grid->addWidget(LabelDashF11, 1, 0);
    grid->addWidget(LabelMafBeg, 1, 1);
    // Each border bar spans columns 2 to 5 and so lines up with both spin boxes in the row above.
    // Its value follows in column 6, and column 7 holds the panel in one row and the pulsation
    // label in the other.
    grid->addWidget(TrackBarMafNach, 1, 2, 1, 4);
    grid->addWidget(LabelMafNach, 1, 6);
    grid->addWidget(MafBordersSliderPanel, 1, 7);
    grid->addWidget(LabelDashF12, 2, 0);
    grid->addWidget(LabelMafEnd, 2, 1);
    grid->addWidget(TrackBarMafKon, 2, 2, 1, 4);
    grid->addWidget(LabelMafKon, 2, 6);
    grid->addWidget(LabelPulsations, 2, 7, Qt::AlignHCenter);
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(5, 1);

    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(CorrPanel);
    layout->addLayout(grid, 1);
    layout->addLayout(BuildCorrectionButtons(box));
}

// Seven of the eight buttons toggle; SpeedButtonSetBeginOfTableAsLearned is a plain push button.
// The three target buttons exclude one another, while the other toggles are independent.
QLayout* TForm1::BuildCorrectionButtons(QWidget* box) {
    NEW_SPEEDBUTTON(SpeedButtonAplToTable, box, QStringLiteral("Table"), true);
    NEW_SPEEDBUTTON(SpeedButtonApplyCorrToIat, box, QStringLiteral("IAT"), true);
    NEW_SPEEDBUTTON(SpeedButtonApplyCorrToECT, box, QStringLiteral(" ECT"), true);
    NEW_SPEEDBUTTON(SpeedButtonAutocorr, box, QStringLiteral("Auto"), true);
    NEW_SPEEDBUTTON(SpeedButtonExtrapolate, box, QStringLiteral("F6 "), true);
    NEW_SPEEDBUTTON(SpeedButtonSetBeginOfTableAsLearned, box, QStringLiteral("F7 "), false);
    NEW_SPEEDBUTTON(SpeedButtonManualBorders, box, QStringLiteral("F8"), true);
    NEW_SPEEDBUTTON(SpeedButtonToyota, box, QStringLiteral("F9"), true);
    // Where a correction goes: exactly one of the three is down, the table at start.
    auto* applyMode = new QButtonGroup(box);
    applyMode->setObjectName("ApplyModeGroup");
    applyMode->setExclusive(true);
    for (QToolButton* b :
         {SpeedButtonAplToTable, SpeedButtonApplyCorrToIat, SpeedButtonApplyCorrToECT}) {
        applyMode->addButton(b);
    }
    // An exclusive group doesn't choose a button by itself. Without this line, none would be down
    // until the first click, and code asking for the target would find no answer.
    SpeedButtonAplToTable->setChecked(true);
    auto* grid = new QGridLayout;
    grid->setSpacing(2);
    QToolButton* const order[] = {SpeedButtonAplToTable,     SpeedButtonApplyCorrToIat,
                                  SpeedButtonApplyCorrToECT, SpeedButtonAutocorr,
                                  SpeedButtonExtrapolate,    SpeedButtonSetBeginOfTableAsLearned,
                                  SpeedButtonManualBorders,  SpeedButtonToyota};
    // The index gives the cell, four to a row: i = 5 goes to row 1, column 1. The first row
    // therefore holds the three targets and Auto, the second the buttons captioned F6 to F9.
    for (int i = 0; i < 8; ++i) {
        order[i]->setMinimumWidth(44);
        grid->addWidget(order[i], i / 4, i % 4);
    }
    return grid;
}

// ---- page 4: settings ----

void TForm1::BuildSetupPage() {
    NEW_CONTROL(PageControl1, QTabWidget, SetupTabSheet);
    PageControl1->setTabPosition(QTabWidget::South);
    auto* layout = new QVBoxLayout(SetupTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(PageControl1);
    // The sheet must exist before BuildFirmwareSheet fills it. It is the only tab added to
    // PageControl1 here, since the sheet made by BuildHiddenSettings becomes a child of
    // SetupTabSheet instead.
    TabSheetFirmwareUpdate =
        NamedSheet(PageControl1, "TabSheetFirmwareUpdate", QStringLiteral("Firmware Update"));
    BuildFirmwareSheet();
    BuildHiddenSettings();
}

void TForm1::BuildFirmwareSheet() {
    QWidget* sheet = TabSheetFirmwareUpdate;
    ActionMainMenuBarFirmwareUpgrade = MakeBar(sheet, "ActionMainMenuBarFirmwareUpgrade");
    ActionMainMenuBarFirmwareUpgrade->addAction(FileOpenFirmware);
    ActionMainMenuBarFirmwareUpgrade->addAction(ActionUpgradeFirmwareOneToOne);

    // The two notices are placed by position: the language moves the second one.
    auto* notices = new QWidget(sheet);
    notices->setFixedHeight(64);
    NEW_LABEL(LabelAttention, notices, "Attention!!!");
    QFont bold = LabelAttention->font();
    bold.setBold(true);
    // pointSize() returns -1 for a font set in pixels, so this sum relies on the window font being
    // set in points, as BuildWindow does: 9 + 3 gives 12.
    bold.setPointSize(bold.pointSize() + 3);
    LabelAttention->setFont(bold);
    LabelAttention->setStyleSheet(QStringLiteral("color: #C00000"));
    LabelAttention->setGeometry(300, 6, 300, 24);
    NEW_LABEL(LabelFollowFUpgrade, notices, "Follow firmware upgrade instructions carefully");
    LabelFollowFUpgrade->setGeometry(180, 36, 560, 20);

    NEW_CONTROL(ProgressBar1, QProgressBar, sheet);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);

    NEW_CONTROL(GroupBoxFactoryTest, QGroupBox, sheet);
    GroupBoxFactoryTest->setTitle(QStringLiteral("Factory Test"));
    QWidget* test = GroupBoxFactoryTest;
    const auto h = Qt::Horizontal;
    NEW_GAUGE(GaugeO2_1, test, 0, 255, h);
    NEW_GAUGE(GaugeConv, test, 0, 255, h);
    NEW_GAUGE(GaugeTps_1, test, 0, 255, h);
    NEW_GAUGE(GaugeMaf_1, test, 0, 255, h);
    // By default a progress bar shows a percentage. "%v" shows the raw value instead, so a reading
    // of 128 appears as 128 and not as 50%.
    for (QProgressBar* g : {GaugeO2_1, GaugeConv, GaugeTps_1, GaugeMaf_1})
        g->setFormat(QStringLiteral("%v"));
    NEW_CONTROL(Button2, QPushButton, test);
    Button2->setText(QStringLiteral("Start"));
    NEW_CONTROL(Button6, QPushButton, test);
    Button6->setText(QStringLiteral("Stop"));
    auto* grid = new QGridLayout(test);
    const char* const captions[] = {"O2", "Conv", "TPS", "MAF"};
    QProgressBar* const gauges[] = {GaugeO2_1, GaugeConv, GaugeTps_1, GaugeMaf_1};
    // The arrays are parallel, and the index is the row. The buttons beside the first two rows are
    // placed separately in column 2, and the bars in column 1 take the spare width.
    for (int r = 0; r < 4; ++r) {
        grid->addWidget(new QLabel(captions[r], test), r, 0);
        grid->addWidget(gauges[r], r, 1);
    }
    grid->addWidget(Button2, 0, 2);
    grid->addWidget(Button6, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->addWidget(ActionMainMenuBarFirmwareUpgrade);
    layout->addWidget(notices);
    layout->addWidget(ProgressBar1);
    layout->addSpacing(12);
    layout->addWidget(GroupBoxFactoryTest);
    layout->addStretch(1);
    // These controls are added to no layout, so the call can stand after the sheet's layout is
    // finished without changing it.
    BuildHiddenFirmwareControls(sheet);
}

// Controls of the firmware sheet that are never shown: the state file sets and reads them.
void TForm1::BuildHiddenFirmwareControls(QWidget* sheet) {
    // A control placed directly on the sheet needs its own hide(). For the group boxes, hiding the
    // box is enough, as its children are not shown without it. Values and checked states can be
    // set and read all the same.
    NEW_LABEL(LabelFirmwareManual, sheet, "Firmware update manual");
    LabelFirmwareManual->hide();
    NEW_CONTROL(Button1, QPushButton, sheet);
    Button1->setText(QStringLiteral("Button1"));
    Button1->hide();
    NEW_CONTROL(GroupBoxTps, QGroupBox, sheet);
    GroupBoxTps->setTitle(QStringLiteral("TPS"));
    NEW_CONTROL(RadioButtonTPSN, QRadioButton, GroupBoxTps);
    RadioButtonTPSN->setText(QStringLiteral("N"));
    NEW_CONTROL(RadioButtonTPSPercent, QRadioButton, GroupBoxTps);
    RadioButtonTPSPercent->setText(QStringLiteral("%"));
    // Radio buttons with the same parent exclude one another, so checking this one keeps
    // RadioButtonTPSN off, and one of the two is chosen from the start.
    RadioButtonTPSPercent->setChecked(true);
    GroupBoxTps->hide();
    NEW_CONTROL(GroupBoxForcedIdle, QGroupBox, sheet);
    GroupBoxForcedIdle->setTitle(QString::fromUtf8("Forced Idle/Принудительный ХХ"));
    NEW_EDIT(MaskEditForcedIdleRpm, GroupBoxForcedIdle, "1200");
    NEW_EDIT(MaskEditForcedIdleTps, GroupBoxForcedIdle, "2");
    GroupBoxForcedIdle->hide();
}

// The autotuning sheet is never shown: it is no tab, only a holder of values.
void TForm1::BuildHiddenSettings() {
    // The parent is the page itself and not PageControl1, so no tab appears. As a child of the
    // page, the sheet lives and dies with it.
    NEW_CONTROL(TabSheetAutotuningSetup, QWidget, SetupTabSheet);
    QWidget* sheet = TabSheetAutotuningSetup;
    // Each pair of radio buttons has a plain widget as its own parent, because radio buttons under
    // one parent exclude each other. With all four on the sheet, checking RadioButtonO2ShowVAFR
    // would switch RadioButtonIntEndsOff off again.
    auto* ends = new QWidget(sheet);
    NEW_CONTROL(RadioButtonIntEndsOn, QRadioButton, ends);
    NEW_CONTROL(RadioButtonIntEndsOff, QRadioButton, ends);
    RadioButtonIntEndsOff->setChecked(true);
    auto* o2Show = new QWidget(sheet);
    NEW_CONTROL(RadioButtonO2ShowVAFR, QRadioButton, o2Show);
    NEW_CONTROL(RadioButtonO2ShowN, QRadioButton, o2Show);
    RadioButtonO2ShowVAFR->setChecked(true);
    NEW_CONTROL(CheckBoxWotCorr, QCheckBox, sheet);
    ActionMainMenuBarOptionsSetup = MakeBar(sheet, "ActionMainMenuBarOptionsSetup");
    // Without this explicit hide, the sheet would appear together with the page and lie over the
    // tab widget's corner, since no layout places it.
    sheet->hide();
}

#pragma once
// The interface texts in Russian (0) and English (1), written into the main window's controls,
// which are found by their object names; a control the window lacks is skipped.
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;
class IProgressWindow;

enum InterfaceLanguage { kRussian = 0, kEnglish = 1 };

// What the language switch reaches outside the window's own controls. Empty members are skipped.
struct LanguageHooks {
    // The log chart's titles: value axis first, time axis second.
    std::function<void(const QString& valueAxis, const QString& timeAxis)> SetLogAxisTitles;
    IProgressWindow* ProgressWindow = nullptr;  // the table-writing progress window
    QString* SoundFolder = nullptr;             // the folder of the state sounds
};

// Writes the texts of one language: English for 1, Russian for any other index (only the hot-key
// help and the sound folder treat other indices apart). Runs the steps below in this order.
void SetLanguage(QWidget* window, int language, const LanguageHooks& hooks = {});

void SetTabTexts(QWidget* window, int language);
void SetActionBarTexts(QWidget* window, int language);
void SetTableOptionTexts(QWidget* window, int language);
void SetLogAxisTexts(int language, const LanguageHooks& hooks);
void SetCorrectionTexts(QWidget* window, int language);
void SetFirmwareTexts(QWidget* window, int language);
// Clears Memo1, then fills it with the help lines of language 0 or 1; other indices leave it
// empty.
void SetHotKeyHelp(QWidget* window, int language);
void SetWritingFormText(int language, const LanguageHooks& hooks);
// "Sound/Ru/" for 0, "Sound/En/" for 1; any other index leaves the folder unchanged.
void SetSoundFolder(int language, QString& folder);

// The hot-key help lines of language 0 or 1 (empty for any other index).
QStringList HotKeyHelpLines(int language);

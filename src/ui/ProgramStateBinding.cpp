#include "ui/ProgramStateBinding.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QWidget>
#include <exception>
#include <optional>

#include "common/Messages.h"

namespace {

template <class T>
T* Find(const QWidget* window, const char* name) {
    return window ? window->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Track bars are sliders and up-downs are spin boxes; either kind is accepted under any name.
std::optional<int> Position(const QWidget* window, const char* name) {
    if (auto* slider = Find<QAbstractSlider>(window, name)) return slider->value();
    if (auto* spin = Find<QSpinBox>(window, name)) return spin->value();
    return std::nullopt;
}

// setValue keeps the value within the control's range and signals a change.
void SetPosition(QWidget* window, const char* name, int value) {
    if (auto* slider = Find<QAbstractSlider>(window, name)) {
        slider->setValue(value);
    } else if (auto* spin = Find<QSpinBox>(window, name)) {
        spin->setValue(value);
    }
}

void ReadIndex(const QWidget* window, const char* name, int& into) {
    if (auto* combo = Find<QComboBox>(window, name)) into = combo->currentIndex();
}

void ReadChecked(const QWidget* window, const char* name, bool& into) {
    if (auto* button = Find<QAbstractButton>(window, name)) into = button->isChecked();
}

void ReadText(const QWidget* window, const char* name, QString& into) {
    if (auto* edit = Find<QLineEdit>(window, name)) into = edit->text();
}

template <class T>
void ReadField(const T* field, T& into) {
    if (field) into = *field;
}

template <class T>
void WriteField(T* field, const T& value) {
    if (field) *field = value;
}

// An index outside the list leaves the combo box with no item selected (-1).
void SetIndexSilently(QComboBox* combo, int index) {
    if (!combo) return;
    const QSignalBlocker blocker(combo);
    combo->setCurrentIndex(index);
}

// Sets a button without its signals or those of its group. Checking an exclusive button also
// unchecks its partners: their signals are the caller's to block.
void SetCheckedSilently(QAbstractButton* button, bool checked) {
    if (!button) return;
    const QSignalBlocker blocker(button), groupBlocker(button->group());
    button->setChecked(checked);
}

// An option button and its partner end with exactly one of them checked. The partner is set
// last: a checked exclusive button can only be unchecked by checking its partner.
void SetOptionPair(QWidget* window, const char* name, const char* partnerName, bool checked) {
    auto* button = Find<QAbstractButton>(window, name);
    auto* partner = Find<QAbstractButton>(window, partnerName);
    const QSignalBlocker buttonBlocker(button), partnerBlocker(partner);
    SetCheckedSilently(button, checked);
    SetCheckedSilently(partner, !checked);
}

void SetTextSilently(QWidget* window, const char* name, const QString& text) {
    auto* edit = Find<QLineEdit>(window, name);
    if (!edit) return;
    const QSignalBlocker blocker(edit);
    edit->setText(text);
}

// The record's fields by their place in the file; a short file holds only the first ones.
enum Field {
    kLanguage,
    kO2Type,
    kO2ShowVAFR,
    kToyota,
    kTpsRaw,
    kMafDelta,
    kRefO2,
    kTpsMin,
    kTpsMax,
    kTrackBarB,
    kTrackBarT,
    kForcedIdleRpm,
    kForcedIdleTps,
    kLearnedBegin,
    kSpare,
    kSavedB,
    kSavedT
};

bool Held(const ProgramState& state, Field field) {
    return field < state.FieldsHeld;
}

// Both indices first, then the sensor type's handler and the language's handler, in that order;
// the handlers run also when the file held neither index.
void ApplyChoices(QWidget* window, const ProgramState& state) {
    auto* language = Find<QComboBox>(window, "ComboBoxLanguage");
    auto* o2 = Find<QComboBox>(window, "ComboBoxO2");
    if (Held(state, kLanguage)) SetIndexSilently(language, state.Language);
    if (Held(state, kO2Type)) SetIndexSilently(o2, state.O2Type);
    if (o2) emit o2->currentIndexChanged(o2->currentIndex());
    if (language) emit language->currentIndexChanged(language->currentIndex());
}

// A pair the file does not hold already has exactly one button checked.
void ApplyFlags(QWidget* window, const ProgramState& state) {
    if (Held(state, kO2ShowVAFR))
        SetOptionPair(window, "RadioButtonO2ShowVAFR", "RadioButtonO2ShowN", state.O2ShowVAFR);
    if (Held(state, kToyota))
        SetCheckedSilently(Find<QAbstractButton>(window, "SpeedButtonToyota"), state.Toyota);
    if (Held(state, kTpsRaw))
        SetOptionPair(window, "RadioButtonTPSN", "RadioButtonTPSPercent", state.TpsRaw);
}

void ApplyThrottleRange(const ProgramState& state, const ProgramStateFields& fields) {
    if (!fields.Xrpm) return;
    if (Held(state, kTpsMin)) fields.Xrpm->TpsMin = state.Xrpm.TpsMin;
    if (Held(state, kTpsMax)) fields.Xrpm->TpsMax = state.Xrpm.TpsMax;
}

void ApplyPosition(QWidget* window, const ProgramState& state, Field field, const char* name,
                   int value) {
    if (Held(state, field)) SetPosition(window, name, value);
}

void ApplyText(QWidget* window, const ProgramState& state, Field field, const char* name,
               const QString& text) {
    if (Held(state, field)) SetTextSilently(window, name, text);
}

void ApplyTail(const ProgramState& state, const ProgramStateFields& fields) {
    // LearnedBegin indexes the table's 256 codes. The program never stores a larger one, so such
    // a value comes from a damaged file and means no learned start, not a table learned to its top.
    if (Held(state, kLearnedBegin))
        WriteField(fields.LearnedBegin,
                   state.LearnedBegin >= 0 && state.LearnedBegin <= 255 ? state.LearnedBegin : 0);
    if (Held(state, kSpare)) WriteField(fields.SpareSetting, state.SpareSetting);
    if (Held(state, kSavedB)) WriteField(fields.SavedTrackBarB, state.SavedTrackBarB);
    if (Held(state, kSavedT)) WriteField(fields.SavedTrackBarT, state.SavedTrackBarT);
}

}  // namespace

ProgramState ReadProgramState(const QWidget* window, const ProgramStateFields& fields) {
    ProgramState s;
    ReadIndex(window, "ComboBoxLanguage", s.Language);
    ReadIndex(window, "ComboBoxO2", s.O2Type);
    ReadChecked(window, "RadioButtonO2ShowVAFR", s.O2ShowVAFR);
    ReadChecked(window, "SpeedButtonToyota", s.Toyota);
    ReadChecked(window, "RadioButtonTPSN", s.TpsRaw);
    s.MafDelta = Position(window, "UpDown1").value_or(s.MafDelta);
    s.RefO2 = Position(window, "TrackBarRefO2").value_or(s.RefO2);
    if (fields.Xrpm) s.Xrpm = *fields.Xrpm;
    s.TrackBarB = Position(window, "TrackBarB").value_or(s.TrackBarB);
    s.TrackBarT = Position(window, "TrackBarT").value_or(s.TrackBarT);
    ReadText(window, "MaskEditForcedIdleRpm", s.ForcedIdleRpm);
    ReadText(window, "MaskEditForcedIdleTps", s.ForcedIdleTps);
    ReadField(fields.LearnedBegin, s.LearnedBegin);
    ReadField(fields.SpareSetting, s.SpareSetting);
    ReadField(fields.SavedTrackBarB, s.SavedTrackBarB);
    ReadField(fields.SavedTrackBarT, s.SavedTrackBarT);
    return s;
}

void ApplyProgramState(QWidget* window, const ProgramState& state,
                       const ProgramStateFields& fields) {
    ApplyChoices(window, state);
    ApplyFlags(window, state);
    ApplyPosition(window, state, kMafDelta, "UpDown1", state.MafDelta);
    ApplyPosition(window, state, kRefO2, "TrackBarRefO2", state.RefO2);
    ApplyThrottleRange(state, fields);
    ApplyPosition(window, state, kTrackBarB, "TrackBarB", state.TrackBarB);
    ApplyPosition(window, state, kTrackBarT, "TrackBarT", state.TrackBarT);
    ApplyText(window, state, kForcedIdleRpm, "MaskEditForcedIdleRpm", state.ForcedIdleRpm);
    ApplyText(window, state, kForcedIdleTps, "MaskEditForcedIdleTps", state.ForcedIdleTps);
    ApplyTail(state, fields);
}

void SaveWindowProgramState(const QWidget* window, const ProgramStateFields& fields,
                            const QString& path) {
    RunGuarded([&] { SaveProgramState(path, ReadProgramState(window, fields)); });
}

bool LoadWindowProgramState(QWidget* window, const ProgramStateFields& fields,
                            const QString& path) {
    bool applied = false;
    RunGuarded([&] {
        const auto state = LoadProgramState(path);
        if (!state) return;
        ApplyProgramState(window, *state, fields);
        applied = true;
    });
    return applied;
}

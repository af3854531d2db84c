#pragma once
// Moves the program-state record between the file and the main window: the controls are found
// by their object names under the window, the window's plain fields are passed in as pointers.
// A control that the window lacks is skipped: its field keeps the record's start value on a save
// and is not applied on a load.
#include <QString>

#include "ui/Saveloadprogramstate.h"

class QWidget;

// The window's fields that are no controls. A null pointer is skipped.
struct ProgramStateFields {
    XrpmTable* Xrpm = nullptr;
    int* LearnedBegin = nullptr;
    int* SpareSetting = nullptr;
    int* SavedTrackBarB = nullptr;
    int* SavedTrackBarT = nullptr;
};

// The record as the window's controls and fields hold it now.
ProgramState ReadProgramState(const QWidget* window, const ProgramStateFields& fields);

// Writes a record into the window in the fixed load order. The two combo boxes are set silently,
// then currentIndexChanged of ComboBoxO2 and of ComboBoxLanguage is emitted (in that order, also
// when an index did not change), so their change handlers run. Option buttons, the Toyota button
// and the forced-idle edits are set without signals. UpDown1, TrackBarRefO2, TrackBarB and
// TrackBarT take their values through setValue, which keeps them within their ranges and emits
// valueChanged when a value changes. A LearnedBegin outside 0..255 (a table code) loads as 0.
// Only the fields the record held whole (FieldsHeld) are applied; the two handlers run in every
// case.
void ApplyProgramState(QWidget* window, const ProgramState& state,
                       const ProgramStateFields& fields);

// Saves the window's state to path; failures are shown, not returned.
void SaveWindowProgramState(const QWidget* window, const ProgramStateFields& fields,
                            const QString& path = ConfigFileName);
// Loads path into the window; a file that cannot be opened changes nothing, a short one applies
// the fields it holds whole. Failures are shown; returns whether the state was applied.
bool LoadWindowProgramState(QWidget* window, const ProgramStateFields& fields,
                            const QString& path = ConfigFileName);

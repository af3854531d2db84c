#pragma once
// Finishing a save written through QSaveFile.
#include <QSaveFile>

// Replaces the old file only when every byte written reached the new one. QSaveFile::commit of
// Qt 6.4 reports success after a failed final flush (a full disk) and then puts the cut file in
// place of the old one, so the flush is checked first.
inline bool CommitSaveFile(QSaveFile& file) {
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

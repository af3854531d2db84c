#pragma once
// A history file read on other threads from the moment the reader is made, so that the caller
// goes on with other work meanwhile (a full history is 133 MB); Table::LoadHistory takes the
// snapshots when they are due.
#include <QString>
#include <future>

#include "tables/Table_iat_ect_corr.h"

// The snapshots of a history file with its index, its links and index kept below the snapshots
// held; no snapshots when the file is missing, empty or not a history to use.
struct THistoryFileContent {
    THistory Snapshots;
    int Index = 0;
    // The file holds something, but no history can be taken from it.
    bool Unusable = false;
};

class THistoryFileRead {
public:
    // With std::launch::deferred the file is read only when the snapshots are taken.
    explicit THistoryFileRead(const QString& path, std::launch when = std::launch::async);
    // Waits for a read under way.
    ~THistoryFileRead() = default;
    THistoryFileRead(const THistoryFileRead&) = delete;
    THistoryFileRead& operator=(const THistoryFileRead&) = delete;

    // Waits for the read; throws what the read threw. Once only.
    THistoryFileContent Take() { return content_.get(); }
    const QString& Path() const { return path_; }

private:
    QString path_;
    std::future<THistoryFileContent> content_;
};

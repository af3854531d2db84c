#pragma once
// A table bound to a recording view.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <algorithm>
#include <functional>
#include <vector>

#include "tables/ITableView.h"
#include "tables/Table_iat_ect_corr.h"

// Stands in for the charts and the parameter edit boxes: keeps the texts, counts the redraws.
class RecordingView : public ITableView {
public:
    void Redraw() override { ++Redraws; }
    void RedrawDashboard() override { ++DashboardRedraws; }
    void ShowParams(int block, const ParamTexts& texts) override { Texts[block == 2] = texts; }
    ParamTexts ReadParams(int block) const override { return Texts[block == 2]; }

    ParamTexts Texts[2];
    int Redraws = 0;
    int DashboardRedraws = 0;
};

// A working table as the window sets it up: bound to a view, with the dashboard attached and
// the first history entry pushed.
struct BoundTable {
    BoundTable() {
        table.InitChart(&view, true);
        table.AttachDashboard();
    }
    // Every output code set to the same value; nothing learned except where that value is 0.
    void Fill(int value) { std::fill(table.Tab1.begin(), table.Tab1.begin() + kCodes, value); }
    void Learn(std::initializer_list<int> codes) {
        for (int c : codes) table.Trained[c] = table.Tab1[c];
    }
    std::vector<int> Codes() const {
        return std::vector<int>(table.Tab1.begin(), table.Tab1.begin() + kCodes);
    }

    RecordingView view;
    Table table{nullptr};
};

// Runs work in a child process in which no file can grow past limit bytes, as on a full disk;
// returns the child's exit code (work's result), or -1 when it did not exit normally.
inline int RunWithFileSizeLimit(rlim_t limit, const std::function<int()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(work());
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline QByteArray ReadWholeFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void WriteWholeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

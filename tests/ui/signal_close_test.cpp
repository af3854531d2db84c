// The program asked to stop by the system (logout, shutdown, a closed terminal) closes its window
// as the user would, writing "config.cfg" and "UndoRedoHistory.his", and exits by itself: at the
// first start while its "config.cfg" load box waits, and later from its main loop; a save that the
// file-size limit stops is told, and the program still ends by itself. A Yes/No box that waits
// when the signal comes is answered No.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "GuiSupport.h"
#include "ui/TerminationSignals.h"
#include "ui/Unit1.h"

namespace {

using namespace std::chrono;

// The built program, started in a folder of its own with the offscreen platform; its standard
// error goes to errorFile when one is named, and its files may be held to a size limit.
class ProgramRun {
public:
    explicit ProgramRun(const QString& folder, const QString& errorFile = {},
                        rlim_t fileSizeLimit = RLIM_INFINITY) {
        // Everything the child needs is made before the fork: only async-signal-safe calls follow.
        const std::string dir = folder.toStdString();
        const std::string error = errorFile.isEmpty() ? "/dev/null" : errorFile.toStdString();
        const rlimit limit = {fileSizeLimit, fileSizeLimit};
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        char* argv[] = {const_cast<char*>(VORKA_PROGRAM), nullptr};
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_WRONLY);
            const int errors = open(error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (null < 0 || errors < 0 || chdir(dir.c_str()) != 0) _exit(126);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
            dup2(null, STDOUT_FILENO);
            dup2(errors, STDERR_FILENO);
            execve(VORKA_PROGRAM, argv, envp.data());
            _exit(127);
        }
    }
    ~ProgramRun() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool Started() const { return pid_ > 0; }

    // Waits until the program has taken SIGTERM over (caught or blocked for a signal descriptor)
    // and spends no processor time for a while: it waits in an event loop, its window or a box
    // up. A program that never takes the signal over is given it after two quiet seconds. False
    // when it never got there.
    bool WaitUntilIdle() {
        const auto end = steady_clock::now() + seconds(60);
        long last = -1;
        int quiet = 0;
        while (steady_clock::now() < end) {
            std::this_thread::sleep_for(milliseconds(50));
            const long ticks = CpuTicks();
            quiet = ticks >= 0 && ticks == last ? quiet + 1 : 0;
            last = ticks;
            if ((quiet >= 8 && TakesSigtermOver()) || quiet >= 40) return true;
        }
        return false;
    }

    void Signal(int signal) { kill(pid_, signal); }

    // The exit status, or -1 when the program has not ended by itself within the bound.
    int WaitForExit(milliseconds bound) {
        const auto end = steady_clock::now() + bound;
        int status = 0;
        while (steady_clock::now() < end) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(milliseconds(20));
        }
        return -1;
    }

private:
    std::string Proc(const char* what) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/" + what);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool TakesSigtermOver() const {
        const std::string status = Proc("status");
        for (const char* mask : {"SigCgt:", "SigBlk:"}) {
            const size_t at = status.find(mask);
            if (at != std::string::npos &&
                (std::stoull(status.substr(at + 7), nullptr, 16) >> (SIGTERM - 1)) & 1)
                return true;
        }
        return false;
    }
    // User and system time so far (fields 14 and 15 of the stat line); -1 once it has gone.
    long CpuTicks() const {
        const std::string stat = Proc("stat");
        if (stat.empty()) return -1;
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int k = 3; k <= 15 && fields >> field; ++k) {
            if (k == 14) utime = std::stol(field);
            if (k == 15) stime = std::stol(field);
        }
        return utime + stime;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
};

struct SignalCase {
    const char* name;
    int signal;
};
void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.name;
}

// The file's identity on its disk; a save writes a new file and renames it over the old one.
ino_t Inode(const QString& path) {
    struct stat st = {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? st.st_ino : 0;
}

class SignalClose : public ::testing::TestWithParam<SignalCase> {
protected:
    // Starts the program in the folder, signals it once it waits, and expects it to end by
    // itself having written both files anew.
    void RunAndSignal(const char* when) {
        const QString files[] = {dir.filePath("config.cfg"), dir.filePath("UndoRedoHistory.his")};
        const ino_t before[] = {Inode(files[0]), Inode(files[1])};
        ProgramRun run(dir.path());
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitUntilIdle()) << when;
        run.Signal(GetParam().signal);
        ASSERT_EQ(run.WaitForExit(seconds(10)), 0) << when;
        for (int k = 0; k < 2; ++k) {
            EXPECT_NE(Inode(files[k]), 0u) << when << ": " << files[k].toStdString();
            EXPECT_NE(Inode(files[k]), before[k]) << when << ": " << files[k].toStdString();
        }
        EXPECT_GE(QFileInfo(files[1]).size(), 4 + 4164) << when;
    }

    QTemporaryDir dir;
};

TEST_P(SignalClose, ClosesAsTheUserWouldAndWritesBothFiles) {
    RunAndSignal("first start, its config.cfg load box waiting");
    if (HasFatalFailure()) return;
    RunAndSignal("second start, in its main loop");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalClose,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM},
                                           SignalCase{"SIGHUP", SIGHUP},
                                           SignalCase{"SIGINT", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

// A history save that the file-size limit stops fails like a full disk: the old file stays, the
// failure is told (on standard error, as boxes go once the system asked the program to stop), and
// the program ends by itself instead of being killed by the limit's signal.
TEST(SignalCloseFileSizeLimit, AHistorySaveOverTheLimitIsToldAndTheOldFileKept) {
    QTemporaryDir dir, logs;
    const QString history = dir.filePath("UndoRedoHistory.his");
    const QString errors = logs.filePath("stderr.txt");
    for (rlim_t limit : {RLIM_INFINITY, rlim_t{2048}}) {
        SCOPED_TRACE(limit == RLIM_INFINITY ? "without a limit" : "2048 bytes at most");
        const ino_t before = Inode(history);
        const qint64 sizeBefore = QFileInfo(history).size();
        ProgramRun run(dir.path(), errors, limit);
        ASSERT_TRUE(run.Started());
        ASSERT_TRUE(run.WaitUntilIdle());
        run.Signal(SIGTERM);
        ASSERT_EQ(run.WaitForExit(seconds(10)), 0);
        QFile told(errors);
        ASSERT_TRUE(told.open(QIODevice::ReadOnly));
        const bool saveTold =
            told.readAll().contains("UndoRedoHistory.his History file save error");
        if (limit == RLIM_INFINITY) {
            EXPECT_FALSE(saveTold);
            EXPECT_GE(QFileInfo(history).size(), 4 + 4164);
        } else {
            EXPECT_TRUE(saveTold);
            EXPECT_EQ(Inode(history), before);
            EXPECT_EQ(QFileInfo(history).size(), sizeBefore);
        }
    }
}

// The table saved over a file that is there: the file dialog asks whether to replace it, with
// Yes and No, and SIGTERM comes while that question waits. The program's handling of the signal
// must reject the question, so that its No runs and the old file stays, reject the dialog, and
// leave the window to close as the program does then, writing both of its files. Runs in a
// process of its own (the signal ends every event loop of the process); exits 0 when all held.
[[noreturn]] void SignalWhileAReplaceQuestionWaits() {
    EnsureGuiApplication();
    TempCurrentDir dir;
    QStringList failures;
    auto expect = [&failures](bool held, const char* what) {
        if (!held) failures.append(what);
    };
    const QString table = dir.filePath("old.tab");
    {
        QFile old(table);
        old.open(QIODevice::WriteOnly);
        old.write("the old table");
    }
    {
        TForm1 window;
        window.show();
        TerminationSignals stop;
        bool answered = false, signalled = false, yesAndNo = false;
        int questionResult = -1;
        // Plays the user: names the file and accepts; once the question is up, the system stops.
        QTimer user;
        QObject::connect(&user, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* question = qobject_cast<QMessageBox*>(modal); question && !signalled) {
                signalled = true;
                yesAndNo = question->standardButtons() == (QMessageBox::Yes | QMessageBox::No);
                QObject::connect(question, &QDialog::finished,
                                 [&](int result) { questionResult = result; });
                kill(getpid(), SIGTERM);
            } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !answered) {
                answered = true;
                dialog->selectFile(table);
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            }
        });
        user.start(20);
        // A box or dialog still up after the signal is closed here, and counts against it.
        QTimer watchdog;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            while (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                failures.append("a dialog stayed up after the signal");
                modal->reject();
                modal->hide();
            }
        });
        watchdog.start(10000);

        window.TabFileSave->trigger();
        user.stop();
        watchdog.stop();

        expect(signalled && yesAndNo, "the replace question with Yes and No was up");
        expect(stop.Received(), "the signal was taken");
        expect(questionResult == QDialog::Rejected, "the question was rejected");
        QFile old(table);
        expect(old.open(QIODevice::ReadOnly) && old.readAll() == "the old table",
               "the old file was kept");
        expect(!QApplication::activeModalWidget(), "no dialog is left");
        window.close();
    }
    expect(QFileInfo(dir.filePath("config.cfg")).size() > 0, "config.cfg was written");
    expect(QFileInfo(dir.filePath("UndoRedoHistory.his")).size() >= 4 + 4164,
           "UndoRedoHistory.his was written");
    std::fprintf(stderr, "%s\n", failures.join("; ").toUtf8().constData());
    std::fflush(stderr);
    std::_Exit(failures.isEmpty() ? 0 : 1);
}

TEST(SignalCloseWithABox, AYesNoBoxIsAnsweredNoAndBothFilesAreWritten) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(SignalWhileAReplaceQuestionWaits(), ::testing::ExitedWithCode(0), "");
}

}  // namespace

#pragma once
// Probes on a real X display: the test program runs again as a child on the X11 platform, where a
// test environment of its own prints what it finds and ends the child before any test runs. The
// display is the one at hand, or a virtual one of the test's own on machines without a display.
#include <QtGui/qtguiglobal.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <string>

#if QT_CONFIG(xcb)
#include <xcb/xcb.h>

inline bool DisplayReachable() {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reachable;
}

// A virtual X display of the test's own, for machines without a display; it ends with the test.
class OwnDisplay {
public:
    OwnDisplay() {
        server_.start("Xvfb",
                      {"-displayfd", "1", "-nolisten", "tcp", "-screen", "0", "800x600x24"});
        if (!server_.waitForStarted(10000)) return;
        // The server prints its display number once it takes connections.
        while (!server_.canReadLine() && server_.waitForReadyRead(20000)) {
        }
        const QString number = QString::fromLocal8Bit(server_.readLine()).trimmed();
        if (!number.isEmpty()) name_ = ":" + number;
    }
    ~OwnDisplay() {
        server_.kill();
        server_.waitForFinished(5000);
    }
    OwnDisplay(const OwnDisplay&) = delete;
    OwnDisplay& operator=(const OwnDisplay&) = delete;
    // Empty when the server could not start.
    const QString& Name() const { return name_; }

private:
    QProcess server_;
    QString name_;
};

// Runs the probe named by its environment variable in a child on an X display, with the tests of
// the filter selected (they start the probe), and gives what the child printed.
inline void RunProbe(const char* probe, const QString& filter, QString& output) {
    std::optional<OwnDisplay> own;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!DisplayReachable()) {
        own.emplace();
        ASSERT_FALSE(own->Name().isEmpty()) << "Xvfb (scripts/setup installs it) did not start";
        env.insert("DISPLAY", own->Name());
    }
    QProcess child;
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(probe, "1");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=" + filter});
    ASSERT_TRUE(child.waitForFinished(60000)) << child.errorString().toStdString();
    output = QString::fromLocal8Bit(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0)
        << output.toStdString() << child.readAllStandardError().toStdString();
}

// The line of a probe's output from the key on; empty when the key is not there.
inline std::string LineFrom(const QString& output, const QString& key) {
    const qsizetype at = output.indexOf(key);
    return at < 0 ? std::string() : output.mid(at).section('\n', 0, 0).toStdString();
}

// Runs a probe and gives the line of its output that begins with the key.
inline void ProbeLine(const char* probe, const QString& filter, const QString& key,
                      std::string& line) {
    QString output;
    ASSERT_NO_FATAL_FAILURE(RunProbe(probe, filter, output));
    line = LineFrom(output, key);
    ASSERT_FALSE(line.empty()) << output.toStdString();
}

#endif

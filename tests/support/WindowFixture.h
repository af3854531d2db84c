#pragma once
// The main window's test fixture: a fresh temporary current folder (where the window keeps its
// files), recorded message boxes, no sticky on-screen modifiers before or after, and the window,
// closed at the end as the user closes it.
#include <gtest/gtest.h>

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "ConverterEmulator.h"
#include "GuiSupport.h"
#include "TestSupport.h"
#include "common/Modifiers.h"
#include "ui/Unit1.h"

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureGuiApplication();
        ModifierState::Instance().ClearSticky();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        if (window) window->close();
        window.reset();
        ModifierState::Instance().ClearSticky();
    }

    // Builds the window as the program starts it, in the folder as it stands.
    void Build() { window = std::make_unique<TForm1>(); }

    QString FilePath(const QString& name) const { return dir.filePath(name); }

    void ExpectNoMessages() const {
        EXPECT_TRUE(messages.Shown.isEmpty()) << messages.Shown.join("|").toStdString();
        EXPECT_TRUE(messages.Exceptions.isEmpty()) << messages.Exceptions.join("|").toStdString();
    }

    // What the emulated converter has received, as text.
    static QString ReceivedText(const emu::ConverterEmulator& emulator) {
        const std::vector<uint8_t> bytes = emulator.Received();
        return QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size()));
    }

    RecordingMessages messages;
    TempCurrentDir dir;
    std::unique_ptr<TForm1> window;
};

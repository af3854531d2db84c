// Boxes held back while a piece of work runs: none shows until the owner decides, they come out
// in order and of their kind, and boxes of other threads are not held.
#include <gtest/gtest.h>

#include <QStringList>
#include <thread>

#include "common/Messages.h"

namespace {

// Every box, with "!" before the text of an exception box.
class Sink : public IMessages {
public:
    void ShowMessage(const QString& text) override { Shown.append(text); }
    void ShowException(const QString& text) override { Shown.append("!" + text); }
    QStringList Shown;
};

// A sink installed while it lives.
class Recorder : public Sink {
public:
    Recorder() : previous_(SetMessages(this)) {}
    ~Recorder() override { SetMessages(previous_); }

private:
    IMessages* previous_;
};

void AskForThreeBoxes() {
    Messages().ShowMessage("one");
    Messages().ShowException("two");
    Messages().ShowMessage("three");
}

TEST(HeldMessages, ShowEachShowsTheBoxesAsTheyCame) {
    Recorder recorder;
    HeldMessages held;
    AskForThreeBoxes();
    EXPECT_TRUE(recorder.Shown.isEmpty());
    held.ShowEach();
    EXPECT_EQ(recorder.Shown, (QStringList{"one", "!two", "three"}));
    Messages().ShowMessage("after");
    EXPECT_EQ(recorder.Shown.back(), "after");
}

TEST(HeldMessages, TakenTextsAreNotShownAndTheSinkComesBack) {
    Recorder recorder;
    QStringList texts;
    {
        HeldMessages held;
        AskForThreeBoxes();
        Messages().ShowException("");  // an unknown error says nothing of its own
        texts = held.TakeTexts();
    }
    EXPECT_EQ(texts, (QStringList{"one", "two", "three"}));
    EXPECT_TRUE(recorder.Shown.isEmpty());
    Messages().ShowMessage("after");
    EXPECT_EQ(recorder.Shown, QStringList{"after"});
}

TEST(HeldMessages, WhatIsLeftShowsAtTheEnd) {
    Recorder recorder;
    {
        HeldMessages held;
        AskForThreeBoxes();
    }
    EXPECT_EQ(recorder.Shown, (QStringList{"one", "!two", "three"}));
}

TEST(HeldMessages, ABoxOfAnotherThreadPassesAtOnce) {
    Recorder recorder;
    HeldMessages held;
    std::thread other([] { Messages().ShowMessage("other"); });
    other.join();
    EXPECT_EQ(recorder.Shown, QStringList{"other"});
    EXPECT_TRUE(held.TakeTexts().isEmpty());
}

// A sink installed while boxes are held (the close on a signal sends boxes to standard error)
// stays installed.
TEST(HeldMessages, ASinkInstalledMeanwhileStays) {
    Recorder recorder;
    Sink meanwhile;
    {
        HeldMessages held;
        Messages().ShowMessage("held");
        SetMessages(&meanwhile);
        held.ShowEach();
    }
    EXPECT_EQ(&Messages(), &meanwhile);
    EXPECT_EQ(meanwhile.Shown, QStringList{"held"});
    EXPECT_TRUE(recorder.Shown.isEmpty());
    SetMessages(&recorder);
}

}  // namespace

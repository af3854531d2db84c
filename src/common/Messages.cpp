/*
 * Routes message boxes through one atomic pointer to the current sink, which starts at standard
 * error. A HeldMessages puts itself in that pointer, queues its own thread's boxes, and gives the
 * place back before they are taken or shown.
 */
#include "common/Messages.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "common/FailureReport.h"

namespace {

class StderrMessages : public IMessages {
public:
    void ShowMessage(const QString& text) override {
        std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    }
    void ShowException(const QString& text) override { ShowMessage(text); }
};

StderrMessages defaultMessages;
std::atomic<IMessages*> current{&defaultMessages};

}  // namespace

IMessages& Messages() {
    return *current.load();
}

IMessages* SetMessages(IMessages* messages) {
    IMessages* previous = current.exchange(messages ? messages : &defaultMessages);
    // The default sink is reported as null, which a later SetMessages call turns back into the
    // default.
    return previous == &defaultMessages ? nullptr : previous;
}

HeldMessages::HeldMessages()
    : previous_(current.exchange(this)), owner_(std::this_thread::get_id()) {}

HeldMessages::~HeldMessages() {
    ShowEach();
}

void HeldMessages::ShowMessage(const QString& text) {
    // The list has no lock, so only the owner's thread may add to it; other threads, and calls
    // after the release, go straight to the previous sink.
    if (holding_ && std::this_thread::get_id() == owner_)
        boxes_.push_back({false, text});
    else
        previous_->ShowMessage(text);
}

void HeldMessages::ShowException(const QString& text) {
    if (holding_ && std::this_thread::get_id() == owner_)
        boxes_.push_back({true, text});
    else
        previous_->ShowException(text);
}

// The sink it replaced comes back, unless another has been installed since (the close on a
// signal sends every box to standard error).
void HeldMessages::Release() {
    if (!holding_) return;
    holding_ = false;
    // A failed compare-exchange overwrites its expected value, so it needs a variable of its own.
    IMessages* self = this;
    current.compare_exchange_strong(self, previous_);
}

QStringList HeldMessages::TakeTexts() {
    Release();
    QStringList texts;
    for (const Box& box : boxes_)
        if (!box.text.isEmpty()) texts.append(box.text);
    boxes_.clear();
    return texts;
}

void HeldMessages::ShowEach() {
    // Released first, so that Messages() below no longer leads back to this object, which would
    // queue the boxes again. Emptying the list as it is taken lets the destructor run this a
    // second time without repeating a box.
    Release();
    const std::vector<Box> boxes = std::exchange(boxes_, {});
    for (const Box& box : boxes) {
        if (box.exception)
            Messages().ShowException(box.text);
        else
            Messages().ShowMessage(box.text);
    }
}

void ShowExceptionBox(const std::exception& e) {
    if (!FailureReport::Of(e).Claim()) return;
    Messages().ShowException(QString::fromStdString(e.what()));
}

bool RunGuarded(const std::function<void()>& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        ShowExceptionBox(e);
    } catch (...) {
        Messages().ShowException(QString());  // the box says "Unknown error"
    }
    return false;
}

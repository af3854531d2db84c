#include "common/Messages.h"

#include <atomic>
#include <cstdio>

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
// Actions count from 1, so that a flag of 0 means never told.
std::atomic<uint64_t> currentAction{1};
std::atomic<bool> windowClosing{false};

}  // namespace

IMessages& Messages() {
    return *current.load();
}

IMessages* SetMessages(IMessages* messages) {
    IMessages* previous = current.exchange(messages ? messages : &defaultMessages);
    return previous == &defaultMessages ? nullptr : previous;
}

void BeginUserAction() {
    currentAction.fetch_add(1);
}

uint64_t CurrentUserAction() {
    return currentAction.load();
}

void SetWindowClosing(bool closing) {
    windowClosing.store(closing);
}

bool ClaimToldIn(std::atomic<uint64_t>& toldIn) {
    const uint64_t now = currentAction.load();
    const uint64_t before = toldIn.exchange(now);
    if (before == 0) return true;
    return before != now && !windowClosing.load();
}

bool ClaimFirstReport(const std::exception& e) {
    const auto* once = dynamic_cast<const TellOnce*>(&e);
    return !once || once->ClaimReport();
}

void ShowExceptionBox(const std::exception& e) {
    if (!ClaimFirstReport(e)) return;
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

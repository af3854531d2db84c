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

}  // namespace

IMessages& Messages() {
    return *current.load();
}

IMessages* SetMessages(IMessages* messages) {
    IMessages* previous = current.exchange(messages ? messages : &defaultMessages);
    return previous == &defaultMessages ? nullptr : previous;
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

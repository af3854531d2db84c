#pragma once
// The program's message boxes, behind an interface that the window fills with real boxes and
// tests replace with a recorder.
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

class IMessages {
public:
    virtual ~IMessages() = default;
    // A plain modal message box with the text.
    virtual void ShowMessage(const QString& text) = 0;
    // The standard exception box: shows an exception's own message.
    virtual void ShowException(const QString& text) = 0;
};

// The user's actions: one click, key or menu command, with all that it runs (the steps inside it
// and what runs while its boxes wait). A failure is told at most once within one action; the next
// action that meets it tells again.
void BeginUserAction();
// The action under way.
uint64_t CurrentUserAction();
// While the window closes, a failure already told stays silent, whichever action told it.
void SetWindowClosing(bool closing);

// Claims the report of a failure whose flag holds the action that last told it (0: never): true
// when it was not told in the action under way, and it counts as told in it from then on.
bool ClaimToldIn(std::atomic<uint64_t>& toldIn);

// A failure the user is told about once per action. The exceptions that report one failure share
// a flag: the first box of an action that shows one of them sets it, and the later ones of that
// action are not shown again.
class TellOnce {
public:
    TellOnce() = default;
    explicit TellOnce(std::shared_ptr<std::atomic<uint64_t>> toldIn) : toldIn_(std::move(toldIn)) {}
    virtual ~TellOnce() = default;
    // True for the first claim of this failure's report in the action under way.
    bool ClaimReport() const { return !toldIn_ || ClaimToldIn(*toldIn_); }

private:
    std::shared_ptr<std::atomic<uint64_t>> toldIn_;
};

// Claims the report of e's failure for a box about to show it: false when a box has shown that
// failure already, true otherwise (always for an exception that carries no such flag).
bool ClaimFirstReport(const std::exception& e);

// The application-wide message boxes; until one is installed, texts go to standard error.
IMessages& Messages();
// Installs a message sink (nullptr restores the default); returns the previous one.
IMessages* SetMessages(IMessages* messages);

// Holds back the boxes this thread asks for while it lives, so that its owner can show them once
// it knows how its work ended: each as it came, or their texts joined into a box of its own. Boxes
// asked for by other threads pass on to the sink it replaced.
class HeldMessages : public IMessages {
public:
    HeldMessages();
    // Shows what is still held, each box as it came.
    ~HeldMessages() override;
    HeldMessages(const HeldMessages&) = delete;
    HeldMessages& operator=(const HeldMessages&) = delete;

    void ShowMessage(const QString& text) override;
    void ShowException(const QString& text) override;

    // Stops holding and returns the held texts in order; none of them is shown.
    QStringList TakeTexts();
    // Stops holding and shows each held box as it came.
    void ShowEach();

private:
    struct Box {
        bool exception;
        QString text;
    };
    void Release();

    IMessages* previous_;
    std::thread::id owner_;
    std::atomic<bool> holding_{true};
    std::vector<Box> boxes_;
};

// Shows an exception's own message in the standard exception box, unless its failure was shown.
void ShowExceptionBox(const std::exception& e);
// Runs work; an exception it throws is shown in the standard exception box instead of going
// further (to the event loop, or past a step that must run anyway). Returns whether work
// completed.
bool RunGuarded(const std::function<void()>& work);

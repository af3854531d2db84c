#pragma once
// The program's message boxes, behind an interface that the window fills with real boxes and
// tests replace with a recorder.
#include <QString>
#include <QStringList>
#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

class IMessages {
public:
    virtual ~IMessages() = default;
    // A plain modal message box with the text.
    virtual void ShowMessage(const QString& text) = 0;
    // The standard exception box: shows an exception's own message.
    virtual void ShowException(const QString& text) = 0;
};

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

// Shows an exception's own message in the standard exception box, unless its failure was told in
// the action under way.
void ShowExceptionBox(const std::exception& e);
// Runs work; an exception it throws is shown in the standard exception box instead of going
// further (to the event loop, or past a step that must run anyway). Returns whether work
// completed.
bool RunGuarded(const std::function<void()>& work);

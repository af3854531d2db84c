#pragma once
// The short state sounds of autocorrection: ".wav" files played asynchronously, one at a time.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <map>

class QSoundEffect;

class SoundPlayer : public QObject {
    Q_OBJECT

public:
    explicit SoundPlayer(QObject* parent = nullptr);

    // Starts the file (a path relative to the current directory) unless a sound still plays; a
    // missing or unreadable file plays nothing and shows nothing.
    void Play(const QString& path);
    // The absolute path of the sound playing (or about to, while its file is read); empty when
    // none plays.
    QString PlayingFile() const;

    // A sound still playing this long after its start is taken as stalled (the audio output
    // went away, say): it is stopped and the next one may start. State sounds last under a
    // second.
    int StallLimitMs = 10000;

private:
    // One effect per file, kept so that a sound repeated every tick is read only once.
    std::map<QString, QSoundEffect*> effects_;
    QSoundEffect* current_ = nullptr;
    bool playing_ = false;
    QElapsedTimer started_;
};

#include "ui/SoundPlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QSoundEffect>
#include <QUrl>

namespace {

// Effects kept at most: more than the files of both language folders. Past it (the current
// directory changed under the program) the old ones go.
constexpr size_t kMaxEffects = 16;

}  // namespace

SoundPlayer::SoundPlayer(QObject* parent) : QObject(parent) {}

QString SoundPlayer::PlayingFile() const {
    if (!current_ || !playing_) return {};
    return current_->source().toLocalFile();
}

void SoundPlayer::Play(const QString& path) {
    if (current_ && playing_) {
        if (!started_.hasExpired(StallLimitMs)) return;
        current_->stop();
        playing_ = false;
    }
    const QString file = QDir::current().absoluteFilePath(path);
    if (!QFileInfo(file).isFile()) return;
    if (effects_.size() >= kMaxEffects && !effects_.contains(file)) {
        for (auto& [name, effect] : effects_) delete effect;
        effects_.clear();
        current_ = nullptr;
    }
    QSoundEffect*& effect = effects_[file];
    if (!effect) {
        effect = new QSoundEffect(this);
        effect->setSource(QUrl::fromLocalFile(file));
        // The end of a sound (or a file that fails to decode) is learnt from the event loop, so
        // a sound counts as playing from its start whatever the audio backend does meanwhile.
        auto ended = [this, effect] {
            if (effect == current_ &&
                (!effect->isPlaying() || effect->status() == QSoundEffect::Error))
                playing_ = false;
        };
        connect(effect, &QSoundEffect::playingChanged, this, ended, Qt::QueuedConnection);
        connect(effect, &QSoundEffect::statusChanged, this, ended, Qt::QueuedConnection);
    }
    // A file that cannot be decoded leaves its effect in error: play() then does nothing.
    current_ = effect;
    playing_ = true;
    started_.start();
    effect->play();
}

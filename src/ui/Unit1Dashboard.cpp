// The dashboard display: gauges and value labels from the live timer's records, and the
// autocorrection decisions with their correction window, colour and sound.
#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <algorithm>
#include <cstdint>

#include "charts/ChartSupport.h"
#include "tables/Table_iat_ect_corr.h"
#include "ui/SoundPlayer.h"
#include "ui/Unit1.h"

namespace {

// The sound file of an autocorrection state; null where it has none.
const char* AutocorrSoundFile(AutocorrDecision decision) {
    switch (decision) {
        case AutocorrDecision::SpreadTooLarge:
            return "puls.wav";
        case AutocorrDecision::FastPace:
            return "corr.wav";
        case AutocorrDecision::FinePace:
            return "training.wav";
        case AutocorrDecision::LearnedOrDone:
            return "ready.wav";
        case AutocorrDecision::ForcedIdle:
            return "forcedidle.wav";
        case AutocorrDecision::NoDecision:
            break;
    }
    return nullptr;
}

// The correction value moved by a step; the up-down holds it within its range.
void StepCorrection(QSpinBox* upDown, int32_t step) {
    const int64_t value = int64_t{upDown->value()} + step;
    upDown->setValue(
        static_cast<int>(std::clamp<int64_t>(value, upDown->minimum(), upDown->maximum())));
}

// A gauge draws a value outside its range at the nearer end.
void SetGauge(QProgressBar* gauge, int value) {
    gauge->setValue(std::clamp(value, gauge->minimum(), gauge->maximum()));
}

// The bar colour of a gauge from a colour value 0x00BBGGRR.
void SetGaugeColour(QProgressBar* gauge, int32_t colour) {
    const QColor c = ColorFromBgr(static_cast<uint32_t>(colour));
    if (gauge->palette().color(QPalette::Highlight) == c) return;
    QPalette palette = gauge->palette();
    palette.setColor(QPalette::Highlight, c);
    gauge->setPalette(palette);
}

// The extremes' labels sit side by side over the dashboard chart; they widen with their
// numbers, so the second one moves along to stay clear of the first.
void KeepSideBySide(QLabel* first, QLabel* second) {
    first->adjustSize();
    second->adjustSize();
    second->move(first->x() + first->width() + 4, second->y());
}

}  // namespace

// Both records come from the bus inside the live timer's tick; each is handled in one piece.
void TForm1::ConnectDashboardHandlers() {
    auto* player = new SoundPlayer(this);
    player->setObjectName("StateSoundPlayer");
    PlaySound = [player](const QString& path) { player->Play(path); };
    KeepSideBySide(LabelMaxMaf, LabelMaxOut);
    connect(this, &TForm1::DashDataReceived, this,
            [this](const TMsgDashData& msg) { RunGuarded([&] { ShowDashData(msg); }); });
    connect(this, &TForm1::AutocorrStepReceived, this,
            [this](const TMsgAutocorrStep& msg) { RunGuarded([&] { ShowAutocorrStep(msg); }); });
}

// ---- dashboard record ----

void TForm1::ShowDashData(const TMsgDashData& msg) {
    ShowGauges(msg);
    TrackExtremes(msg);
    LastMaf = msg.Maf;
}

void TForm1::ShowGauges(const TMsgDashData& msg) {
    SetGauge(GaugeO2, msg.O2Gauge);
    SetGaugeColour(GaugeO2, msg.O2Colour);
    SetGauge(GaugeRpm, msg.Rpm);
    LabelRpmDash->setText(QString::number(msg.Rpm));
    SetGauge(GaugeTps, Xrpm.TpsPercent(msg.TpsRaw));
    LabelTpsDash->setText(msg.TpsText);
    SetGauge(GaugeMarker, msg.Marker);
    SetGauge(GaugeO2_1, msg.O2Gauge);
    SetGaugeColour(GaugeO2_1, msg.O2Colour);
    LabelO2Val->setText(msg.O2Text);
    LabelDashO2Percent->setText(msg.O2PercentText);
    SetGauge(GaugeConv, msg.ConvOut);
    SetGauge(GaugeTps_1, msg.TpsRaw);
    SetGauge(GaugeMaf_1, msg.Maf);
}

// The output's extreme (minimum for a falling characteristic), the highest airflow, and the
// log's airflow limit following it unless the limit is locked or the borders are manual.
void TForm1::TrackExtremes(const TMsgDashData& msg) {
    const bool toyota = SpeedButtonToyota->isChecked();
    MaxOut = toyota ? std::min(MaxOut, msg.ConvOut) : std::max(MaxOut, msg.ConvOut);
    MaxMafSeen = std::max(MaxMafSeen, msg.Maf);
    LabelMaxMaf->setText(QStringLiteral("MaxMaf=") + QString::number(MaxMafSeen));
    const bool follow =
        !LockLogLimitSpeedButton->isChecked() ||
        (SpeedButtonAutocorr->isChecked() && !SpeedButtonManualBorders->isChecked());
    if (follow) LogLimitTrackBar->setValue(kMaxCode - MaxMafSeen);
    // The line moves only when the highest airflow does; an unchanged one needs no redraw.
    if (MainTable->MaxMafAnywayLine != MaxMafSeen) MainTable->SetMaxMafAnyway(MaxMafSeen);
    LabelMaxOut->setText((toyota ? QStringLiteral("MinOut=") : QStringLiteral("MaxOut=")) +
                         QString::number(MaxOut));
    KeepSideBySide(LabelMaxMaf, LabelMaxOut);
}

// ---- autocorrection decision ----

void TForm1::ShowAutocorrStep(const TMsgAutocorrStep& msg) {
    if (SpeedButtonManualBorders->isChecked()) {
        FollowManualBorders(msg);
        return;
    }
    ApplyAutocorrStep(msg);
}

// Manual borders: the decision is not applied; with autocorrection on, the window closes on the
// learned point at or above the window's top.
void TForm1::FollowManualBorders(const TMsgAutocorrStep& msg) {
    if (!SpeedButtonAutocorr->isChecked()) return;
    const int point = MainTable->FindLearnedPoint(msg.MafMax, 1, 1);
    TrackBarMafNach->setValue(point);
    TrackBarMafKon->setValue(point);
}

void TForm1::ApplyAutocorrStep(const TMsgAutocorrStep& msg) {
    TrackBarMafNach->setValue(msg.MafMin);
    TrackBarMafKon->setValue(msg.MafMax);
    if (msg.Done == 1) {
        StepCorrection(UpDownCorrection, msg.Step);
        RunClick(SpeedButtonAplToTable);
    } else if (msg.Hold == 1) {
        UpDownCorrection->setValue(0);
    } else {
        StepCorrection(UpDownCorrection, msg.Step);
    }
    MainTable->SetDashboardColor(msg.Decision);
    PlayStateSound(msg.Decision);
}

void TForm1::PlayStateSound(AutocorrDecision decision) {
    const char* file = AutocorrSoundFile(decision);
    if (!file || !PlaySound) return;
    PlaySound(SoundFolder + QString::fromLatin1(file));
}

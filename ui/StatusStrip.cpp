/*
 * Shows the MIDI devices' state, their activity and the number of delayed events, by polling. A
 * timer calls Refresh, which reads the activity counters and the devices' states, updates only the
 * widgets whose content changed, and then emits refreshed() so that others can update in the same
 * rhythm. The lights work from counter changes between two ticks, so the code that counts needs no
 * link to the strip.
 */
#include "StatusStrip.h"

#include <BuiltInSynth.h>
#include <DelayScheduler.h>
#include <DeviceControl.h>

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace velkor {
namespace {

QString DeviceText(const char* side, DeviceWatch::State state, const std::string& name)
{
    const QString device = QString::fromStdString(name);
    switch (state) {
    case DeviceWatch::State::None:
        return QStringLiteral("%1: none chosen").arg(QLatin1String(side));
    case DeviceWatch::State::Connected:
        if (name == kBuiltInSynthName)
            return QStringLiteral("%1: the built-in synthesizer playing").arg(QLatin1String(side));
        return QStringLiteral("%1: %2 (connected)").arg(QLatin1String(side), device);
    case DeviceWatch::State::Waiting:
        return QStringLiteral("%1: %2 (waiting for it)").arg(QLatin1String(side), device);
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state is not handled.
    return {};
}

void SetLight(QWidget* light, bool lit)
{
    light->setStyleSheet(lit ? QStringLiteral("background: #20c020; border: 1px solid #106010;")
                             : QStringLiteral("background: #304030; border: 1px solid #202020;"));
}

} // namespace

StatusStrip::StatusStrip(
    const DeviceControl& devices, const DelayScheduler& scheduler, DialogBaseUnits base, QWidget* parent)
    : QWidget(parent)
    , devices_(devices)
    , scheduler_(scheduler)
{
    setObjectName(QStringLiteral("statusStrip"));
    // The layout is also kept in layout_, because AddField inserts into it later.
    auto* layout = layout_ = new QHBoxLayout(this);
    layout->setContentsMargins(DialogX(4, base), 0, DialogX(4, base), 0);
    layout->setSpacing(DialogX(3, base));
    const int lightSize = DialogY(6, base);
    auto makeLight = [&](const char* name) {
        auto* light = new QWidget(this);
        light->setObjectName(QLatin1String(name));
        light->setFixedSize(lightSize, lightSize);
        light->setAttribute(Qt::WA_StyledBackground);
        SetLight(light, false);
        return light;
    };
    inLight_ = makeLight("statusInLight");
    inLight_->setAccessibleName(QStringLiteral("MIDI IN activity"));
    in_ = new QLabel(this);
    in_->setObjectName(QStringLiteral("statusIn"));
    outLight_ = makeLight("statusOutLight");
    outLight_->setAccessibleName(QStringLiteral("MIDI OUT activity"));
    out_ = new QLabel(this);
    out_->setObjectName(QStringLiteral("statusOut"));
    pending_ = new QLabel(this);
    pending_->setObjectName(QStringLiteral("statusPending"));
    for (QLabel* label : { in_, out_ })
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred); // long names are cut
    layout->addWidget(inLight_);
    layout->addWidget(in_, 1);
    layout->addWidget(outLight_);
    layout->addWidget(out_, 1);
    layout->addWidget(pending_);

    timer_.setInterval(kRefreshMs);
    connect(&timer_, &QTimer::timeout, this, &StatusStrip::Refresh);
    timer_.start();
    // Fills the strip at once instead of after the first interval. Nobody can be connected to
    // refreshed() yet, so listeners first hear it from the timer.
    Refresh();
}

void StatusStrip::Refresh()
{
    const DeviceActivity& activity = devices_.Activity();
    // Relaxed order is enough: the count is only compared with the previous one, and no other data
    // is read on the strength of it.
    const std::uint64_t in = activity.in.load(std::memory_order_relaxed);
    const std::uint64_t out = activity.out.load(std::memory_order_relaxed);
    // Any change of the count lights the lamp for kLitTicks refreshes, and further changes start
    // that time anew. If kLitTicks were 3, a single message would give 3, 2, 1, 0 on successive
    // ticks, so even a very short one stays visible.
    inLit_ = in != lastIn_ ? kLitTicks : std::max(inLit_ - 1, 0);
    outLit_ = out != lastOut_ ? kLitTicks : std::max(outLit_ - 1, 0);
    lastIn_ = in;
    lastOut_ = out;
    // Setting a style sheet makes Qt work out the widget's style again, so it is done only when
    // the lamp really changes. The assignment in the argument records what is now shown.
    if (InputLit() != inShown_)
        SetLight(inLight_, inShown_ = InputLit());
    if (OutputLit() != outShown_)
        SetLight(outLight_, outShown_ = OutputLit());

    const QString inText = InputText();
    if (in_->text() != inText) {
        in_->setText(inText);
        in_->setToolTip(inText);
    }
    const QString outText = OutputText();
    if (out_->text() != outText) {
        out_->setText(outText);
        out_->setToolTip(outText);
    }
    const QString pendingText = PendingText();
    if (pending_->text() != pendingText)
        pending_->setText(pendingText);
    emit refreshed();
}

QLabel* StatusStrip::AddField(const QString& objectName)
{
    auto* field = new QLabel(this);
    field->setObjectName(objectName);
    // Shares the strip with the devices' texts rather than pushing them out; hidden while
    // it has nothing to say, so the devices then have the room.
    field->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    field->hide();
    // Placed just left of the pending count, so a second field lands right of the first. Stretch 2
    // against 1 for each device text gives one visible field about half of the shared width.
    layout_->insertWidget(layout_->indexOf(pending_), field, 2);
    return field;
}

QString StatusStrip::InputText() const
{
    return DeviceText("MIDI IN", devices_.InputState(), devices_.InputName());
}

QString StatusStrip::OutputText() const
{
    return DeviceText("MIDI OUT", devices_.OutputState(), devices_.OutputName());
}

QString StatusStrip::PendingText() const
{
    return QStringLiteral("Delayed: %1").arg(scheduler_.PendingNow());
}

} // namespace velkor

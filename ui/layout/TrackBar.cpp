/*
 * Turns QSlider's actions and the ends of mouse and key input into one signal, notified, carrying
 * sliderPosition(). Separately, value and range changes refresh a description text through
 * sliderChange.
 */
#include "TrackBar.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace velkor {
namespace {

bool IsMoveKey(int key) noexcept
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

} // namespace

TrackBar::TrackBar(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent)
{
    setTickPosition(QSlider::NoTicks);
    // actionTriggered comes with the new position already in sliderPosition().
    connect(this, &QAbstractSlider::actionTriggered, this, [this](int) { emit notified(sliderPosition()); });
}

void TrackBar::SetDescription(std::function<QString(int)> describe)
{
    describe_ = std::move(describe);
    // Described at once, so that the texts are there before the first change of value.
    Describe();
}

void TrackBar::Describe()
{
    if (!describe_)
        return;
    const QString text = describe_(value());
    setAccessibleDescription(text);
    setToolTip(text);
}

void TrackBar::sliderChange(SliderChange change)
{
    QSlider::sliderChange(change);
    // Also while the slider's signals are blocked, as they are when a load shows its value.
    if (change == SliderValueChange || change == SliderRangeChange)
        Describe();
}

void TrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so that the position read below is the one it settled on.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        emit notified(sliderPosition());
}

void TrackBar::keyReleaseEvent(QKeyEvent* event)
{
    QSlider::keyReleaseEvent(event);
    // A held key sends auto-repeat releases too; only the real one ends the press and notifies.
    if (!event->isAutoRepeat() && IsMoveKey(event->key()))
        emit notified(sliderPosition());
}

} // namespace velkor

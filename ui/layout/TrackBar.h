#pragma once

#include <QSlider>

#include <functional>

namespace velkor {

// A slider that notifies as a track bar does: at each step of a drag, each key, page or
// wheel step, and once more when a drag, a click or a key press ends, each time with the
// current position, whether or not it changed. Positions set from code raise nothing.
class TrackBar final : public QSlider {
    Q_OBJECT
public:
    TrackBar(Qt::Orientation orientation, QWidget* parent);

    // A track bar's page when none is set: a fifth of its range.
    static constexpr int DefaultPageStep(int minimum, int maximum) noexcept
    {
        return (maximum - minimum) / 5 > 0 ? (maximum - minimum) / 5 : 1;
    }

    // What the slider sets, said with the value it stands at: the accessible description and
    // the tooltip follow every change of the value, from the user or from code.
    void SetDescription(std::function<QString(int value)> describe);

signals:
    void notified(int position);

protected:
    void sliderChange(SliderChange change) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void Describe();

    std::function<QString(int)> describe_;
};

} // namespace velkor

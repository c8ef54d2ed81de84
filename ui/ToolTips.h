#pragma once

#include <QObject>
#include <QString>

class QSlider;
class QWidget;

namespace velkor {

class DialogControls;

// The main window's tooltips: every control and column header says what it does; each
// slider says what it sets and its value as it stands when the tip is shown; the layer
// rows' one caption names the column under the mouse.
class WindowTips final : public QObject {
    Q_OBJECT
public:
    // Sets the tips of the window's controls; both must outlive the object.
    WindowTips(const DialogControls& controls, QObject* parent = nullptr);

    // The tip of the layer rows' caption at x (its own coordinates): the column under it.
    QString ColumnTip(int x) const;
    // A slider's tip with the value it shows now.
    QString SliderTip(const QSlider& slider) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const DialogControls& controls_;
    QWidget* columns_ = nullptr;
};

} // namespace velkor

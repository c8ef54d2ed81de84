#pragma once

#include <QObject>
#include <QString>

#include <vector>

class QFont;
class QLabel;
class QSlider;
class QWidget;

namespace velkor {

class DialogControls;

// Every tooltip of the program in the given font (the dialogs' own), its lines wrapped at
// about kTipCharacters average characters and never wider than a third of the screen (a
// single word wider than that, a long path, keeps a line of its own and is never cut).
// Installed once for the application; a later call only changes the font.
void UseDialogToolTips(const QFont& font);
inline constexpr int kTipCharacters = 55;
// The widest a tooltip label may be on its screen, in pixels of its font.
int MaxToolTipWidth(const QLabel& tip);

// The main window's tooltips: every control and column header says what it does; each
// slider says what it sets and the value it stands at (its accessible description too); the layer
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
    // The sliders of the window, and the tip of one at a value.
    static std::vector<int> SliderIds();
    static QString SliderText(int id, int value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const DialogControls& controls_;
    QWidget* columns_ = nullptr;
};

} // namespace velkor

#pragma once

#include <ControlBindings.h>
#include <SetListPlayer.h>

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace velkor {

// "MIDI controls": every control bound to the keyboard, one a row (control, channel,
// controller or note, mode), and the set list's controllers, which no binding can take.
// Remove forgets the selected rows at once.
class ControlsDialog final : public QDialog {
    Q_OBJECT
public:
    ControlsDialog(Engine& engine, ControlBindings& bindings,
        const std::function<SetListControls()>& setListControls, QWidget* owner);

    // "Section 2 volume", "Reset".
    static QString ShownName(int control);
    // "Soft takeover", "Toggle", "Press".
    static QString Mode(int control);

    QTableWidget* Table() const { return table_; }
    void RemoveSelected();
    bool Removed() const { return removed_; }

private:
    void Fill();

    Engine& engine_;
    ControlBindings& bindings_;
    QTableWidget* table_;
    QPushButton* remove_;
    QLabel* held_;
    SetListControls setList_; // what the set list holds
    bool removed_ = false;
};

} // namespace velkor

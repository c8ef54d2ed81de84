#pragma once

#include "DialogControls.h"

#include <QDialog>

namespace velkor {

// Dialog 100: the program icon, the title and version, and OK.
class AboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* owner);
    const DialogControls& Controls() const noexcept { return controls_; }

private:
    DialogControls controls_;
};

} // namespace velkor

#pragma once

#include <QWidget>

namespace velkor {

// A group box as dialogs draw it: an etched frame whose top line runs through the middle
// of the caption, the caption interrupting it near the left. It holds nothing itself: the
// controls inside are its siblings, laid over it.
class GroupFrame final : public QWidget {
    Q_OBJECT
public:
    GroupFrame(const QString& caption, QWidget* parent);
    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString caption_;
};

} // namespace velkor

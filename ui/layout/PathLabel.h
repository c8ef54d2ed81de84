#pragma once

#include <QObject>
#include <QString>

class QLabel;

namespace velkor {

// Makes a label show a file path on one line: when it is too long, the middle gives way, so
// that the file's own name stays in view; the tooltip shows the whole path. The label stays
// a plain QLabel whose text() is the path as set.
class PathLabel final : public QObject {
    Q_OBJECT
public:
    // The label owns the object.
    static void Attach(QLabel& label);

    // What label shows of its path at its present width.
    static QString ShownText(const QLabel& label);
    // Its tooltip: the full path in the system's notation, nothing without a path.
    static QString ToolTip(const QLabel& label);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PathLabel(QLabel& label);
};

} // namespace velkor

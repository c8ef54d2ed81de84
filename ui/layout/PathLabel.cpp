/*
 * An event filter takes over a QLabel's painting and tooltip, working out both from the label's
 * current text at each event, so a changed text or width needs no call here. The label's text
 * itself is never altered.
 */
#include "PathLabel.h"

#include <QDir>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace velkor {

PathLabel::PathLabel(QLabel& label)
    : QObject(&label)
{
}

void PathLabel::Attach(QLabel& label) { label.installEventFilter(new PathLabel(label)); }

QString PathLabel::ShownText(const QLabel& label)
{
    // Measured against contentsRect, the same rectangle the paint branch draws in, so the
    // shortened text fits it.
    return label.fontMetrics().elidedText(label.text(), Qt::ElideMiddle, label.contentsRect().width());
}

QString PathLabel::ToolTip(const QLabel& label) { return QDir::toNativeSeparators(label.text()); }

bool PathLabel::eventFilter(QObject* watched, QEvent* event)
{
    auto* label = qobject_cast<QLabel*>(watched);
    if (label == nullptr)
        return false;
    if (event->type() == QEvent::ToolTip) {
        const QString tip = ToolTip(*label);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, label);
        return true;
    }
    if (event->type() == QEvent::Paint) {
        // As the label paints plain text, with the middle of a long path left out.
        QPainter painter(label);
        label->style()->drawItemText(&painter, label->contentsRect(),
            static_cast<int>(QStyle::visualAlignment(label->layoutDirection(), label->alignment())),
            label->palette(), label->isEnabled(), ShownText(*label), label->foregroundRole());
        // True keeps the event from the label, which would otherwise paint its full text as well.
        return true;
    }
    return false;
}

} // namespace velkor

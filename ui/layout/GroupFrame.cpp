#include "GroupFrame.h"

#include "DialogUnits.h"

#include <QPainter>

namespace velkor {

GroupFrame::GroupFrame(const QString& caption, QWidget* parent)
    : QWidget(parent)
    , caption_(caption)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void GroupFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int top = metrics.height() / 2;
    const QRect frame = rect().adjusted(0, top, -1, -1);
    // Etched: a shadow line with a light line just inside it.
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawRect(frame.adjusted(1, 1, 0, 0));
    if (caption_.isEmpty())
        return;
    // One average character in, measured as the dialog units are (some bitmap fonts
    // report a meaningless average width of their own).
    const int textLeft = MeasureBaseUnits(font()).x + 2;
    const QRect textRect(textLeft, 0, metrics.horizontalAdvance(caption_) + 4, metrics.height());
    painter.fillRect(textRect, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

} // namespace velkor

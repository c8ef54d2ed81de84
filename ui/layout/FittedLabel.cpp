/*
 * Wraps a name into a limited number of lines and paints them from the top of the widget. Fit does
 * all the line breaking, and both heightForWidth and paintEvent rely on it, so the height asked of
 * the layout matches the lines drawn at that width. Changes of text, line limit or font request a
 * new layout as well as a repaint, because each can alter the number of lines.
 */
#include "FittedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace velkor {
namespace {

constexpr char16_t kBreakHere = 0x200B; // zero width space: a break opportunity, never drawn

bool SeparatesFileName(QChar c) noexcept
{
    return c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

} // namespace

FittedLabel::FittedLabel(int maxLines, QWidget* parent)
    : QWidget(parent)
    , maxLines_(std::max(1, maxLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void FittedLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void FittedLabel::SetMaxLines(int lines)
{
    lines = std::max(1, lines);
    if (lines == maxLines_)
        return;
    maxLines_ = lines;
    updateGeometry();
    update();
}

QStringList FittedLabel::Fit(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || width <= 0 || maxLines <= 0)
        return lines;
    QString prepared;
    prepared.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        prepared += text[i];
        // No break follows the last character, as nothing is left to wrap. "05_brass_3w" gets two,
        // after each underscore.
        if (SeparatesFileName(text[i]) && i + 1 < text.size())
            prepared += QChar(kBreakHere);
    }
    const QFontMetrics metrics(font);
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the line's length is read, since it decides where the line
        // ends.
        line.setLineWidth(width);
        const int start = line.textStart();
        const bool more = start + line.textLength() < prepared.size();
        // The last permitted line takes all the remaining text, not just its wrapped piece, so the
        // ellipsis falls at the box's edge. If "05_", "brass_" and "3w" would be three lines and
        // two are allowed, the second is "brass_3w" cut to the width.
        if (static_cast<int>(lines.size()) + 1 == maxLines && more) {
            QString rest = prepared.mid(start);
            rest.remove(QChar(kBreakHere));
            lines.append(metrics.elidedText(rest.trimmed(), Qt::ElideRight, width));
            break;
        }
        QString piece = prepared.mid(start, line.textLength());
        piece.remove(QChar(kBreakHere));
        lines.append(piece.trimmed());
    }
    layout.endLayout();
    return lines;
}

int FittedLabel::heightForWidth(int width) const
{
    // An empty name still takes one line, so the label does not collapse.
    const auto count = std::max<qsizetype>(1, Fit(text_, font(), width, maxLines_).size());
    return static_cast<int>(count) * fontMetrics().lineSpacing();
}

QSize FittedLabel::sizeHint() const
{
    const int width = std::max(this->width(), fontMetrics().averageCharWidth() * 8);
    return { width, heightForWidth(width) };
}

QSize FittedLabel::minimumSizeHint() const { return { 0, fontMetrics().lineSpacing() }; }

void FittedLabel::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    int y = metrics.ascent();
    for (const QString& line : Lines()) {
        // y is the baseline, so y minus the ascent is the line's top. A line that starts inside
        // the widget is drawn even if its lower part is clipped.
        if (y - metrics.ascent() >= height())
            break;
        painter.drawText(0, y, line);
        y += metrics.lineSpacing();
    }
}

void FittedLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace velkor

#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

namespace velkor {

// A name drawn to fit its box: wrapped at word boundaries and after the '_', '-' and '.' of
// file names ("05_brass_3w"), anywhere inside a word that is still too long, at most a given
// number of lines, the last one cut with an ellipsis when the name goes on.
class FittedLabel final : public QWidget {
    Q_OBJECT
public:
    explicit FittedLabel(int maxLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const noexcept { return text_; }
    void SetMaxLines(int lines);
    int MaxLines() const noexcept { return maxLines_; }

    // The lines as they are drawn at the widget's width.
    QStringList Lines() const { return Fit(text_, font(), width(), maxLines_); }
    // The lines text takes in width pixels with font, at most maxLines.
    static QStringList Fit(const QString& text, const QFont& font, int width, int maxLines);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    int maxLines_;
};

} // namespace velkor

// The program icon at every installed size, rendered from the one scalable picture: the
// keyboard keeps its frame on all four sides (a size that is no multiple of the picture's
// grid once lost its right border), and the corner beside the range bars stays clear.
#include <Resources.h>

#include <QImage>
#include <QTest>

using namespace velkor;

class IconTest : public QObject {
    Q_OBJECT
private slots:
    void keyboardFrameAtEverySize();
};

void IconTest::keyboardFrameAtEverySize()
{
    for (const int size : kIconSizes) {
        const QImage icon = ProgramIconImage(size);
        QCOMPARE(icon.size(), QSize(size, size));
        // The keyboard takes the bottom 6 of the picture's 16 rows; its first row is black
        // from edge to edge, so every row below the top of the white keys must be dark at
        // both edges.
        const auto dark = [&](int x, int y) {
            const QRgb pixel = icon.pixel(x, y);
            return qAlpha(pixel) == 255 && qGray(pixel) < 64;
        };
        const int firstRow = (11 * size + 15) / 16;
        for (int y = firstRow; y < size; ++y) {
            QVERIFY2(dark(0, y), qPrintable(QStringLiteral("%1 px: left edge, row %2").arg(size).arg(y)));
            QVERIFY2(
                dark(size - 1, y), qPrintable(QStringLiteral("%1 px: right edge, row %2").arg(size).arg(y)));
        }
        for (int x = 0; x < size; ++x)
            QVERIFY2(dark(x, size - 1),
                qPrintable(QStringLiteral("%1 px: bottom edge, column %2").arg(size).arg(x)));
        QCOMPARE(qAlpha(icon.pixel(size - 1, 0)), 0);
        // The red bar's middle is red, not blurred into its neighbours.
        QCOMPARE(icon.pixel(size * 6 / 16, size * 3 / 32), qRgb(255, 0, 0));
    }
}

QTEST_MAIN(IconTest)
#include "IconTest.moc"

// The keyboard picture, the key geometry, the two mouse rules and the bars as they are
// painted into the window.
#include "UiTestSupport.h"

#include <KeyboardGeometry.h>
#include <RangeDisplay.h>
#include <Resources.h>

#include <QLabel>
#include <QPushButton>
#include <QSet>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

// Zero has an alpha of 0 while qRgb() sets alpha to 255, so even black (0xFF000000) differs from
// the marker and an expected black pixel is never taken for background.
constexpr QRgb kBackgroundMarker = 0; // "the window colour", resolved per test

struct BarPixel {
    int x; // strip column
    int row; // strip row
    QRgb colour;
};

} // namespace

// Lets barPixels_data() carry a whole list of pixel triples in a single test column.
Q_DECLARE_METATYPE(QList<int>)

class RangeDisplayTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot once for each row that its _data() twin adds. The slots that need a
    // window build their own WindowHarness, so a range changed in one row does not reach the next.
    void keyEdges_data();
    void keyEdges();
    void keyAtPoint_data();
    void keyAtPoint();
    void keyboardPicture_data();
    void keyboardPicture();
    void mouseRules_data();
    void mouseRules();
    void pressOutsideThePictureChangesNothing();
    void barPixels_data();
    void barPixels();
    void switchingSectionsRecoloursTheBars();
    void noteNames_data();
    void noteNames();
    void rangeEndsAsNoteNames();
    void scaledPictureKeepsEveryKeyAlike_data();
    void scaledPictureKeepsEveryKeyAlike();
};

// An octave takes 84 columns, seven white keys of 12, and the right edge is exclusive: B ends at
// 84, where the next C begins. Black keys overlap their neighbours, so C# runs from 7 to 15 across
// the border at 12. Middle C lies two octaves above note 36, hence 2 * 84 = 168.
void RangeDisplayTest::keyEdges_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("right");
    QTest::newRow("lowest C") << 36 << 0 << 12;
    QTest::newRow("C#") << 37 << 7 << 15;
    QTest::newRow("B") << 47 << 72 << 84;
    QTest::newRow("next octave") << 48 << 84 << 96;
    QTest::newRow("middle C") << 60 << 168 << 180;
    QTest::newRow("middle C#") << 61 << 175 << 183;
    QTest::newRow("highest C") << 96 << 420 << 432;
    // Notes outside 36 to 96 take the edges of the nearest end key, so the full range 0 to 127
    // spans columns 0 to 432.
    QTest::newRow("below the picture") << 0 << 0 << 12;
    QTest::newRow("above the picture") << 127 << 420 << 432;
}

void RangeDisplayTest::keyEdges()
{
    QFETCH(int, note);
    QFETCH(int, left);
    QFETCH(int, right);
    QCOMPARE(keys::KeyLeftEdge(note), left);
    QCOMPARE(keys::KeyRightEdge(note), right);
}

// Where a black key lies it wins down to row 33; from row 34 only the white key counts, found by x
// / 12. Column 13 at row 40 gives 13 / 12 = 1, the second white key, D (38), although C# covers
// the same column higher up.
void RangeDisplayTest::keyAtPoint_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("note");
    QTest::newRow("left edge") << 0 << 0 << 36;
    QTest::newRow("last column of C above C#") << 6 << 0 << 36;
    QTest::newRow("C# first column") << 7 << 0 << 37;
    QTest::newRow("C# row 33") << 7 << 33 << 37;
    QTest::newRow("below C# is C") << 7 << 34 << 36;
    QTest::newRow("below C# right half is D") << 13 << 40 << 38;
    QTest::newRow("C# last column") << 14 << 10 << 37;
    QTest::newRow("D right of C#") << 15 << 10 << 38;
    QTest::newRow("D# over E") << 24 << 5 << 39;
    QTest::newRow("E below D#") << 24 << 40 << 40;
    QTest::newRow("last column of the first B") << 83 << 40 << 47;
    QTest::newRow("first column of the second C") << 84 << 0 << 48;
    // The fifth octave starts at 4 * 84 = 336, so column 419 is its last, 83, and belongs to B: 36
    // + 48 + 11 = 95.
    QTest::newRow("last B") << 419 << 10 << 95;
    QTest::newRow("highest C") << 420 << 10 << 96;
    QTest::newRow("strip's right edge") << 431 << 53 << 96;
    // The picture is 434 columns wide but the keys fill only 432. The two columns left over must
    // still give 96, or a press on the right border would name a note that has no key in the
    // picture.
    QTest::newRow("column 432") << 432 << 0 << 96;
    QTest::newRow("column 433") << 433 << 53 << 96;
}

void RangeDisplayTest::keyAtPoint()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, note);
    QCOMPARE(keys::KeyAtPoint(x, y), note);
}

void RangeDisplayTest::keyboardPicture_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QRgb>("colour");
    const QRgb black = qRgb(0, 0, 0), dark = qRgb(132, 132, 132), light = qRgb(165, 165, 165),
               white = qRgb(255, 255, 255);
    QTest::newRow("row 0") << 100 << 0 << dark;
    QTest::newRow("row 1") << 100 << 1 << black;
    QTest::newRow("row 2") << 5 << 2 << black;
    QTest::newRow("row 53") << 100 << 53 << black;
    // Separators stand at multiples of 12 with a light column after each, so 24 is black and 25
    // light. The 36 white keys need 37 separators, the last at 36 * 12 = 432, which is why the
    // picture reaches past the strip's last column, 431.
    QTest::newRow("separator") << 24 << 40 << black;
    QTest::newRow("light column") << 25 << 40 << light;
    QTest::newRow("white key") << 30 << 40 << white;
    QTest::newRow("separator 36") << 432 << 40 << black;
    QTest::newRow("column 433") << 433 << 40 << light;
    QTest::newRow("black key inside") << 10 << 10 << black;
    QTest::newRow("black key shading") << 8 << 10 << dark;
    QTest::newRow("black key highlight") << 10 << 30 << light;
    QTest::newRow("black key bottom") << 10 << 32 << black;
    QTest::newRow("under the black key") << 9 << 33 << white;
    // Column 409 is 73 columns into the fifth octave. 73 % 12 = 1 would be the light column of a
    // white key, so black here shows that the black key between A and B is painted over it.
    QTest::newRow("last black key") << 84 * 4 + 70 + 3 << 20 << black;
    // The two triangles mirror each other: the columns of the tips (2 and 430) and of the base
    // points (4 and 428) both add up to 432. The white neighbours at rows 5 and 7 check that a tip
    // is a single pixel high.
    QTest::newRow("left triangle tip") << 2 << 6 << dark;
    QTest::newRow("left triangle base") << 4 << 4 << dark;
    QTest::newRow("beside the left tip") << 2 << 5 << white;
    QTest::newRow("right triangle tip") << 430 << 6 << dark;
    QTest::newRow("right triangle base") << 428 << 8 << dark;
    QTest::newRow("beside the right tip") << 430 << 7 << white;
}

void RangeDisplayTest::keyboardPicture()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QRgb, colour);
    const QImage picture = KeyboardPicture();
    QCOMPARE(picture.size(), QSize(434, 54));
    // QImage reports a colour count of 0 for formats without a colour table, so 16 also checks
    // that the picture is indexed; pixel() returns the colour looked up, not the index.
    QCOMPARE(picture.colorCount(), 16);
    QCOMPARE(picture.pixel(x, y), colour);
}

// The left button sets lowKey and the right button highKey. The picture's end keys open the range
// to the MIDI limits, but only on the button's own side: left on C2 stores 0 and right on C7
// stores 127, while left on C7 stores 96 and right on C2 stores 36.
void RangeDisplayTest::mouseRules_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<bool>("left");
    QTest::addColumn<QPoint>("at"); // relative to the picture
    QTest::addColumn<int>("lowKey");
    QTest::addColumn<int>("highKey");
    QTest::addColumn<int>("newLow");
    QTest::addColumn<int>("newHigh");
    QTest::newRow("left on the lowest key") << 0 << true << QPoint(3, 45) << 50 << 70 << 0 << 70;
    QTest::newRow("left on C#") << 0 << true << QPoint(8, 5) << 0 << 127 << 37 << 127;
    QTest::newRow("left on the highest key") << 0 << true << QPoint(425, 45) << 0 << 127 << 96 << 127;
    // Column 180 is white key 180 / 12 = 15, the D above middle C (62). That exceeds highKey 60,
    // so highKey opens to 127 and the range cannot end up reversed. The row "right below lowKey"
    // is the mirror case: 48 lies under 60, so lowKey drops to 0.
    QTest::newRow("left above highKey") << 0 << true << QPoint(180, 45) << 0 << 60 << 62 << 127;
    QTest::newRow("right on the highest key") << 0 << false << QPoint(425, 45) << 10 << 60 << 10 << 127;
    QTest::newRow("right on the last B") << 0 << false << QPoint(419, 45) << 10 << 60 << 10 << 95;
    QTest::newRow("right on the lowest key") << 0 << false << QPoint(3, 45) << 0 << 127 << 0 << 36;
    QTest::newRow("right below lowKey") << 0 << false << QPoint(84, 45) << 60 << 127 << 0 << 48;
    QTest::newRow("switched-off current section") << 2 << true << QPoint(98, 45) << 0 << 127 << 50 << 127;
}

void RangeDisplayTest::mouseRules()
{
    QFETCH(int, section);
    QFETCH(bool, left);
    QFETCH(QPoint, at);
    QFETCH(int, lowKey);
    QFETCH(int, highKey);
    QFETCH(int, newLow);
    QFETCH(int, newHigh);
    WindowHarness h;
    MainWindow& w = h.Start();
    // Presses on the picture act on the current section, so the section under test is selected
    // first. It need not be active, as the last data row shows.
    QTest::mouseClick(h.Get<QPushButton>(ctl::kSections[section].select), Qt::LeftButton);
    {
        // The guard's block ends before the press, so the window's handler does not run while the
        // test holds the engine.
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[section].lowKey = lowKey;
        locked.Keyboard().sections[section].highKey = highKey;
    }
    h.ClearBytes();
    // The press goes to the window and not to the label, so the point has to be in window
    // coordinates: the label's position plus the offset inside the picture.
    const QPoint point = h.Get<QLabel>(ctl::kKeyboardPicture)->pos() + at;
    QTest::mousePress(&w, left ? Qt::LeftButton : Qt::RightButton, {}, point);
    Engine::Guard locked = h.engine.Lock();
    QCOMPARE(locked.Keyboard().sections[section].lowKey, newLow);
    QCOMPARE(locked.Keyboard().sections[section].highKey, newHigh);
    for (int other = 0; other < 3; ++other) {
        if (other != section) {
            QCOMPARE(locked.Keyboard().sections[other].lowKey, 0);
            QCOMPARE(locked.Keyboard().sections[other].highKey, 127);
        }
    }
    QVERIFY(h.Bytes().empty()); // a range change sends nothing
}

// Both buttons are needed at each point. Just left of the picture a stray left press could store
// 0, which is already the default, and only the right press would show up as a changed highKey;
// beyond the right edge it is the other way round.
void RangeDisplayTest::pressOutsideThePictureChangesNothing()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    const QRect picture = h.Get<QLabel>(ctl::kKeyboardPicture)->geometry();
    const QRect strip = w.Ranges().Strip();
    // Each point beside the picture misses it by one pixel. QRect's bottomRight() is still inside,
    // so it needs the extra row, whereas topLeft() plus the width is already the first column
    // outside.
    for (QPoint point : { strip.center(), picture.topLeft() - QPoint(1, 0), picture.topLeft() - QPoint(0, 1),
             picture.topLeft() + QPoint(picture.width(), 10), picture.bottomRight() + QPoint(0, 1) }) {
        QTest::mousePress(&w, Qt::LeftButton, {}, point);
        QTest::mousePress(&w, Qt::RightButton, {}, point);
    }
    Engine::Guard locked = h.engine.Lock();
    QCOMPARE(locked.Keyboard().sections[0].lowKey, 0);
    QCOMPARE(locked.Keyboard().sections[0].highKey, 127);
}

// Section 1 stays current here, so its bar is in full colour and those of sections 2 and 3 are
// pale. The first bar fills rows 0 to 5, row 6 is a gap, and the second fills rows 7 to 12, each
// with a one-pixel black frame.
void RangeDisplayTest::barPixels_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("lowKey");
    QTest::addColumn<int>("highKey");
    QTest::addColumn<bool>("active");
    QTest::addColumn<QList<int>>("pixels"); // x, row, rgb triples; 0 = background
    const int red = static_cast<int>(qRgb(255, 64, 64));
    const int paleGreen = static_cast<int>(qRgb(192, 208, 192));
    const int paleBlue = static_cast<int>(qRgb(192, 192, 208));
    const int black = static_cast<int>(qRgb(0, 0, 0));
    QTest::newRow("default range, whole strip") << 0 << 0 << 127 << true
                                                << QList<int>{ 0, 0, black, 1, 1, red, 430, 4, red, 431, 3,
                                                       black, 431, 5, black, 432, 2, 0, 5, 6, 0 };
    // Note 60 has the edges 168 and 180, so the frame stands at columns 168 and 179 with the fill
    // between; 167 and 180 must already show the background.
    QTest::newRow("note 60 alone") << 1 << 60 << 60 << true
                                   << QList<int>{ 167, 9, 0, 168, 9, black, 169, 9, paleGreen, 178, 11,
                                          paleGreen, 179, 9, black, 180, 9, 0, 170, 7, black, 170, 12,
                                          black };
    QTest::newRow("note 61 alone") << 2 << 61 << 61 << true
                                   << QList<int>{ 174, 16, 0, 175, 16, black, 176, 16, paleBlue, 182, 16,
                                          black, 183, 16, 0 };
    QTest::newRow("switched off") << 1 << 0 << 127 << false << QList<int>{ 0, 7, 0, 200, 9, 0, 431, 12, 0 };
}

void RangeDisplayTest::barPixels()
{
    QFETCH(int, section);
    QFETCH(int, lowKey);
    QFETCH(int, highKey);
    QFETCH(bool, active);
    QFETCH(QList<int>, pixels);
    WindowHarness h;
    MainWindow& w = h.Open();
    {
        Engine::Guard locked = h.engine.Lock();
        Section& s = locked.Keyboard().sections[section];
        s.lowKey = lowKey;
        s.highKey = highKey;
        s.active = active ? 1 : 0;
    }
    // The fields were set in the engine with no call to the window. grab() paints the window
    // afresh, so the bars have to be drawn from the engine's current values.
    const QImage image = w.grab().toImage();
    const QPoint origin = w.Ranges().Origin();
    const QRgb background = w.palette().color(QPalette::Window).rgb();
    for (qsizetype i = 0; i + 2 < pixels.size(); i += 3) {
        const int x = pixels[i], row = pixels[i + 1];
        // name() gives #rrggbb without alpha, so only the visible colour is compared.
        const QRgb expected = pixels[i + 2] == int(kBackgroundMarker) ? background : QRgb(pixels[i + 2]);
        QCOMPARE(QColor(image.pixel(origin.x() + x, origin.y() + row)).name(), QColor(expected).name());
    }
}

void RangeDisplayTest::switchingSectionsRecoloursTheBars()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[1].active = 1;
    }
    // Brings the controls in line with the field set above. The section's box has to be checked by
    // now, or the click on it further down would switch the section on instead of off.
    w.Keyboard().ShowKeyboard();
    const QPoint origin = w.Ranges().Origin();
    // Grabs the window anew on each call, so every check sees the state after the latest click.
    // Column 100 lies inside the default range; row 2 falls in the first bar and row 9 in the
    // second.
    auto colourAt
        = [&](int row) { return QColor(w.grab().toImage().pixel(origin.x() + 100, origin.y() + row)); };
    QCOMPARE(colourAt(2), QColor(255, 64, 64));
    QCOMPARE(colourAt(9), QColor(192, 208, 192));
    QTest::mouseClick(h.Get<QPushButton>(1017), Qt::LeftButton);
    QCOMPARE(colourAt(2), QColor(208, 192, 192));
    QCOMPARE(colourAt(9), QColor(64, 255, 64));
    // Switching section 2 off removes its bar.
    QTest::mouseClick(h.Get<QAbstractButton>(1036), Qt::LeftButton);
    QCOMPARE(colourAt(9), w.palette().color(QPalette::Window));
}

// The octave is note / 12 - 1 and the remainder picks the name: 69 is 5 * 12 + 9, so A4, and 127
// is 10 * 12 + 7, so G9.
void RangeDisplayTest::noteNames_data()
{
    QTest::addColumn<int>("note");
    QTest::addColumn<QString>("name");
    QTest::newRow("lowest") << 0 << "C-1";
    QTest::newRow("sharp below 0") << 1 << "C#-1";
    QTest::newRow("lowest key of the picture") << 36 << "C2";
    QTest::newRow("middle C") << 60 << "C4";
    QTest::newRow("middle C#") << 61 << "C#4";
    QTest::newRow("A 440") << 69 << "A4";
    QTest::newRow("B before C") << 71 << "B4";
    QTest::newRow("highest key of the picture") << 96 << "C7";
    QTest::newRow("highest") << 127 << "G9";
}

void RangeDisplayTest::noteNames()
{
    QFETCH(int, note);
    QFETCH(QString, name);
    QCOMPARE(RangeDisplay::NoteName(note), name);
}

void RangeDisplayTest::rangeEndsAsNoteNames()
{
    // The current section's ends beside the strip, every section's in the picture's tip;
    // both follow a click on the keyboard.
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* picture = h.Get<QLabel>(ctl::kKeyboardPicture);
    QVERIFY(picture->toolTip().startsWith(QStringLiteral("Section 1: C-1..G9\n")));
    // Column 168 + 2 = 170 at row 50 is below the black keys, so the click can only mean middle C,
    // which becomes the new lowKey.
    QTest::mouseClick(
        &w, Qt::LeftButton, {}, picture->geometry().topLeft() + QPoint(keys::KeyLeftEdge(60) + 2, 50));
    QVERIFY2(
        picture->toolTip().startsWith(QStringLiteral("Section 1: C4..G9\n")), qPrintable(picture->toolTip()));
    QVERIFY(picture->toolTip().contains(QStringLiteral("Section 2: C-1..G9 (off)")));
    // Drawn in the window's font and colour, to the right of the strip.
    const QImage shot = w.grab().toImage();
    const QRect area = w.Ranges().TextArea();
    // Counts dark pixels instead of comparing an image, because the glyphs depend on the font.
    // More than 20 tells drawn text from an empty area, given dark text on a light window.
    int ink = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ink += qGray(shot.pixel(x, y)) < 96 ? 1 : 0;
    QVERIFY(ink > 20);
    QVERIFY(!area.intersects(picture->geometry()) && !area.intersects(w.Ranges().Strip()));
}

void RangeDisplayTest::scaledPictureKeepsEveryKeyAlike_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("line"); // device pixels of a one-pixel line
    // A line is the scale rounded to whole device pixels: 1.25 gives 1 and 1.5 gives 2.
    QTest::newRow("1.25") << 1.25 << 1;
    QTest::newRow("1.5") << 1.5 << 2;
    QTest::newRow("2") << 2.0 << 2;
}

void RangeDisplayTest::scaledPictureKeepsEveryKeyAlike()
{
    // Stretching the 1x picture would make some separators one pixel wide and others two;
    // drawn at the scale, all 37 are alike, and the picture shows at its 1x size.
    QFETCH(double, scale);
    QFETCH(int, line);
    const QImage picture = KeyboardPicture(scale);
    QCOMPARE(picture.size(), QSize(qRound(434 * scale), qRound(54 * scale)));
    // Rounding the device size must not change the size shown: at 1.25, 434 columns become 542.5,
    // so 543, and 543 / 1.25 = 434.4 comes back as 434.
    QCOMPARE(picture.deviceIndependentSize().toSize(), QSize(434, 54));
    const int row = picture.height() - qRound(5 * scale); // below the black keys
    QList<int> widths;
    // The loop has no step of its own: a pixel that is not black moves x by one, and a black run
    // is measured and then skipped whole. Separators that touched would merge into one run and
    // spoil the count of 37.
    for (int x = 0; x < picture.width();) {
        if (picture.pixel(x, row) != qRgb(0, 0, 0)) {
            ++x;
            continue;
        }
        int end = x;
        while (end < picture.width() && picture.pixel(end, row) == qRgb(0, 0, 0))
            ++end;
        widths.append(end - x);
        x = end;
    }
    QCOMPARE(widths.size(), 37);
    for (int width : widths)
        QCOMPARE(width, line);
}

QTEST_MAIN(RangeDisplayTest)
#include "RangeDisplayTest.moc"

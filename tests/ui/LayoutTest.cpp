// The window as its layout table describes it: every numbered control at its rectangle
// in dialog units, the caption and size, the tab order, slider ranges, and the About box.
#include "UiTestSupport.h"

#include <SetListPanel.h>

#include <AboutBox.h>
#include <DialogUnits.h>
#include <KeyboardPanel.h>
#include <StatusStrip.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace velkor;
using velkor::test::WindowHarness;

// Opens the main window through a harness and compares what it finds there with the layout table,
// with pixel rectangles written out by hand, and with fixed captions, ranges and states. The rows
// test the arithmetic from dialog units to pixels by itself first; the control tests then rely on
// it, using the base units that the window reports. Each slot that needs a window makes its own
// harness, so a click or a changed setting in one test does not reach the next. Checks that hold
// only for base units of 6 x 13 skip themselves when another font is in use.
class LayoutTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first, then calls the slot of the plain name once for
    // each row it added; the names must keep matching.
    void dialogUnits_data();
    void dialogUnits();
    void baseUnitsOfTheDialogFont();
    void everyControlAtItsRectangle();
    void controlGeometry_data();
    void controlGeometry();
    void windowCaptionAndSize();
    void editorTabOrder();
    void sliderRanges_data();
    void sliderRanges();
    void pictureAndSectionButtons();
    void aboutBox();
};

void LayoutTest::dialogUnits_data()
{
    // QFETCH looks a column up by this name and type, so a change here needs the same change in
    // dialogUnits().
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<QRect>("pixels");
    // 6 x 13 is 8-point MS Sans Serif; halves round away from zero.
    QTest::newRow("window") << 6 << 13 << QRect(0, 0, 361, 212) << QRect(0, 0, 542, 345);
    // Horizontal units are quarters of the base width, vertical ones eighths of the base height:
    // 289 * 6 / 4 = 433.5 gives 434, and 177 * 13 / 8 = 287.625 gives 288.
    QTest::newRow("picture") << 6 << 13 << QRect(36, 177, 289, 33) << QRect(54, 288, 434, 54);
    // Position and size are rounded separately: 1 unit is 1.5 pixels and becomes 2, 3 units are
    // 4.5 and become 5. Rounding the right edge instead (4 units, 6 pixels) would give a width of
    // 4.
    QTest::newRow("odd units") << 6 << 13 << QRect(1, 1, 3, 3) << QRect(2, 2, 5, 5);
    QTest::newRow("larger font") << 7 << 16 << QRect(2, 102, 117, 58) << QRect(4, 204, 205, 116);
}

void LayoutTest::dialogUnits()
{
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(QRect, units);
    QFETCH(QRect, pixels);
    QCOMPARE(MapDialogRect(units.x(), units.y(), units.width(), units.height(), { baseX, baseY }), pixels);
}

void LayoutTest::baseUnitsOfTheDialogFont()
{
    const QFont font = LoadDialogFont();
    // QFontInfo tells which font is really used, whereas QFont::family() would only repeat the
    // name asked for.
    if (QFontInfo(font).family() != QStringLiteral("MS Sans Serif"))
        QSKIP("MS Sans Serif is not installed; the desktop font is used");
    const DialogBaseUnits base = MeasureBaseUnits(font);
    QCOMPARE(base.x, 6);
    QCOMPARE(base.y, 13);
}

// Takes the expected rectangles from the table with the window's own base units, so it holds for
// whatever font is loaded. A wrong number in the table would pass here; controlGeometry() catches
// that for a sample of controls.
void LayoutTest::everyControlAtItsRectangle()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    const DialogBaseUnits base = w.BaseUnits();
    int numbered = 0;
    for (const ControlSpec& control : MainWindowTemplate().controls) {
        // Static texts have no number of their own, so they cannot be looked up by id.
        if (control.id == ctl::kStatic)
            continue;
        ++numbered;
        QWidget* widget = w.findChild<QWidget*>(DialogControls::ObjectName(control.id));
        QVERIFY2(widget != nullptr, qPrintable(QString::number(control.id)));
        // The lookup by object name and the one by id must lead to the same widget, since the
        // tests use both.
        QCOMPARE(widget, w.Controls().Widget(control.id));
        const QRect expected = MapDialogRect(control.x, control.y, control.width, control.height, base);
        if (control.kind == ControlKind::ComboBox || control.kind == ControlKind::Picture) {
            QCOMPARE(widget->pos(), expected.topLeft()); // one-line box; bitmap's own size
        } else {
            QCOMPARE(widget->geometry(), expected);
        }
        const bool disabled = (control.style & style::kDisabled) != 0;
        // isEnabled() is also false when a parent is disabled, so this needs every enclosing
        // widget to be enabled as well.
        QCOMPARE(widget->isEnabled(), !disabled);
    }
    // Without the count, a table that had lost rows would still pass the loop.
    QCOMPARE(numbered, 86); // 39 in the editor, 14 in the right-hand column, 30 in the sections, 3 below
}

void LayoutTest::controlGeometry_data()
{
    // Pixel rectangles with 6 x 13 base units, written out once to catch a wrong table
    // row or a wrong conversion.
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("pixels");
    QTest::newRow("SET") << 1061 << "QPushButton"
                         << "S\nE\nT" << QRect(335, 75, 24, 89);
    QTest::newRow("name") << 1038 << "QLineEdit"
                          << "" << QRect(48, 36, 134, 20);
    QTest::newRow("file name") << 1042 << "QLabel"
                               << "" << QRect(65, 20, 291, 13);
    QTest::newRow("Configuration") << 1001 << "QPushButton"
                                   << "Configuration" << QRect(417, 3, 77, 23);
    QTest::newRow("Close") << 2 << "QPushButton"
                           << "Close" << QRect(495, 3, 44, 23);
    QTest::newRow("Section 2") << 1017 << "QPushButton"
                               << "Section &2" << QRect(209, 180, 125, 24);
    QTest::newRow("transposition 3") << 1077 << "velkor::TrackBar"
                                     << "" << QRect(516, 180, 17, 63);
    QTest::newRow("Controllers through 1") << 1095 << "QCheckBox"
                                           << "Controllers through" << QRect(8, 241, 113, 16);
    QTest::newRow("velocity offset") << 1007 << "velkor::TrackBar"
                                     << "" << QRect(375, 151, 113, 16);
    QTest::newRow("Play") << 1081 << "QPushButton"
                          << "&Play to\nPC keyb" << QRect(3, 288, 45, 54);
    QTest::newRow("Reset") << 1002 << "QPushButton"
                           << "&Reset" << QRect(492, 288, 47, 54);
    QTest::newRow("delay 4") << 1088 << "QLineEdit"
                             << "" << QRect(303, 143, 27, 20);
}

void LayoutTest::controlGeometry()
{
    QFETCH(int, id);
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QRect, pixels);
    WindowHarness h;
    MainWindow& w = h.Open();
    // The pixels in the rows are literal, so they mean nothing at other base units.
    if (w.BaseUnits().x != 6 || w.BaseUnits().y != 13)
        QSKIP("the dialog font is not 8-point MS Sans Serif");
    QWidget* widget = w.Controls().Widget(id);
    // The class name comes with its namespace and is that of the most derived Q_OBJECT class, so a
    // plain QSlider in place of a TrackBar fails.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->geometry(), pixels);
    // Labels and line edits are not compared; their rows leave the text empty, which also skips
    // the fit check below.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    // Every caption fits its control.
    if (!text.isEmpty()) {
        // With TextShowMnemonic the "&" of a caption takes no width, and each "\n" starts a new
        // line, so "S\nE\nT" is measured as three lines.
        const QSize needed = widget->fontMetrics().size(Qt::TextShowMnemonic, text);
        QVERIFY2(needed.width() <= widget->width() && needed.height() <= widget->height(), qPrintable(text));
    }
}

void LayoutTest::windowCaptionAndSize()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    QCOMPARE(w.windowTitle(), QStringLiteral("Velkor Performer 1.23.02"));
    // The set list stands right of the specified layout, and the status strip runs below both.
    const QSize specified = DialogControls::WindowSize(MainWindowTemplate(), w.BaseUnits());
    const int strip = StatusStrip::Height(w.BaseUnits());
    QCOMPARE(w.size(), specified + QSize(SetListPanel::kWidth, strip));
    QCOMPARE(w.Status().geometry(), QRect(0, specified.height(), w.width(), strip));
    QCOMPARE(w.minimumSize(), w.maximumSize()); // no sizing border, no maximise
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!w.windowIcon().isNull());
    auto* set = h.Get<QPushButton>(ctl::kSet);
    QVERIFY(set->isDefault());
}

void LayoutTest::editorTabOrder()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    {
        // The bank fields take part once they are enabled.
        Engine::Guard locked = h.engine.Lock();
        locked.Configuration().bankSelect = 1;
    }
    // The guard has gone with its block, so the engine is unlocked again here. The fields must be
    // enabled before the walk, which passes over disabled widgets and would otherwise miss the
    // bank column.
    w.Editor().UpdateBankFields();
    std::vector<int> expected = { ctl::kName, 1039, 1040, 1041, 1068 };
    // Tab runs down the columns, not along the rows: every row's active box first, then every
    // row's program, and so on to the delays.
    for (auto column : { &ctl::LayerRowIds::active, &ctl::LayerRowIds::program, &ctl::LayerRowIds::bank,
             &ctl::LayerRowIds::velocity, &ctl::LayerRowIds::transpose, &ctl::LayerRowIds::bendDown,
             &ctl::LayerRowIds::bendUp, &ctl::LayerRowIds::delay })
        for (const ctl::LayerRowIds& row : ctl::kLayerRows)
            expected.push_back(row.*column);
    expected.push_back(ctl::kSet);
    QWidget* widget = w.Controls().Widget(ctl::kName);
    for (int id : expected) {
        QCOMPARE(widget->objectName(), DialogControls::ObjectName(id));
        widget = widget->nextInFocusChain();
        // The focus chain also holds labels, containers and click-only buttons, which Tab passes
        // over. It is a ring, and the name field itself qualifies, so the search ends.
        while (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled())
            widget = widget->nextInFocusChain();
    }
    // Tab skips the section buttons, a click still takes them.
    for (const ctl::SectionIds& ids : ctl::kSections)
        QCOMPARE(w.Controls().Widget(ids.select)->focusPolicy(), Qt::ClickFocus);
}

void LayoutTest::sliderRanges_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("pageStep");
    // A page step of -1 marks a slider whose steps and direction are not checked.
    QTest::newRow("velocity offset") << 1007 << 1 << 127 << -1;
    for (const ctl::SectionIds& ids : ctl::kSections) {
        // The section's number comes from its address within the array, so the loop variable must
        // stay a reference; the first section gives 0 + 1 = 1.
        const QByteArray n = QByteArray::number(&ids - ctl::kSections.data() + 1);
        QTest::newRow("volume " + n) << ids.volume << 0 << 127 << -1;
        QTest::newRow("reverb " + n) << ids.reverb << 0 << 127 << -1;
        QTest::newRow("chorus " + n) << ids.chorus << 0 << 127 << -1;
        QTest::newRow("transposition " + n) << ids.transpose << -36 << 36 << 12;
    }
}

void LayoutTest::sliderRanges()
{
    QFETCH(int, id);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, pageStep);
    WindowHarness h;
    h.Open();
    auto* slider = h.Get<QSlider>(id);
    QCOMPARE(slider->minimum(), minimum);
    QCOMPARE(slider->maximum(), maximum);
    QCOMPARE(slider->tickPosition(), QSlider::NoTicks);
    if (pageStep > 0) {
        QCOMPARE(slider->pageStep(), pageStep);
        QCOMPARE(slider->singleStep(), 1);
        QVERIFY(slider->invertedAppearance()); // minimum at the top
    }
}

void LayoutTest::pictureAndSectionButtons()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    auto* picture = h.Get<QLabel>(ctl::kKeyboardPicture);
    // The bitmap's own size, which equals 289 x 33 units at 6 x 13; it does not follow the font,
    // so no skip is needed.
    QCOMPARE(picture->size(), QSize(434, 54));
    QCOMPARE(picture->pixmap().size(), QSize(434, 54));
    // The strip stands in the gap above the picture, level with "Range:", from the
    // picture's left edge, clear of the section groups and of the picture.
    const QRect strip = w.Ranges().Strip();
    QCOMPARE(strip.left(), picture->x());
    QVERIFY(strip.bottom() < picture->y());
    // At 6 x 13 this is 160 * 13 / 8 = 260, and the picture starts at 288, so the strip has rows
    // 260 to 287 to stand in.
    QVERIFY(strip.top() >= DialogY(160, w.BaseUnits()));
    QLabel* range = nullptr;
    // The label is a static text without a number, so its caption has to identify it.
    for (QLabel* label : w.findChildren<QLabel*>())
        if (label->text() == QStringLiteral("Range:"))
            range = label;
    QVERIFY(range != nullptr);
    QVERIFY(range->geometry().right() < strip.left());
    // Level means that the strip starts no lower than the label's last row, and the label at most
    // 6 pixels below the strip's top.
    QVERIFY(strip.top() <= range->geometry().bottom() && range->geometry().top() <= strip.top() + 6);

    QVERIFY(h.Get<QPushButton>(1016)->isChecked());
    QVERIFY(!h.Get<QPushButton>(1017)->isChecked());
    // Choosing another section must also release the first one: exactly one is current.
    QTest::mouseClick(h.Get<QPushButton>(1026), Qt::LeftButton);
    QVERIFY(h.Get<QPushButton>(1026)->isChecked());
    QVERIFY(!h.Get<QPushButton>(1016)->isChecked());
}

void LayoutTest::aboutBox()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    // On the stack after the harness, so it is destroyed before its parent window, which would
    // otherwise delete it as a child.
    AboutBox box(&w);
    QCOMPARE(box.windowTitle(), QStringLiteral("About..."));
    QCOMPARE(box.size(), DialogControls::WindowSize(AboutBoxTemplate(), w.BaseUnits()));
    QCOMPARE(box.Controls().Get<QLabel>(ctl::kAboutText)->text(), QStringLiteral("Velkor Performer 1.23.02"));
    QCOMPARE(box.Controls().Get<QLabel>(ctl::kAboutIcon)->pixmap().size(), QSize(32, 32));
    auto* ok = box.Controls().Get<QPushButton>(ctl::kOk);
    QVERIFY(ok->isDefault());
    // Bottom right.
    QVERIFY(ok->geometry().right() > box.width() * 3 / 4 && ok->geometry().bottom() > box.height() * 3 / 4);
    // Shown without exec(), which would block here until the box was closed.
    box.show();
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(box.result(), int(QDialog::Accepted));

    // The harness's dialog runner returns this result and notes the title instead of waiting for a
    // user. The box shown directly above did not go through it, so the list holds one entry.
    h.dialogs.runResult = QDialog::Accepted;
    QTest::mouseClick(h.Get<QPushButton>(ctl::kAbout), Qt::LeftButton);
    QCOMPARE(h.dialogs.ran, QStringList{ QStringLiteral("About...") });
}

QTEST_MAIN(LayoutTest)
#include "LayoutTest.moc"

// The windows as a person sees them, on a light desktop and on a dark one: check boxes,
// the current section's button and the range bars stand 3:1 apart from the window on the
// rendered pixels; one font family in every window, dialog and tooltip; tooltips wrapped
// at a readable width. Run at scale 1 and at scale 2.
#include "UiTestSupport.h"

#include <ConfigDialog.h>
#include <Contrast.h>
#include <DialogStyle.h>
#include <DialogUnits.h>
#include <SamplePalettes.h>
#include <SetListDialog.h>
#include <SetListPanel.h>
#include <ToolTips.h>

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QToolTip>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

// A window's picture with its widgets' rectangles in the picture's own pixels.
struct Picture {
    QImage image;
    qreal ratio = 1;

    explicit Picture(QWidget& window)
        : image(window.grab().toImage())
        , ratio(image.devicePixelRatio())
    {
    }
    QRect Device(const QRect& r) const
    {
        return QRect(QPoint(qRound(r.left() * ratio), qRound(r.top() * ratio)),
            QPoint(qRound((r.right() + 1) * ratio) - 1, qRound((r.bottom() + 1) * ratio) - 1));
    }
    QColor At(const QPoint& p) const { return QColor(image.pixel(p)); }
};

// The least contrast of a drawn outline with the background: from outside each side's
// middle inwards, the first pixel that is no longer the background, on all four sides.
double OutlineContrast(const Picture& picture, const QRect& rect, const QColor& background)
{
    const QRect r = picture.Device(rect);
    const QPoint centre = r.center();
    const QPoint starts[] = { { r.left() - 2, centre.y() }, { r.right() + 2, centre.y() },
        { centre.x(), r.top() - 2 }, { centre.x(), r.bottom() + 2 } };
    const QPoint steps[] = { { 1, 0 }, { -1, 0 }, { 0, 1 }, { 0, -1 } };
    double least = 21;
    for (int side = 0; side < 4; ++side) {
        double found = 1;
        for (QPoint p = starts[side]; r.adjusted(-2, -2, 2, 2).contains(p); p += steps[side])
            if (picture.At(p) != background) {
                found = contrast::Ratio(picture.At(p), background);
                break;
            }
        least = std::min(least, found);
    }
    return least;
}

QRect IndicatorIn(QCheckBox& box, QWidget& window)
{
    QStyleOptionButton option;
    option.initFrom(&box);
    const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    return QRect(box.mapTo(&window, indicator.topLeft()), indicator.size());
}

QLabel* ShownToolTip()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            return static_cast<QLabel*>(widget);
    return nullptr;
}

QString Family(const QFont& font) { return QFontInfo(font).family(); }

} // namespace

class LookTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void contrastRatios();
    void outlinesStandApart_data();
    void outlinesStandApart();
    void oneFontFamily();
    void toolTipsWrapAtAReadableWidth();
};

void LookTest::initTestCase() { QApplication::setStyle(new DialogStyle); }

void LookTest::cleanup()
{
    QApplication::setPalette(LightSamplePalette());
    QToolTip::hideText();
}

void LookTest::contrastRatios()
{
    QCOMPARE(contrast::Ratio(Qt::black, Qt::white), 21.0);
    QCOMPARE(contrast::Ratio(QColor(0x777777), QColor(0x777777)), 1.0);
    // What a dark desktop gave the boxes: a field colour on the window colour.
    QVERIFY(contrast::Ratio(QColor(0x242424), QColor(0x323232)) < 1.3);
    const QColor moved = contrast::AtLeast(QColor(0x242424), QColor(0x323232), 3);
    QVERIFY(contrast::Ratio(moved, QColor(0x323232)) >= 3);
    QVERIFY(contrast::Luminance(moved) > contrast::Luminance(QColor(0x323232))); // lighter on dark
    QCOMPARE(contrast::AtLeast(Qt::black, Qt::white, 3), QColor(Qt::black)); // far enough already
}

void LookTest::outlinesStandApart_data()
{
    QTest::addColumn<QString>("palette");
    QTest::addColumn<QString>("what");
    for (const char* palette : { "light", "dark" })
        for (const char* what :
            { "unchecked layer box", "unchecked option box", "current section", "range bar" })
            QTest::newRow(
                qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(palette), QLatin1String(what))))
                << QString::fromLatin1(palette) << QString::fromLatin1(what);
}

void LookTest::outlinesStandApart()
{
    QFETCH(QString, palette);
    QFETCH(QString, what);
    QApplication::setPalette(SamplePalette(palette));
    WindowHarness h;
    MainWindow& w = h.Open();
    const QColor window = w.palette().color(QPalette::Window);
    double ratio = 0;
    if (what == QLatin1String("unchecked layer box")) {
        auto* box = h.Get<QCheckBox>(ctl::kLayerRows[1].active);
        QVERIFY(!box->isChecked());
        ratio = OutlineContrast(Picture(w), IndicatorIn(*box, w), window);
    } else if (what == QLatin1String("unchecked option box")) {
        RecordingMidiService midi;
        ConfigDialog config(midi, ConfigChoice{});
        QCheckBox* box = config.Box(ConfigDialog::kBankSelect);
        QVERIFY(!box->isChecked());
        ratio = OutlineContrast(
            Picture(config), IndicatorIn(*box, config), config.palette().color(QPalette::Window));
    } else if (what == QLatin1String("current section")) {
        auto* button = h.Get<QPushButton>(ctl::kSections[0].select);
        QVERIFY(button->isChecked());
        const Picture picture(w);
        // The face, left of the caption.
        const QRect face = picture.Device(button->geometry());
        const QColor current = picture.At(QPoint(face.left() + face.width() / 10, face.center().y()));
        ratio = contrast::Ratio(current, window);
        // And the other sections' buttons look otherwise.
        const QRect other = picture.Device(h.Get<QPushButton>(ctl::kSections[1].select)->geometry());
        const QColor otherFace = picture.At(QPoint(other.left() + other.width() / 10, other.center().y()));
        QVERIFY2(contrast::Ratio(otherFace, current) >= contrast::kControl,
            qPrintable(otherFace.name() + QStringLiteral(" beside ") + current.name()));
    } else {
        const Picture picture(w);
        const QRect bar = picture.Device(QRect(w.Ranges().Origin(), QSize(RangeDisplay::kWidth, 1)));
        ratio = contrast::Ratio(picture.At(QPoint(bar.left() + 40, bar.top())), window);
    }
    QVERIFY2(ratio >= contrast::kControl, qPrintable(QStringLiteral("%1:1").arg(ratio, 0, 'f', 2)));
}

void LookTest::oneFontFamily()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    const QString family = Family(w.font());
    QCOMPARE(family, Family(LoadDialogFont()));

    RecordingMidiService midi;
    ConfigDialog config(midi, ConfigChoice{});
    SetListDialog setList(h.dialogs, QString(), {}, SetListControls{}, &w);
    const std::pair<const char*, QWidget*> parts[] = {
        { "configuration dialog", &config },
        { "set-list dialog", &setList },
        { "set-list dialog's list", &setList.List() },
        { "set list's songs", &w.SetList().List() },
        { "set list's button", w.SetList().findChild<QPushButton*>() },
    };
    for (const auto& [name, widget] : parts)
        QVERIFY2(Family(widget->font()) == family, name);
    for (QLabel* label : w.SetList().findChildren<QLabel*>()) {
        // The song names are large: the bitmap font of scale 1 has no such size, and its
        // scalable stand-in, the family of every other scale, takes its place.
        const QString big = Family(label->font());
        QVERIFY2(big == family
                || (!QFontDatabase::isSmoothlyScalable(family) && big == Family(LoadDialogFont(2.0))),
            qPrintable(big + QStringLiteral(" beside ") + family + QStringLiteral(": ") + label->text()));
    }

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWidget* reset = w.Controls().Widget(ctl::kReset);
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), reset->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(reset, &event);
    QTRY_VERIFY(ShownToolTip() != nullptr);
    QCOMPARE(Family(ShownToolTip()->font()), family);
}

void LookTest::toolTipsWrapAtAReadableWidth()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The longest tips of the window: the PC keyboard's, and a text much longer than any.
    QWidget* play = w.Controls().Widget(ctl::kPlayPcKeyboard);
    const QString tips[] = { play->toolTip(), QString(QStringLiteral("A long explanation. ")).repeated(30) };
    for (const QString& tip : tips) {
        QToolTip::hideText();
        QToolTip::showText(play->mapToGlobal(QPoint(4, 4)), tip, play);
        QTRY_VERIFY(ShownToolTip() != nullptr);
        QLabel* label = ShownToolTip();
        QTRY_VERIFY(label->width() <= MaxToolTipWidth(*label));
        const int average = MeasureBaseUnits(label->font()).x;
        const QRect screen = label->screen()->availableGeometry();
        QVERIFY2(label->width() <= 60 * average,
            qPrintable(QStringLiteral("%1 px, %2 px a character").arg(label->width()).arg(average)));
        QVERIFY(label->width() <= screen.width() / 2);
        QVERIFY(label->width() >= 30 * average
            || label->width() >= screen.width() / 4); // still a line, not a column
        QVERIFY(label->height() >= 2 * label->fontMetrics().lineSpacing()); // wrapped, not cut
        QVERIFY(screen.contains(label->geometry()));
        QVERIFY(label->text() == tip);
    }
    // A path is never cut, however long: every line of the tip fits the label.
    const QString path
        = QStringLiteral("/home/player/performances_2026_winter_tour_second_set_friday_late_show_"
                         "encore_medley_with_the_long_name.vka");
    QToolTip::hideText();
    QToolTip::showText(
        play->mapToGlobal(QPoint(4, 4)), path + QStringLiteral("\nThe file could not be read."), play);
    QTRY_VERIFY(ShownToolTip() != nullptr);
    QLabel* label = ShownToolTip();
    const int room = label->contentsRect().width() - 2 * label->margin();
    const QRect laidOut
        = label->fontMetrics().boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, label->text());
    QVERIFY2(
        laidOut.width() <= room, qPrintable(QStringLiteral("%1 px in %2").arg(laidOut.width()).arg(room)));
    QVERIFY(label->height() >= laidOut.height());
    // A short tip stays one line.
    QToolTip::hideText();
    QToolTip::showText(
        play->mapToGlobal(QPoint(4, 4)), QStringLiteral("Velocity offset: 64 (1 to 127)"), play);
    QTRY_VERIFY(ShownToolTip() != nullptr);
    QVERIFY(ShownToolTip()->height() < 2 * ShownToolTip()->fontMetrics().lineSpacing());
}

QTEST_MAIN(LookTest)
#include "LookTest.moc"

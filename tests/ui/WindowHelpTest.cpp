// The window explains itself: a tip on every control and column, the sliders' values in
// theirs, file paths that keep the file's name in view.
#include "UiTestSupport.h"

#include <DialogLayout.h>
#include <PathLabel.h>
#include <ToolTips.h>

#include <QHelpEvent>
#include <QLabel>
#include <QSlider>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

// The tip a widget shows now: its tooltip after a tooltip event has reached it.
QString TipOf(QWidget& widget)
{
    QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), widget.mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(&widget, &event);
    return widget.toolTip();
}

} // namespace

class WindowHelpTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlHasATip();
    void slidersTellTheirValue_data();
    void slidersTellTheirValue();
    void columnTipsFollowTheMouse();
    void longPathsKeepTheFileName();
};

void WindowHelpTest::everyControlHasATip()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    QStringList missing;
    for (const ControlSpec& control : MainWindowTemplate().controls) {
        // Frames say nothing; a path's tip is its path (below).
        if (control.kind == ControlKind::Group || (control.style & style::kPath))
            continue;
        const QWidget* widget = control.id != ctl::kStatic
            ? w.Controls().Widget(control.id)
            : w.Controls().StaticLabel(QString::fromUtf8(control.caption));
        if (widget == nullptr || widget->toolTip().isEmpty())
            missing.append(QStringLiteral("%1 %2").arg(control.id).arg(QString::fromUtf8(control.caption)));
    }
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

void WindowHelpTest::slidersTellTheirValue_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("tip");
    QTest::newRow("volume") << ctl::kSections[0].volume << 100 << "Volume of section 1: 100 (0 to 127)";
    QTest::newRow("reverb") << ctl::kSections[1].reverb << 0 << "Reverb of section 2: 0 (0 to 127)";
    QTest::newRow("chorus") << ctl::kSections[2].chorus << 127 << "Chorus of section 3: 127 (0 to 127)";
    // The transposition slider stands upside down: position -12 is 12 semitones up.
    QTest::newRow("transposition up")
        << ctl::kSections[0].transpose << -12 << "Transposition of section 1: +12 semitones (-36 to +36)";
    QTest::newRow("transposition down")
        << ctl::kSections[1].transpose << 5 << "Transposition of section 2: -5 semitones (-36 to +36)";
    QTest::newRow("velocity offset") << ctl::kVelocityOffset << 1 << "Velocity offset: 1 (1 to 127)";
}

void WindowHelpTest::slidersTellTheirValue()
{
    QFETCH(int, id);
    QFETCH(int, value);
    QFETCH(QString, tip);
    WindowHarness h;
    h.Start();
    auto* slider = h.Get<QSlider>(id);
    {
        // Moved from code (a load, a captured controller): the tip follows all the same.
        const QSignalBlocker block(slider);
        slider->setValue(value);
    }
    QCOMPARE(TipOf(*slider), tip);
}

void WindowHelpTest::columnTipsFollowTheMouse()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    const WindowTips tips(w.Controls());
    QWidget* caption = w.Controls().StaticLabel(QString::fromUtf8(kLayerColumnsCaption));
    QVERIFY(caption != nullptr);
    // Over each column's fields, the caption names that column.
    const std::pair<int, const char*> columns[] = {
        { ctl::kLayerRows[0].active, "Act:" },
        { ctl::kLayerRows[0].program, "Prg:" },
        { ctl::kLayerRows[0].bank, "Bank:" },
        { ctl::kLayerRows[0].velocity, "Veloc:" },
        { ctl::kLayerRows[0].transpose, "Transp:" },
        { ctl::kLayerRows[0].bendDown, "PB Down:" },
        { ctl::kLayerRows[0].bendUp, "PB Up:" },
        { ctl::kLayerRows[0].delay, "Delay:" },
    };
    for (const auto& [id, start] : columns) {
        const int x = caption->mapFromParent(w.Controls().Widget(id)->geometry().center()).x();
        QVERIFY2(tips.ColumnTip(x).startsWith(QLatin1String(start)), start);
        // And each field names its layer and column.
        QVERIFY(w.Controls().Widget(id)->toolTip().startsWith(QStringLiteral("Layer 1. ") + start));
    }
    QVERIFY(w.Controls()
                .Widget(ctl::kLayerRows[3].delay)
                ->toolTip()
                .startsWith(QStringLiteral("Layer 4. Delay:")));
}

void WindowHelpTest::longPathsKeepTheFileName()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* label = h.Get<QLabel>(ctl::kKeyboardFileName);
    const QString path = QStringLiteral("/home/player/performances/2026/winter tour/second set/friday.vkk");
    label->setText(path);
    QCOMPARE(label->text(), path); // the record's name as it is
    const QString shown = PathLabel::ShownText(*label);
    QVERIFY2(shown.startsWith(QLatin1Char('/')) && shown.endsWith(QStringLiteral("friday.vkk")),
        qPrintable(shown));
    QVERIFY(shown.contains(QChar(0x2026))); // the middle gave way
    QVERIFY(label->fontMetrics().horizontalAdvance(shown) <= label->contentsRect().width());
    QCOMPARE(PathLabel::ToolTip(*label), QDir::toNativeSeparators(path));
    // A short one is shown whole.
    label->setText(QStringLiteral("/a.vkk"));
    QCOMPARE(PathLabel::ShownText(*label), QStringLiteral("/a.vkk"));
    // What is painted is the shown text: the label's picture differs from the full text's.
    label->setText(path);
    const QImage elided = label->grab().toImage();
    QLabel plain(path);
    plain.setFont(label->font());
    plain.resize(label->size());
    QVERIFY(elided != plain.grab().toImage());
}

QTEST_MAIN(WindowHelpTest)
#include "WindowHelpTest.moc"

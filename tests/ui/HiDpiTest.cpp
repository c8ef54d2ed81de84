// The windows on scaled screens, as pictures: the built screenshot tool runs at scale 1 and
// at the scales of today's desktops, and the text must grow with the window. A bitmap font
// would keep its 1x letters and only spread them apart.
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// The About button (246, 2, 31, 14 dialog units) at scale 1: base units 6 x 13.
const QRect kAboutButton(369, 3, 47, 23);

struct Picture {
    QImage main;
    QString error;
};

Picture TakeScreenshot(const QString& folder, double scale)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder + QStringLiteral("/config"));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    environment.remove(QStringLiteral("QT_ENABLE_HIGHDPI_SCALING"));
    QProcess tool;
    environment.insert(QStringLiteral("XDG_DATA_HOME"), folder + QStringLiteral("/data")); // its takes
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(VELKOR_SCREENSHOT), { folder });
    if (!tool.waitForFinished(60000) || tool.exitCode() != 0)
        return { {}, QString::fromLocal8Bit(tool.readAll()) };
    return { QImage(folder + QStringLiteral("/main.png")), {} };
}

// Rows of the caption inside a button's frame: the rows that hold a dark pixel.
int InkHeight(const QImage& image, const QRect& button, double scale)
{
    const int inset = static_cast<int>(std::ceil(3 * scale));
    const QRect inside = button.adjusted(inset, inset, -inset, -inset);
    int top = -1, bottom = -1;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(image.pixel(x, y)) < 96) {
                if (top < 0)
                    top = y;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

QRect Scaled(const QRect& r, double scale)
{
    return QRect(QPoint(qRound(r.left() * scale), qRound(r.top() * scale)),
        QPoint(qRound((r.right() + 1) * scale) - 1, qRound((r.bottom() + 1) * scale) - 1));
}

} // namespace

class HiDpiTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void textGrowsWithTheWindow_data();
    void textGrowsWithTheWindow();

private:
    QImage reference_; // scale 1
    int referenceInk_ = 0;
};

void HiDpiTest::initTestCase()
{
    QTemporaryDir dir;
    const Picture picture = TakeScreenshot(dir.path(), 1);
    QVERIFY2(!picture.main.isNull(), qPrintable(picture.error));
    reference_ = picture.main;
    referenceInk_ = InkHeight(reference_, kAboutButton, 1);
    QVERIFY2(referenceInk_ >= 6 && referenceInk_ <= 12, qPrintable(QString::number(referenceInk_)));
}

void HiDpiTest::textGrowsWithTheWindow_data()
{
    QTest::addColumn<double>("scale");
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("2") << 2.0;
}

void HiDpiTest::textGrowsWithTheWindow()
{
    QFETCH(double, scale);
    QTemporaryDir dir;
    const Picture picture = TakeScreenshot(dir.path(), scale);
    QVERIFY2(!picture.main.isNull(), qPrintable(picture.error));
    // The window as laid out at 1, in device pixels.
    QVERIFY(std::abs(picture.main.width() - reference_.width() * scale) <= 1);
    QVERIFY(std::abs(picture.main.height() - reference_.height() * scale) <= 1);
    // The About button's caption about scale times as tall as at 1.
    const int ink = InkHeight(picture.main, Scaled(kAboutButton, scale), scale);
    const double ratio = double(ink) / referenceInk_;
    QVERIFY2(ratio >= 0.8 * scale && ratio <= 1.2 * scale,
        qPrintable(QStringLiteral("caption %1 px at %2, %3 px at 1").arg(ink).arg(scale).arg(referenceInk_)));
}

QTEST_GUILESS_MAIN(HiDpiTest)
#include "HiDpiTest.moc"

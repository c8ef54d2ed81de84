// The window sleeps while nothing happens: the play path wakes it through the mailbox once
// per change, however much traffic comes at once; it looks again while something is lit
// and then stops, with no timer running. And it paints before the devices open.
#include "UiTestSupport.h"

#include <ActivityPacer.h>
#include <HeldKeysView.h>
#include <StatusStrip.h>

#include <QTimer>

#include <thread>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

const char* const kConfigWithInput = "VELKOR V1.23\nTest In\nTest Out\n0\n0\n0\n0\n1\n";

// Every QTimer of the window that runs now, by its parent's name.
QStringList ActiveTimers(MainWindow& window)
{
    QStringList active;
    for (const QTimer* timer : window.findChildren<QTimer*>())
        if (timer->isActive())
            active.append(timer->parent() != nullptr ? timer->parent()->objectName() : QStringLiteral("?"));
    return active;
}

// Waits until the window has looked at everything and gone to sleep.
bool Asleep(MainWindow& window)
{
    return QTest::qWaitFor(
        [&] { return !window.Pacer().TimerActive() && ActiveTimers(window).isEmpty(); }, 5000);
}

} // namespace

class WindowSleepTest : public QObject {
    Q_OBJECT
private slots:
    void wakesWhenAKeyIsHeldAndSleepsWhenReleased();
    void aBurstOfTrafficIsOneWakeUp();
    void paintsBeforeTheDevicesOpen();
};

void WindowSleepTest::wakesWhenAKeyIsHeldAndSleepsWhenReleased()
{
    WindowHarness h(kConfigWithInput);
    MainWindow& window = h.Start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(Asleep(window), qPrintable(ActiveTimers(window).join(u',')));
    ActivityPacer& pacer = window.Pacer();

    // Nothing happens: nothing wakes and nothing looks.
    const std::uint64_t wakes = pacer.Wakes();
    const std::uint64_t looks = pacer.Looks();
    QCoreApplication::processEvents();
    QCOMPARE(pacer.Wakes(), wakes);
    QCOMPARE(pacer.Looks(), looks);

    h.midi.Play(MakeMsg(0x90, 60, 100));
    QTRY_VERIFY(window.HeldKeys().Marks().At(60) != 0);
    QCOMPARE(pacer.Wakes(), wakes + 1);
    QVERIFY(window.Status().InputLit());
    // Held, lit out, asleep again: one wake-up, a few looks while the light faded.
    QVERIFY2(Asleep(window), qPrintable(ActiveTimers(window).join(u',')));
    QVERIFY(!window.Status().InputLit());
    QCOMPARE(pacer.Wakes(), wakes + 1);
    QVERIFY(pacer.Looks() > looks && pacer.Looks() <= looks + 2 + StatusStrip::kLitLooks + 2);
    QVERIFY(window.HeldKeys().Marks().At(60) != 0);

    h.midi.Play(MakeMsg(0x90, 60, 0));
    QTRY_COMPARE(window.HeldKeys().Marks().At(60), std::uint8_t(0));
    QCOMPARE(pacer.Wakes(), wakes + 2);
    QVERIFY(Asleep(window));
    QCOMPARE(pacer.Wakes(), wakes + 2);
}

void WindowSleepTest::aBurstOfTrafficIsOneWakeUp()
{
    WindowHarness h(kConfigWithInput);
    MainWindow& window = h.Start();
    QVERIFY(Asleep(window));
    const std::uint64_t wakes = window.Pacer().Wakes();

    // The UI thread does not run while the input thread plays: every post after the first
    // finds the flag raised and writes nothing.
    constexpr int kNotes = 200;
    std::thread input([&] {
        for (int i = 0; i < kNotes; ++i) {
            h.midi.Play(MakeMsg(0x90, 40 + i % 40, 100));
            h.midi.Play(MakeMsg(0x80, 40 + i % 40, 0));
        }
    });
    input.join();
    QTRY_COMPARE(window.Pacer().Wakes(), wakes + 1);
    QVERIFY(Asleep(window));
    QCOMPARE(window.Pacer().Wakes(), wakes + 1);
    QVERIFY(!window.HeldKeys().AnyHeld());
}

void WindowSleepTest::paintsBeforeTheDevicesOpen()
{
    // Shown before the event loop runs, as the program does: the first paint comes first.
    WindowHarness h(kConfigWithInput);
    MainWindow& window = h.Open();
    bool paintedFirst = false;
    bool opening = false;
    QObject::connect(&window, &MainWindow::devicesOpening, &window, [&] {
        opening = true;
        paintedFirst = window.FirstPaintDone() && h.midi.OpenInputs() == 0;
    });
    window.show();
    QTRY_VERIFY_WITH_TIMEOUT(window.DeferredStartDone(), 5000);
    QVERIFY(opening);
    QVERIFY(paintedFirst);
    QVERIFY(window.Devices().OutputOpen() && window.Devices().InputOpen());

    // Never shown (a test, a tool): it starts at once.
    WindowHarness hidden(kConfigWithInput);
    MainWindow& unshown = hidden.Start();
    QVERIFY(unshown.DeferredStartDone());
    QVERIFY(!unshown.FirstPaintDone());
}

QTEST_MAIN(WindowSleepTest)
#include "WindowSleepTest.moc"

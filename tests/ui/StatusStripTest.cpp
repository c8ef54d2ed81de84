// The status strip below the window: each device's name and state as devices go and come
// back, the activity lights and the delayed messages waiting.
#include "UiTestSupport.h"

#include <ChangingMidiService.h>
#include <StatusStrip.h>

#include <QLabel>
#include <QLayout>
#include <QTest>

using namespace velkor;
using velkor::test::ChangingMidiService;
using velkor::test::ScriptedDialogs;

namespace {

// The window over a service whose ports come and go, started with a configuration that
// names input "Keys" and output "Module".
struct ChangingWindow {
    explicit ChangingWindow(const char* config)
    {
        QFile file(dir.filePath(QStringLiteral("velkor.ini")));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(config);
        file.close();
        window = std::make_unique<MainWindow>(engine, midi, dialogs,
            CommandLine{ dir.filePath(QStringLiteral("velkor.ini")).toStdString(), {} });
        QTRY_VERIFY_WITH_TIMEOUT(window->DeferredStartDone(), 5000);
    }
    QString Label(const char* name) const
    {
        return window->Status().findChild<QLabel*>(QLatin1String(name))->text();
    }

    QTemporaryDir dir;
    Engine engine;
    ChangingMidiService midi{ { "Pads", "Keys" }, { "Module" } };
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

} // namespace

class StatusStripTest : public QObject {
    Q_OBJECT
private slots:
    void followsDevicesThatGoAndComeBack();
    void lightsAndDelayedMessages();
    void noneChosen();
};

void StatusStripTest::followsDevicesThatGoAndComeBack()
{
    ChangingWindow w("VELKOR V1.23\nKeys\nModule\n0\n0\n0\n0\n1\n");
    QCOMPARE(w.Label("statusIn"), QStringLiteral("MIDI IN: Keys (connected)"));
    QCOMPARE(w.Label("statusOut"), QStringLiteral("MIDI OUT: Module (connected)"));

    // The news arrives through the mailbox; the window reconnects and redraws the strip.
    w.midi.Remove("Module");
    QTRY_COMPARE(w.Label("statusOut"), QStringLiteral("MIDI OUT: Module (waiting for it)"));
    QCOMPARE(w.Label("statusIn"), QStringLiteral("MIDI IN: Keys (connected)"));
    w.midi.Remove("Keys");
    QTRY_COMPARE(w.Label("statusIn"), QStringLiteral("MIDI IN: Keys (waiting for it)"));

    w.midi.Clear();
    w.midi.Add("Module", false);
    QTRY_COMPARE(w.Label("statusOut"), QStringLiteral("MIDI OUT: Module (connected)"));
    QVERIFY(!w.midi.Sent().empty()); // silenced and given every section
    w.midi.Add("Keys", true);
    QTRY_COMPARE(w.Label("statusIn"), QStringLiteral("MIDI IN: Keys (connected)"));
    QVERIFY(w.dialogs.boxes.empty()); // nothing was asked or shown
}

void StatusStripTest::lightsAndDelayedMessages()
{
    ChangingWindow w("VELKOR V1.23\nKeys\nModule\n0\n0\n0\n0\n1\n");
    {
        Engine::Guard locked = w.engine.Lock();
        Layer& delayed = locked.keyboard.sections[0].instrument.layers[1];
        delayed.active = 1;
        delayed.delay = 1000; // ten seconds: still waiting when the strip looks
    }
    StatusStrip& strip = w.window->Status();
    QTRY_VERIFY(!strip.InputLit() && !strip.OutputLit()); // what the start sent has faded
    QCOMPARE(w.Label("statusPending"), QStringLiteral("Delayed: 0"));

    w.midi.Play(MakeMsg(0x90, 60, 100));
    QTRY_VERIFY(strip.InputLit() && strip.OutputLit());
    QTRY_COMPARE(w.Label("statusPending"), QStringLiteral("Delayed: 1"));
    QTRY_VERIFY(!strip.InputLit() && !strip.OutputLit()); // a blink, not a lamp
}

void StatusStripTest::noneChosen()
{
    ChangingWindow w("VELKOR V1.23\nOnly PC keyboard\n*UNDEFINED*\n0\n0\n0\n0\n1\n");
    QCOMPARE(w.Label("statusIn"), QStringLiteral("MIDI IN: none chosen"));
    QCOMPARE(w.Label("statusOut"), QStringLiteral("MIDI OUT: none chosen"));

    // A field added by another part of the window stands between the devices and the
    // delayed messages, and the strip still fits the window's width.
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    StatusStrip& strip = w.window->Status();
    QLabel* added = strip.AddField(QStringLiteral("statusAdded"));
    const QString text = QStringLiteral("A long line of news that would take the whole strip if it could");
    added->setText(text);
    added->show();
    int refreshes = 0;
    connect(&strip, &StatusStrip::refreshed, &strip, [&] { ++refreshes; });
    QTRY_VERIFY(refreshes > 0);
    strip.layout()->activate();
    const auto* out = strip.findChild<QLabel*>(QStringLiteral("statusOut"));
    const auto* pending = strip.findChild<QLabel*>(QStringLiteral("statusPending"));
    QVERIFY(out->geometry().right() < added->geometry().left());
    QVERIFY(added->geometry().right() < pending->geometry().left());
    QVERIFY(pending->geometry().right() < strip.width());
    // The devices' texts keep their room beside it.
    for (const QLabel* device : { strip.findChild<const QLabel*>(QStringLiteral("statusIn")), out })
        QVERIFY2(device->width() >= device->fontMetrics().horizontalAdvance(device->text()),
            qPrintable(device->text()));
    QCOMPARE(w.Label("statusAdded"), text);
}

QTEST_MAIN(StatusStripTest)
#include "StatusStripTest.moc"

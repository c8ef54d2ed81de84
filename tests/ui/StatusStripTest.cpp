// The status strip below the window: each device's name and state as devices go and come
// back, the activity lights, the delayed messages waiting, the first start's hint, and
// places that keep every text apart whatever the names and the scale.
#include "UiTestSupport.h"

#include <ActivityPacer.h>
#include <ChangingMidiService.h>
#include <HeldKeysView.h>
#include <PcKeyboardHook.h>
#include <StatusStrip.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace velkor;
using velkor::test::ChangingMidiService;
using velkor::test::ScriptedDialogs;

namespace {

const std::string kLongIn(60, 'I'); // 60 characters, as some USB interfaces name their ports
const std::string kLongOut = std::string(56, 'W') + " 1:0";

// The window over a service whose ports come and go, started with a configuration (none:
// a first start) that names the input and output given.
struct ChangingWindow {
    explicit ChangingWindow(
        const char* config, const std::string& in = "Keys", const std::string& out = "Module")
        : midi({ "Pads", in }, { out })
    {
        if (config != nullptr) {
            QFile file(dir.filePath(QStringLiteral("velkor.ini")));
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write(config);
            file.close();
        }
        window = std::make_unique<MainWindow>(engine, midi, dialogs,
            CommandLine{ dir.filePath(QStringLiteral("velkor.ini")).toStdString(), {} });
        QTRY_VERIFY_WITH_TIMEOUT(window->DeferredStartDone(), 5000);
    }
    QString Label(const char* name) const
    {
        return window->Status().findChild<QLabel*>(QLatin1String(name))->text();
    }
    StatusStrip& Strip() const { return window->Status(); }

    QTemporaryDir dir;
    Engine engine;
    ChangingMidiService midi;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

std::string ConfigText(const std::string& in, const std::string& out)
{
    return "VELKOR V1.23\n" + in + "\n" + out + "\n0\n0\n0\n0\n1\n";
}

} // namespace

class StatusStripTest : public QObject {
    Q_OBJECT
private slots:
    void followsDevicesThatGoAndComeBack();
    void lightsAndDelayedMessages();
    void delayedMessagesWaitForAnOutputThatIsGone();
    void noneChosen();
    void textsNeverOverlapNorCutAState();
    void firstStartSaysHowToPlayUntilTheFirstNote();
    void lostMessagesAreShownWithTheLatestFailure();
};

void StatusStripTest::followsDevicesThatGoAndComeBack()
{
    ChangingWindow w("VELKOR V1.23\nKeys\nModule\n0\n0\n0\n0\n1\n");
    QCOMPARE(w.Strip().InputText(), QStringLiteral("MIDI IN: Keys (connected)"));
    QCOMPARE(w.Strip().OutputText(), QStringLiteral("MIDI OUT: Module (connected)"));
    QCOMPARE(w.Label("statusInState"), QStringLiteral("MIDI IN connected:"));
    QCOMPARE(w.Label("statusIn"), QStringLiteral("Keys"));
    QCOMPARE(
        w.window->Status().findChild<QLabel*>(QStringLiteral("statusIn"))->toolTip(), w.Strip().InputText());

    // The news arrives through the mailbox; the window reconnects and redraws the strip.
    w.midi.Remove("Module");
    QTRY_COMPARE(w.Strip().OutputText(), QStringLiteral("MIDI OUT: Module (waiting for it)"));
    QTRY_COMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT waiting for:"));
    QCOMPARE(w.Strip().InputText(), QStringLiteral("MIDI IN: Keys (connected)"));
    w.midi.Remove("Keys");
    QTRY_COMPARE(w.Label("statusInState"), QStringLiteral("MIDI IN waiting for:"));
    QCOMPARE(w.Strip().InputText(), QStringLiteral("MIDI IN: Keys (waiting for it)"));

    w.midi.Clear();
    w.midi.Add("Module", false);
    QTRY_COMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT connected:"));
    QVERIFY(!w.midi.Sent().empty()); // silenced and given every section
    w.midi.Add("Keys", true);
    QTRY_COMPARE(w.Label("statusInState"), QStringLiteral("MIDI IN connected:"));
    QVERIFY(w.dialogs.boxes.empty()); // nothing was asked or shown
}

void StatusStripTest::lightsAndDelayedMessages()
{
    ChangingWindow w("VELKOR V1.23\nKeys\nModule\n0\n0\n0\n0\n1\n");
    {
        Engine::Guard locked = w.engine.Lock();
        Layer& delayed = locked.Keyboard().sections[0].instrument.layers[1];
        delayed.active = 1;
        delayed.delay = 1000; // ten seconds: still waiting when the strip looks
    }
    StatusStrip& strip = w.Strip();
    QTRY_VERIFY(!strip.InputLit() && !strip.OutputLit()); // what the start sent has faded
    QCOMPARE(w.Label("statusPending"), QStringLiteral("Delayed: 0"));

    w.midi.Play(MakeMsg(0x90, 60, 100));
    QTRY_VERIFY(strip.InputLit() && strip.OutputLit());
    QTRY_COMPARE(w.Label("statusPending"), QStringLiteral("Delayed: 1"));
    QTRY_VERIFY(!strip.InputLit() && !strip.OutputLit()); // a blink, not a lamp
}

// Delayed messages keep their delays while the output is gone (the count stands and the
// window sleeps), and leave once the output is back, the count shown going down with them.
void StatusStripTest::delayedMessagesWaitForAnOutputThatIsGone()
{
    ChangingWindow w("VELKOR V1.23\nKeys\nModule\n0\n0\n0\n0\n1\n");
    {
        Engine::Guard locked = w.engine.Lock();
        Layer& delayed = locked.Keyboard().sections[0].instrument.layers[1];
        delayed.active = 1;
        delayed.delay = 10;
    }
    w.midi.Remove("Module");
    QTRY_COMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT waiting for:"));
    QTRY_COMPARE(w.Label("statusPending"), QStringLiteral("Delayed: 0"));
    // Reset gives every section again: the delayed layer's settings wait for an output.
    QTest::mouseClick(w.window->Controls().Get<QPushButton>(ctl::kReset), Qt::LeftButton);
    QTRY_VERIFY(w.Label("statusPending") != QStringLiteral("Delayed: 0"));
    const QString waiting = w.Label("statusPending");
    QTRY_VERIFY(!w.window->Pacer().TimerActive());
    QCOMPARE(w.Label("statusPending"), waiting);

    w.midi.Add("Module", false);
    QTRY_COMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT connected:"));
    QTRY_COMPARE(w.Label("statusPending"), QStringLiteral("Delayed: 0"));
}

void StatusStripTest::noneChosen()
{
    ChangingWindow w("VELKOR V1.23\nOnly PC keyboard\n*UNDEFINED*\n0\n0\n0\n0\n1\n");
    QCOMPARE(w.Strip().InputText(), QStringLiteral("MIDI IN: none chosen"));
    QCOMPARE(w.Strip().OutputText(), QStringLiteral("MIDI OUT: none chosen"));
    QCOMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT: none chosen"));
    QVERIFY(w.Label("statusOut").isEmpty());
    QVERIFY(!w.Strip().PlayHintShown()); // not a first start, and nothing to hear anyway
}

// At every scale (the test runs at 1 and at 2) and with 60-character names, in every
// state and with the PC keyboard's line shown: no two drawn texts overlap, every state is
// drawn whole inside the strip, each name is cut short with its whole text in the tooltip,
// and no field moves when another's text changes.
void StatusStripTest::textsNeverOverlapNorCutAState()
{
    ChangingWindow w(ConfigText(kLongIn, kLongOut).c_str(), kLongIn, kLongOut);
    w.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
    StatusStrip& strip = w.Strip();
    const auto geometryOf
        = [&](const char* name) { return strip.findChild<QWidget*>(QLatin1String(name))->geometry(); };
    const QRect outPlace = geometryOf("statusOut");
    const QRect pendingPlace = geometryOf("statusPending");

    const auto check = [&](const char* what) {
        const std::vector<StatusStrip::Drawn> drawn = strip.DrawnTexts();
        QVERIFY2(drawn.size() >= 5, what);
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            const StatusStrip::Drawn& a = drawn[i];
            const QString where = QStringLiteral("%1: %2 %3").arg(QLatin1String(what), a.name, a.text);
            QVERIFY2(strip.rect().contains(a.rect), qPrintable(where));
            QVERIFY2(a.advance <= a.rect.width(), qPrintable(where));
            for (std::size_t j = i + 1; j < drawn.size(); ++j)
                QVERIFY2(!a.rect.intersects(drawn[j].rect),
                    qPrintable(where + QStringLiteral(" / ") + drawn[j].name));
            if (a.name.endsWith(QLatin1String("State")) || a.name == QLatin1String("statusPending"))
                QVERIFY2(a.text == a.whole, qPrintable(where)); // never cut
            if (a.name == QLatin1String("statusIn") || a.name == QLatin1String("statusOut")) {
                QVERIFY2(a.text != a.whole && a.text.endsWith(QChar(0x2026)), qPrintable(where));
                const QString tip = strip.findChild<QWidget*>(a.name)->toolTip();
                QVERIFY2(tip.contains(a.whole), qPrintable(where));
            }
        }
        QCOMPARE(geometryOf("statusOut"), outPlace);
        QCOMPARE(geometryOf("statusPending"), pendingPlace);
    };
    QCOMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT connected:"));
    check("connected");

    QLabel* line = strip.PcKeyboardLine();
    line->setText(QString::fromLatin1(PcKeyboardHook::kActiveText));
    line->show();
    check("PC keyboard playing");

    w.midi.Remove(kLongOut);
    w.midi.Remove(kLongIn);
    QTRY_COMPARE(w.Label("statusOutState"), QStringLiteral("MIDI OUT waiting for:"));
    QTRY_COMPARE(w.Label("statusInState"), QStringLiteral("MIDI IN waiting for:"));
    check("waiting");
}

// A first start that chose an output while the PC keyboard is the only input says how to
// play, until the first note.
void StatusStripTest::firstStartSaysHowToPlayUntilTheFirstNote()
{
    ChangingWindow w(nullptr); // no velkor.ini: the Welcome and the configuration dialog
    QTRY_COMPARE(w.dialogs.ran, QStringList{ QStringLiteral("Configuration") });
    StatusStrip& strip = w.Strip();
    QVERIFY(!strip.PlayHintShown()); // nothing chosen yet: nothing would sound

    // The user chose the output (as OK in the dialog does) and kept the PC keyboard.
    {
        Engine::Guard locked = w.engine.Lock();
        locked.Configuration().midiOutDevice = 0;
        locked.Configuration().midiInSelection = 0;
    }
    w.window->Devices().ReopenDevices();
    w.window->Pacer().LookNow();
    QVERIFY(strip.PlayHintShown());
    QCOMPARE(w.Label("statusHint"), QString::fromLatin1(StatusStrip::kPlayHint));
    QVERIFY(w.Label("statusHint").contains(QLatin1String("Play to PC keyb")));
    QVERIFY(w.Label("statusHint").contains(QLatin1String("Alt+P")));

    // The PC keyboard's own line takes the place while it plays.
    QLabel* line = strip.PcKeyboardLine();
    line->setText(QString::fromLatin1(PcKeyboardHook::kActiveText));
    line->show();
    QVERIFY(!strip.PlayHintShown());
    line->hide();
    QVERIFY(strip.PlayHintShown());

    // The first note ends it for good (the window looks after each key event; here the
    // note comes straight from the player).
    w.window->Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 100));
    w.window->Pacer().LookNow();
    QVERIFY(w.window->HeldKeys().AnyHeld());
    QVERIFY(!strip.PlayHintShown());
    w.window->Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 0));
    w.window->Pacer().LookNow();
    QVERIFY(!w.window->HeldKeys().AnyHeld());
    QVERIFY(!strip.PlayHintShown());
}

// Messages the ports lost appear in the news place with the latest failure, and only
// while there are any.
void StatusStripTest::lostMessagesAreShownWithTheLatestFailure()
{
    ChangingWindow w(ConfigText("Keys", "Module").c_str());
    auto* lost = w.Strip().findChild<QLabel*>(QStringLiteral("dropStatus"));
    QVERIFY(lost != nullptr);
    w.window->Pacer().LookNow();
    QVERIFY(lost->isHidden());
    w.midi.Lose(3, "JACK did not answer\nsend failed: the port is gone");
    w.window->Pacer().LookNow();
    QVERIFY(!lost->isHidden());
    QCOMPARE(lost->text(), QStringLiteral("Messages lost: 3 (send failed: the port is gone)"));
    QCOMPARE(lost->toolTip(), lost->text());
}

QTEST_MAIN(StatusStripTest)
#include "StatusStripTest.moc"

// The PC keyboard player on button 1081: key events as the window system delivers them,
// with native scan codes, played through the router while the button has the focus.
#include "UiTestSupport.h"

#include <PcKeyboard.h>
#include <PcKeyboardHook.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::WindowHarness;

namespace {

// The native scan code of a set-1 scan code on this platform.
quint32 NativeScanCode(int scanCode)
{
#ifdef Q_OS_WIN
    return quint32(scanCode);
#else
    return quint32(scanCode + 8); // X11 and Wayland keycodes
#endif
}

// Counts the key events that got past the button to the window.
class PassedOn final : public QObject {
public:
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)
            ++count;
        return false;
    }
};

// A started window, shown, with the focus on button 1081 (the player's), and the velocity offset at 1: a PC
// key's velocity 96 reaches the layers as 97, which section 1's first layer (velocity 127) scales to 97 * 127
// / 128 = 96.
struct Player {
    Player()
    {
        {
            Engine::Guard locked = h.engine.Lock();
            locked.Keyboard().velocityOffset = 1;
        }
        h.window->show();
        if (!QTest::qWaitForWindowExposed(h.window.get()))
            qWarning("window not exposed");
        QTest::mouseClick(Button(), Qt::LeftButton);
        h.ClearBytes();
        h.window->installEventFilter(&passedOn);
    }
    QPushButton* Button() const { return h.Get<QPushButton>(ctl::kPlayPcKeyboard); }

    void Send(QEvent::Type type, int scanCode, Qt::Key key = Qt::Key_unknown,
        Qt::KeyboardModifiers modifiers = {}, bool autoRepeat = false, QWidget* target = nullptr)
    {
        QKeyEvent event(type, key, modifiers, NativeScanCode(scanCode), 0, 0, QString(), autoRepeat);
        QApplication::sendEvent(target != nullptr ? target : Button(), &event);
    }
    void Press(int scanCode, Qt::Key key = Qt::Key_unknown) { Send(QEvent::KeyPress, scanCode, key); }
    void Release(int scanCode, Qt::Key key = Qt::Key_unknown) { Send(QEvent::KeyRelease, scanCode, key); }
    // The window system's repeat of a held key: a release and a press pair.
    void Repeat(int scanCode)
    {
        Send(QEvent::KeyRelease, scanCode, Qt::Key_unknown, {}, true);
        Send(QEvent::KeyPress, scanCode, Qt::Key_unknown, {}, true);
    }
    ByteList TakeBytes()
    {
        ByteList bytes = h.Bytes();
        h.ClearBytes();
        return bytes;
    }

    WindowHarness h{};
    MainWindow& window = h.Start();
    PassedOn passedOn;
};

constexpr int kZ = 44, kX = 45, kC = 46, kSpace = 57, kTab = 15;

// Ways in which a held key's key-up would miss the player.
enum class LeaveBy { Tab, FocusElsewhere, ClickElsewhere, OtherWindow, KeyUpUnderAlt };

} // namespace

class PcKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void keysPlayTheirNotes_data();
    void keysPlayTheirNotes();
    void otherKeysAreSilent_data();
    void otherKeysAreSilent();
    void repeatsPlayNothing();
    void unmarkedRepeatsArePairedByTimestamp();
    void heldKeysGoUpWhenTheirKeyUpCannotCome_data();
    void heldKeysGoUpWhenTheirKeyUpCannotCome();
    void keyUpAloneSendsItsNoteOff();
    void spaceBarIsTheSustainPedal();
    void tabMovesTheFocusAway();
    void altKeysGoToTheWindow();
    void resetReleasesEveryKey();
    void onlyTheFocusedButtonPlays();
    void scanCodeConversion();
    void buttonIsLitWhilePlaying();
};

void PcKeyboardTest::initTestCase()
{
#ifdef Q_OS_MACOS
    QSKIP("key events carry no scan codes on macOS");
#endif
}

void PcKeyboardTest::keysPlayTheirNotes_data()
{
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<int>("key"); // what the key carries on its layout; the player ignores it
    QTest::addColumn<int>("note");
    struct Row {
        const char* name;
        int scanCode;
        Qt::Key key;
        int note;
    };
    const Row rows[] = {
        { "Z", 44, Qt::Key_Z, 48 },
        { "S", 31, Qt::Key_S, 49 },
        { "X", 45, Qt::Key_X, 50 },
        { "D", 32, Qt::Key_D, 51 },
        { "C", 46, Qt::Key_C, 52 },
        { "V", 47, Qt::Key_V, 53 },
        { "G", 34, Qt::Key_G, 54 },
        { "B", 48, Qt::Key_B, 55 },
        { "H", 35, Qt::Key_H, 56 },
        { "N", 49, Qt::Key_N, 57 },
        { "J", 36, Qt::Key_J, 58 },
        { "M", 50, Qt::Key_M, 59 },
        { "comma", 51, Qt::Key_Comma, 60 },
        { "L", 38, Qt::Key_L, 61 },
        { "period", 52, Qt::Key_Period, 62 },
        { "semicolon", 39, Qt::Key_Semicolon, 63 },
        { "slash", 53, Qt::Key_Slash, 64 },
        { "Q", 16, Qt::Key_Q, 72 },
        { "2", 3, Qt::Key_2, 73 },
        { "W", 17, Qt::Key_W, 74 },
        { "3", 4, Qt::Key_3, 75 },
        { "E", 18, Qt::Key_E, 76 },
        { "R", 19, Qt::Key_R, 77 },
        { "5", 6, Qt::Key_5, 78 },
        { "T", 20, Qt::Key_T, 79 },
        { "6", 7, Qt::Key_6, 80 },
        { "Y", 21, Qt::Key_Y, 81 },
        { "7", 8, Qt::Key_7, 82 },
        { "U", 22, Qt::Key_U, 83 },
        { "I", 23, Qt::Key_I, 84 },
        { "9", 10, Qt::Key_9, 85 },
        { "O", 24, Qt::Key_O, 86 },
        { "0", 11, Qt::Key_0, 87 },
        { "P", 25, Qt::Key_P, 88 },
        { "left bracket", 26, Qt::Key_BracketLeft, 89 },
        { "equals", 13, Qt::Key_Equal, 90 },
        { "right bracket", 27, Qt::Key_BracketRight, 91 },
        // Other layouts play by position.
        { "German Y in the place of Z", 44, Qt::Key_Y, 48 },
        { "French A in the place of Q", 16, Qt::Key_A, 72 },
    };
    for (const Row& row : rows)
        QTest::newRow(row.name) << row.scanCode << int(row.key) << row.note;
}

void PcKeyboardTest::keysPlayTheirNotes()
{
    QFETCH(int, scanCode);
    QFETCH(int, key);
    QFETCH(int, note);
    Player p;
    // Section 1 (channel 0, its first layer) is all that plays by default.
    p.Press(scanCode, Qt::Key(key));
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, note, 96 } }));
    p.Release(scanCode, Qt::Key(key));
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, note, 0 } }));
    QCOMPARE(p.passedOn.count, 0);
    QVERIFY(p.h.dialogs.boxes.empty());
}

void PcKeyboardTest::otherKeysAreSilent_data()
{
    QTest::addColumn<int>("scanCode");
    QTest::addColumn<int>("key");
    QTest::newRow("Esc") << 1 << int(Qt::Key_Escape); // no Exit question
    QTest::newRow("Enter") << 28 << int(Qt::Key_Return); // no SET, no click
    QTest::newRow("A, no note") << 30 << int(Qt::Key_A);
    QTest::newRow("1, no note") << 2 << int(Qt::Key_1);
    QTest::newRow("backslash") << 43 << int(Qt::Key_Backslash);
    QTest::newRow("F1") << 59 << int(Qt::Key_F1);
    QTest::newRow("keypad 5") << 76 << int(Qt::Key_5);
    QTest::newRow("cursor up") << 103 << int(Qt::Key_Up); // X11 keycode 111
    QTest::newRow("no scan code") << -8 << int(Qt::Key_unknown);
}

void PcKeyboardTest::otherKeysAreSilent()
{
    QFETCH(int, scanCode);
    QFETCH(int, key);
    Player p;
    p.Press(scanCode, Qt::Key(key));
    p.Release(scanCode, Qt::Key(key));
    QCoreApplication::processEvents();
    QVERIFY(p.TakeBytes().empty());
    QCOMPARE(p.passedOn.count, 0);
    QVERIFY(p.h.dialogs.boxes.empty());
    QVERIFY(p.window.isVisible());
    QVERIFY(p.Button()->hasFocus());
}

void PcKeyboardTest::repeatsPlayNothing()
{
    Player p;
    p.Press(kZ, Qt::Key_Z);
    p.Repeat(kZ);
    p.Repeat(kZ);
    p.Press(kZ, Qt::Key_Z); // a repeat without the flag: the key is still held
    p.Release(kZ, Qt::Key_Z);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 96 }, { 0x90, 48, 0 } }));
    QCOMPARE(p.passedOn.count, 0);
}

void PcKeyboardTest::unmarkedRepeatsArePairedByTimestamp()
{
    // An X server without detectable auto-repeat, read late: its repeat's release and
    // press carry no repeat flag, only the same time stamp.
    Player p;
    PcKeyboard keyboard(p.h.engine, p.window.Router());
    const PcKeyboardHook hook(keyboard, *p.Button(), PcKeyboardHook::Repeats::PairReleases);
    QVERIFY(hook.PairsReleases());
    const auto send = [&](QEvent::Type type, int scanCode, quint64 time) {
        QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, NativeScanCode(scanCode), 0, 0);
        event.setTimestamp(time);
        QApplication::sendEvent(p.Button(), &event);
    };
    send(QEvent::KeyPress, kZ, 100);
    send(QEvent::KeyRelease, kZ, 600);
    send(QEvent::KeyPress, kZ, 600);
    send(QEvent::KeyRelease, kZ, 630);
    send(QEvent::KeyPress, kZ, 630);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 96 } }));
    // A release that nothing pairs goes up once the events already sent have been read.
    send(QEvent::KeyRelease, kZ, 700);
    QVERIFY(p.TakeBytes().empty());
    QTRY_VERIFY(!p.h.Bytes().empty());
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 0 } }));
    // The next key, or the same one pressed at another time, lets it go first.
    send(QEvent::KeyPress, kZ, 800);
    send(QEvent::KeyRelease, kZ, 900);
    send(QEvent::KeyPress, kX, 900);
    send(QEvent::KeyRelease, kX, 950);
    send(QEvent::KeyPress, kX, 960);
    QCOMPARE(p.TakeBytes(),
        (ByteList{ { 0x90, 48, 96 }, { 0x90, 48, 0 }, { 0x90, 50, 96 }, { 0x90, 50, 0 }, { 0x90, 50, 96 } }));
    // Losing the focus lets go of a pending release with the held keys.
    send(QEvent::KeyRelease, kX, 990);
    p.h.Get<QWidget>(ctl::kName)->setFocus();
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 50, 0 } }));
    QCoreApplication::processEvents();
    QVERIFY(p.TakeBytes().empty());
}

void PcKeyboardTest::heldKeysGoUpWhenTheirKeyUpCannotCome_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Tab") << int(LeaveBy::Tab);
    QTest::newRow("focus given to another control") << int(LeaveBy::FocusElsewhere);
    QTest::newRow("click on another control") << int(LeaveBy::ClickElsewhere);
    QTest::newRow("another window activated") << int(LeaveBy::OtherWindow);
    QTest::newRow("a key up under Alt") << int(LeaveBy::KeyUpUnderAlt);
}

void PcKeyboardTest::heldKeysGoUpWhenTheirKeyUpCannotCome()
{
    QFETCH(int, way);
    Player p;
    QVERIFY(p.window.isActiveWindow());
    // A field that does nothing when it takes the focus (it commits when it loses it).
    auto* elsewhere = p.h.Get<QWidget>(ctl::kName);
    QWidget other;
    p.Press(kC);
    p.Press(kSpace);
    p.Press(kZ);
    p.TakeBytes();
    switch (LeaveBy(way)) {
    case LeaveBy::Tab:
        p.Send(QEvent::KeyPress, kTab, Qt::Key_Tab);
        break;
    case LeaveBy::FocusElsewhere:
        elsewhere->setFocus();
        break;
    case LeaveBy::ClickElsewhere:
        QTest::mouseClick(elsewhere, Qt::LeftButton);
        break;
    case LeaveBy::OtherWindow:
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(!p.window.isActiveWindow());
        break;
    case LeaveBy::KeyUpUnderAlt:
        p.Send(QEvent::KeyRelease, kX, Qt::Key_X, Qt::AltModifier);
        QCOMPARE(p.passedOn.count, 1); // still the window's
        break;
    }
    // The notes in scan-code order, then the pedal.
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 0 }, { 0x90, 52, 0 }, { 0xB0, 64, 0 } }));

    // Their key-ups, wherever they go, end nothing more; back on the button, Z plays anew.
    for (const int key : { kZ, kC, kSpace })
        p.Send(QEvent::KeyRelease, key, Qt::Key_unknown, {}, false, elsewhere);
    QVERIFY(p.TakeBytes().empty());
    QApplication::setActiveWindow(&p.window);
    p.Button()->setFocus();
    QTRY_VERIFY(p.Button()->hasFocus());
    p.TakeBytes();
    p.Press(kZ);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 96 } }));
}

void PcKeyboardTest::keyUpAloneSendsItsNoteOff()
{
    Player p;
    // X pressed before the button had the focus, released on it.
    p.Release(kX);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 50, 0 } }));
}

void PcKeyboardTest::spaceBarIsTheSustainPedal()
{
    Player p;
    {
        // Section 2 plays without SUS, section 3 with it.
        Engine::Guard locked = p.h.engine.Lock();
        locked.Keyboard().sections[1].active = 1;
        locked.Keyboard().sections[1].sustainEnabled = 0;
        locked.Keyboard().sections[2].active = 1;
        locked.Keyboard().sections[2].sustainEnabled = 1;
    }
    p.Press(kSpace, Qt::Key_Space);
    p.Repeat(kSpace);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0xB0, 64, 64 }, { 0xBA, 64, 64 } }));
    p.Release(kSpace, Qt::Key_Space);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0xB0, 64, 0 }, { 0xBA, 64, 0 } }));
    QVERIFY(!p.Button()->isDown()); // the button itself was not pressed
    QCOMPARE(p.passedOn.count, 0);
}

void PcKeyboardTest::tabMovesTheFocusAway()
{
    Player p;
    p.Send(QEvent::KeyPress, kTab, Qt::Key_Tab);
    QVERIFY(!p.Button()->hasFocus());
    p.Button()->setFocus();
    p.Send(QEvent::KeyPress, kTab, Qt::Key_Backtab, Qt::ShiftModifier);
    QVERIFY(!p.Button()->hasFocus());
    QVERIFY(p.TakeBytes().empty());
}

void PcKeyboardTest::altKeysGoToTheWindow()
{
    Player p;
    // Alt+Z is the window's, not a note.
    p.Send(QEvent::KeyPress, kZ, Qt::Key_Z, Qt::AltModifier);
    p.Send(QEvent::KeyRelease, kZ, Qt::Key_Z, Qt::AltModifier);
    QVERIFY(p.TakeBytes().empty());
    QCOMPARE(p.passedOn.count, 2);
    // Alt+R still presses Reset: every channel silenced.
    QTest::keyClick(p.Button(), Qt::Key_R, Qt::AltModifier);
    QTRY_VERIFY(p.h.Bytes().size() >= 48);
    QCOMPARE(p.h.Bytes()[0], (std::vector<int>{ 0xB0, 123, 0 }));
}

void PcKeyboardTest::resetReleasesEveryKey()
{
    Player p;
    // Z and the space bar held on the button while Reset silences everything (as a
    // controller 121 from the master keyboard does): they count as up.
    p.Press(kZ);
    p.Press(kSpace);
    p.window.Devices().ResetAll();
    QVERIFY(p.Button()->hasFocus());
    p.TakeBytes();
    // Pressed again, they play at once.
    p.Press(kZ);
    p.Press(kSpace);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 96 }, { 0xB0, 64, 64 } }));
}

void PcKeyboardTest::onlyTheFocusedButtonPlays()
{
    Player p;
    auto* reset = p.h.Get<QPushButton>(ctl::kReset);
    reset->setFocus();
    p.Send(QEvent::KeyPress, kZ, Qt::Key_Z, {}, false, reset);
    p.Send(QEvent::KeyRelease, kZ, Qt::Key_Z, {}, false, reset);
    QVERIFY(p.TakeBytes().empty());
    // Clicking the button gives it the focus back.
    QTest::mouseClick(p.Button(), Qt::LeftButton);
    QVERIFY(p.Button()->hasFocus());
    p.Press(kZ);
    QCOMPARE(p.TakeBytes(), (ByteList{ { 0x90, 48, 96 } }));
}

void PcKeyboardTest::scanCodeConversion()
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    const auto code = [](quint32 native) {
        const QKeyEvent event(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, native, 0, 0);
        return PcKeyboardHook::ScanCode(event);
    };
    QCOMPARE(code(52), 44); // keycode of Z
    QCOMPARE(code(8), 0);
    QCOMPARE(code(0), 0); // no native code, as on the offscreen platform
    QCOMPARE(code(7), 0);
    QCOMPARE(code(255), 247);
#endif
}

void PcKeyboardTest::buttonIsLitWhilePlaying()
{
    // Playing shows: the button pressed and lit, the window's flag and signal, a line in the
    // status strip; a click on the button again keeps it so; the focus leaving ends them all.
    Player p;
    QSignalSpy changes(&p.window, &MainWindow::pcKeyboardActiveChanged);
    const auto* line = p.window.findChild<QLabel*>(QStringLiteral("pcKeyboardStatus"));
    QVERIFY(line != nullptr);
    QCOMPARE(line->text(), QString::fromLatin1(PcKeyboardHook::kActiveText));
    QVERIFY(p.window.PcKeyboardActive());
    QVERIFY(p.Button()->isChecked());
    const QColor lit = p.Button()->palette().color(QPalette::Button);
    QCOMPARE(lit, QColor(255, 200, 64));
    QTest::mouseClick(p.Button(), Qt::LeftButton);
    QVERIFY(p.window.PcKeyboardActive());
    QVERIFY(p.Button()->isChecked());
    QTest::mouseClick(p.h.Get<QWidget>(ctl::kName), Qt::LeftButton);
    QVERIFY(!p.window.PcKeyboardActive());
    QVERIFY(!p.Button()->isChecked());
    QVERIFY(p.Button()->palette().color(QPalette::Button) != lit);
    QVERIFY(line->text().isEmpty());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.front().front().toBool(), false);
    // Its mnemonic starts it again.
    QTest::keyClick(&p.window, Qt::Key_P, Qt::AltModifier);
    QTRY_VERIFY(p.window.PcKeyboardActive());
    QVERIFY(p.Button()->isChecked());
}

QTEST_MAIN(PcKeyboardTest)
#include "PcKeyboardTest.moc"

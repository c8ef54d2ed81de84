// The window's own commands: Reset from its button and from controller 121 on the input
// thread, the PC keyboard while its button has the focus, and the configuration command.
#include "UiTestSupport.h"

#include <QKeyEvent>
#include <QPushButton>

#include <thread>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::WindowHarness;

namespace {

ByteList ChannelResets()
{
    ByteList bytes;
    for (int c = 0; c < 16; ++c) {
        bytes.push_back({ 0xB0 | c, 123, 0 });
        bytes.push_back({ 0xB0 | c, 120, 0 });
        bytes.push_back({ 0xB0 | c, 121, 0 });
    }
    return bytes;
}

// A key as X11 delivers it: the keycode is the scan code + 8.
void SendKey(QWidget* target, QEvent::Type type, int scanCode, bool repeat = false)
{
    QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, quint32(scanCode + 8), 0, 0, QString(), repeat);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void resetButton();
    void controller121ResetsOnTheWindowsThread();
    void pcKeyboardPlaysWhileItsButtonHasTheFocus();
    void configurationCommandReopensTheDevices();
};

void CommandsTest::resetButton()
{
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    QTest::mouseClick(h.Get<QPushButton>(ctl::kReset), Qt::LeftButton);
    ByteList expected = ChannelResets();
    const ByteList sections = test::ApplyAllBytes(h.engine);
    expected.insert(expected.end(), sections.begin(), sections.end());
    QCOMPARE(h.Bytes(), expected);
    QVERIFY(h.dialogs.boxes.empty());
}

void CommandsTest::controller121ResetsOnTheWindowsThread()
{
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    std::thread input([&] { h.window->Router().OnMidiInput(MakeMsg(0xB0, 121, 0)); });
    input.join();
    QVERIFY(h.Bytes().empty()); // handed over, not run on the input thread
    QVERIFY(h.window->Router().ResetPending());
    QTRY_VERIFY(!h.window->Router().ResetPending());
    const ByteList bytes = h.Bytes();
    QVERIFY(bytes.size() >= 48);
    QCOMPARE(ByteList(bytes.begin(), bytes.begin() + 48), ChannelResets());
}

void CommandsTest::pcKeyboardPlaysWhileItsButtonHasTheFocus()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto* play = h.Get<QPushButton>(ctl::kPlayPcKeyboard);
    QTest::mouseClick(play, Qt::LeftButton);
    QTRY_VERIFY(play->hasFocus());
    h.ClearBytes();
    h.dialogs.boxes.clear();
    constexpr int kZ = 44, kEsc = 1;
    SendKey(play, QEvent::KeyPress, kZ);
    SendKey(play, QEvent::KeyRelease, kZ, true); // the window system's repeat
    SendKey(play, QEvent::KeyPress, kZ, true);
    SendKey(play, QEvent::KeyRelease, kZ);
    SendKey(play, QEvent::KeyPress, kEsc); // silent while playing: no Exit question
    const ByteList bytes = h.Bytes();
    QCOMPARE(bytes.size(), std::size_t(2));
    QCOMPARE(bytes[0][0], 0x90);
    QCOMPARE(bytes[0][1], 48);
    QCOMPARE(bytes[1][0], 0x90); // a note-off leaves as note-on with velocity 0
    QCOMPARE(bytes[1][1], 48);
    QCOMPARE(bytes[1][2], 0);
    QVERIFY(h.dialogs.boxes.empty());
    QVERIFY(w.isVisible());
}

void CommandsTest::configurationCommandReopensTheDevices()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    h.ClearBytes();
    // Cancel changes nothing.
    QTest::mouseClick(h.Get<QPushButton>(ctl::kConfiguration), Qt::LeftButton);
    QCOMPARE(h.dialogs.ran, QStringList{ QStringLiteral("Configuration") });
    QVERIFY(h.midi.Entries().empty());
    // OK: closed and opened again, then every section sent.
    h.dialogs.runResult = QDialog::Accepted;
    QTest::mouseClick(h.Get<QPushButton>(ctl::kConfiguration), Qt::LeftButton);
    QVERIFY(w.Devices().OutputOpen());
    const auto entries = h.midi.Entries();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries[0].kind, RecordingMidiService::Kind::Reset);
    QCOMPARE(entries[1].kind, RecordingMidiService::Kind::Close);
    QCOMPARE(h.Bytes(), test::ApplyAllBytes(h.engine));
}

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"

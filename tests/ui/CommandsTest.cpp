// The window's own commands: Reset from its button and from controller 121 on the input
// thread, the PC keyboard while its button has the focus, the configuration command, and
// the exit with what it asks about unsaved set lists and songs.
#include "UiTestSupport.h"

#include <SetListDialog.h>
#include <SetListPanel.h>

#include <AllInOneFile.h>
#include <FileAccess.h>
#include <SetListFile.h>

#include <QKeyEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <thread>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::WindowHarness;

namespace {

// Builds the start of what a reset sends: for channels 0 to 15 in turn, all notes off (123), all
// sound off (120), then reset all controllers (121). That is 16 × 3 = 48 messages; channel 2, for
// example, gives B2 with 123, 120 and 121. The tests compare the list in order, so a change in the
// order a reset sends must be made here too.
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
    // With Key_unknown and an empty text, only the native scan code tells which key this is: scan
    // code 44 travels as 52. sendEvent delivers at once, so the handlers have run when SendKey
    // returns.
    QKeyEvent event(type, Qt::Key_unknown, Qt::NoModifier, quint32(scanCode + 8), 0, 0, QString(), repeat);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// Qt Test runs the private slots in the order declared, and a slot named with _data fills the rows
// for the test of the same name. Each test builds its own WindowHarness, so no window, file or
// logged byte carries over from one to the next.
class CommandsTest : public QObject {
    Q_OBJECT
private slots:
    void resetButton();
    void controller121ResetsOnTheWindowsThread();
    void pcKeyboardPlaysWhileItsButtonHasTheFocus();
    void configurationCommandReopensTheDevices();
    void exitNamesWhatWouldBeLost_data();
    void exitNamesWhatWouldBeLost();
};

// Compares the whole output of one click: the 48 channel messages, then exactly what applying all
// sections sends. An extra, missing or reordered message fails it.
void CommandsTest::resetButton()
{
    WindowHarness h;
    h.Start();
    // Drops what the start itself sent, which would otherwise come before the reset in the
    // comparison.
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
    // The join ends the input thread before anything is checked, and no event is processed between
    // it and the two checks below. The reset must therefore still be pending, with nothing sent.
    std::thread input([&] { h.window->Router().OnMidiInput(MakeMsg(0xB0, 121, 0)); });
    input.join();
    QVERIFY(h.Bytes().empty()); // handed over, not run on the input thread
    QVERIFY(h.window->Router().ResetPending());
    // QTRY_VERIFY runs the event loop while it waits, which gives the window's thread the chance
    // to carry out the pending reset.
    QTRY_VERIFY(!h.window->Router().ResetPending());
    const ByteList bytes = h.Bytes();
    // Makes sure begin() + 48 stays inside the list. Only these 16 × 3 messages are compared; what
    // follows them is left open.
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
    // The focus may arrive after the click, so it is waited for before keys are sent. The log is
    // cleared only afterwards, so that nothing from the click counts as a played note.
    QTRY_VERIFY(play->hasFocus());
    h.ClearBytes();
    h.dialogs.boxes.clear();
    constexpr int kZ = 44, kEsc = 1;
    SendKey(play, QEvent::KeyPress, kZ);
    // A held key repeats as release and press pairs flagged as repeats. Were they played, four
    // messages would come instead of the two expected.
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
    // The old port has to be reset before it is closed; the size check above keeps both indexes
    // valid.
    QCOMPARE(entries[0].kind, RecordingMidiService::Kind::Reset);
    QCOMPARE(entries[1].kind, RecordingMidiService::Kind::Close);
    QCOMPARE(h.Bytes(), test::ApplyAllBytes(h.engine));
}

namespace {

enum class ShowState {
    None, // no set list
    Unchanged, // opened and played, nothing edited
    Reordered, // changed in the dialog, not saved
    New, // made in the dialog, its name dialog cancelled
    EditedSong, // song one edited in the window
    EditedSongUnwritable, // the same, and one.vka became a folder: its save fails
};

std::filesystem::path FileIn(const WindowHarness& h, const QString& name)
{
    return PathFromText(h.Path(name).toStdString());
}

// A set list of the songs "one" and "two" (volume 100 and 101), opened and in the state asked.
void PrepareShow(WindowHarness& h, ShowState state)
{
    // Leaves before any file is written, so this state has neither songs nor a set list on disk.
    if (state == ShowState::None) {
        h.Start();
        return;
    }
    std::vector<SetListLine> lines;
    for (int i = 0; i < 2; ++i) {
        MasterKeyboard song;
        song.sections[0].volume = 100 + i;
        const QString name = i == 0 ? QStringLiteral("one.vka") : QStringLiteral("two.vka");
        SaveAllInOne(FileIn(h, name), song);
        lines.push_back({ FileIn(h, name).string(), {} });
    }
    // The songs and the set list must exist before Start, which receives the path of show.vks and
    // opens it.
    SaveSetList(FileIn(h, QStringLiteral("show.vks")), lines);
    SetListPanel& panel = h.Start({ h.Path(QStringLiteral("show.vks")).toStdString() }).SetList();
    // Swaps the two songs, each line paired with its index in the opened list: 1, then 0. The New
    // state below passes an empty path and -1 instead.
    if (state == ShowState::Reordered)
        panel.ApplyDialog(panel.FilePath(), { { lines[1], 1 }, { lines[0], 0 } }, {});
    if (state == ShowState::New)
        panel.ApplyDialog(QString(), { { lines[1], -1 } }, {});
    if (state == ShowState::EditedSong || state == ShowState::EditedSongUnwritable) {
        // The edit changes only the keyboard in memory, under the engine lock: volume 100 becomes
        // 55 while one.vka still holds 100.
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[0].volume = 55;
    }
    if (state == ShowState::EditedSongUnwritable) {
        // Done after Start, so the set list was opened while the song was still a file. The file
        // has to go first, because a folder cannot be created under a name already taken.
        std::filesystem::remove(FileIn(h, QStringLiteral("one.vka")));
        std::filesystem::create_directory(FileIn(h, QStringLiteral("one.vka")));
    }
}

} // namespace

void CommandsTest::exitNamesWhatWouldBeLost_data()
{
    using Choice = UserDialogs::Choice;
    QTest::addColumn<ShowState>("state");
    QTest::addColumn<Choice>("choice");
    QTest::addColumn<QStringList>("asked"); // the captions, in order
    QTest::addColumn<QString>("named"); // in the set list's question
    QTest::addColumn<bool>("ends");
    // The value also selects the check: "new" reads new.vks, "one" or "two" the first line of
    // show.vks, a number the volume in one.vka, and an empty string checks no file.
    QTest::addColumn<QString>("saved"); // the set list's first song afterwards, or the edit saved
    QTest::addColumn<bool>("configChanged");
    const QStringList exitOnly{ QStringLiteral("Exit") };
    const QStringList both{ QStringLiteral("Exit"), QStringLiteral("Set list") };
    const QStringList all{ QStringLiteral("Exit"), QStringLiteral("Set list"),
        QStringLiteral("Save config") };
    const QStringList failed{ QStringLiteral("Exit"), QStringLiteral("Set list"), QStringLiteral("ERROR") };
    // No set list question is expected here, so Cancel goes unused. If one came, the captions
    // would differ.
    QTest::addRow("nothing open") << ShowState::None << Choice::Cancel << exitOnly << QString() << true
                                  << QString() << false;
    QTest::addRow("nothing changed") << ShowState::Unchanged << Choice::Cancel << exitOnly << QString()
                                     << true << QStringLiteral("one") << false;
    QTest::addRow("changed: save") << ShowState::Reordered << Choice::Save << both
                                   << QStringLiteral("show.vks") << true << QStringLiteral("two") << false;
    QTest::addRow("changed: discard") << ShowState::Reordered << Choice::Discard << both
                                      << QStringLiteral("show.vks") << true << QStringLiteral("one") << false;
    QTest::addRow("changed: cancel") << ShowState::Reordered << Choice::Cancel << both
                                     << QStringLiteral("show.vks") << false << QStringLiteral("one") << false;
    QTest::addRow("new: save asks a name")
        << ShowState::New << Choice::Save << both << QStringLiteral("never been saved") << true
        << QStringLiteral("new") << false;
    QTest::addRow("edited song: save") << ShowState::EditedSong << Choice::Save << both
                                       << QStringLiteral("1. one") << true << QStringLiteral("55") << false;
    QTest::addRow("edited song: discard")
        << ShowState::EditedSong << Choice::Discard << both << QStringLiteral("1. one") << true
        << QStringLiteral("100") << false;
    QTest::addRow("changed, and the configuration")
        << ShowState::Reordered << Choice::Discard << all << QStringLiteral("show.vks") << true
        << QStringLiteral("one") << true;
    QTest::addRow("edited song: its save fails") << ShowState::EditedSongUnwritable << Choice::Save << failed
                                                 << QStringLiteral("1. one") << false << QString() << false;
}

void CommandsTest::exitNamesWhatWouldBeLost()
{
    QFETCH(ShowState, state);
    QFETCH(UserDialogs::Choice, choice);
    QFETCH(QStringList, asked);
    QFETCH(QString, named);
    QFETCH(bool, ends);
    QFETCH(QString, saved);
    QFETCH(bool, configChanged);
    WindowHarness h;
    PrepareShow(h, state);
    MainWindow& w = *h.window;
    w.SetConfigChanged(configChanged);
    w.show();
    QSignalSpy closed(&w, &MainWindow::devicesClosed);
    h.dialogs.boxes.clear();
    // The answers are queued before reject(), which asks its questions while it runs.
    h.dialogs.answers = { true }; // Exit: Yes
    h.dialogs.choices = { choice };
    h.dialogs.saveNames = { h.Path(QStringLiteral("new")) }; // ".vks" is added
    w.reject();
    QCOMPARE(h.dialogs.Captions(), asked);
    // Box 0 is the Exit question and box 1 the set list's. The caption comparison above has
    // already stopped the test if the second is missing.
    if (!named.isEmpty())
        QVERIFY2(h.dialogs.boxes[1].text.contains(named), qPrintable(h.dialogs.boxes[1].text));
    QCOMPARE(closed.size(), ends ? 1 : 0);
    QCOMPARE(w.isVisible(), !ends);

    if (saved == QStringLiteral("new")) {
        const std::vector<SetListLine> lines = LoadSetList(FileIn(h, QStringLiteral("new.vks")));
        QCOMPARE(lines.size(), std::size_t{ 1 });
        // The new list was made from the second song alone, hence one line ending in two.vka.
        QVERIFY(QString::fromStdString(lines[0].file).endsWith(QStringLiteral("two.vka")));
    } else if (saved == QStringLiteral("one") || saved == QStringLiteral("two")) {
        const std::vector<SetListLine> lines = LoadSetList(FileIn(h, QStringLiteral("show.vks")));
        QVERIFY(QString::fromStdString(lines[0].file).endsWith(saved + QStringLiteral(".vka")));
    } else if (!saved.isEmpty()) {
        MasterKeyboard one;
        LoadAllInOne(FileIn(h, QStringLiteral("one.vka")), one);
        // Saving the edit leaves 55 in the file, discarding it leaves 100.
        QCOMPARE(one.sections[0].volume, saved.toInt());
    }
    if (!ends) { // Cancel: the next exit asks again
        h.dialogs.answers = { true };
        h.dialogs.choices = { UserDialogs::Choice::Discard };
        w.reject();
        // The spy counts both attempts: none from the first, one from this exit, where the changes
        // are discarded.
        QCOMPARE(closed.size(), 1);
    }
}

QTEST_MAIN(CommandsTest)
#include "CommandsTest.moc"

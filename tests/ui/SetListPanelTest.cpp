// The set list in the window: opened from the command line and from velkor.conf, the
// large current/next display, stepping by keys (the PC keyboard's too) and clicks, failed
// entries, edits kept per entry and saved into the entry's file.
#include "UiTestSupport.h"

#include <SetListPanel.h>

#include <AllInOneFile.h>
#include <FileAccess.h>
#include <SetListFile.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

// Three songs, "one" to "three"; song i plays section 1 with volume 100 + i and program
// 20 + i. Song "two"
// is not a state at all when broken is set.
std::string WriteShow(WindowHarness& h, bool broken = false)
{
    const char* names[] = { "one", "two", "three" };
    std::string list = "VELKOR SETLIST V1.0\r\n";
    for (int i = 0; i < 3; ++i) {
        const QString file = h.Path(QStringLiteral("%1.vka").arg(QString::fromUtf8(names[i])));
        MasterKeyboard song;
        song.sections[0].volume = 100 + i;
        song.sections[0].instrument.layers[0].program = 20 + i;
        SaveAllInOne(PathFromText(file.toStdString()), song);
        list += names[i] + std::string(".vka\r\n");
    }
    if (broken)
        h.WriteFile(QStringLiteral("two.vka"), "broken\r\n");
    h.WriteFile(QStringLiteral("show.vks"), list.c_str());
    return h.Path(QStringLiteral("show.vks")).toStdString();
}

std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

int Volume(WindowHarness& h)
{
    Engine::Guard locked = h.engine.Lock();
    return locked.keyboard.sections[0].volume;
}

void Activate(WindowHarness& h)
{
    h.window->show();
    h.window->activateWindow();
    if (!QTest::qWaitForWindowActive(h.window.get()))
        qWarning("window not active");
}

} // namespace

class SetListPanelTest : public QObject {
    Q_OBJECT
private slots:
    void commandLineOpensTheSetListAndPlaysItsFirstSong();
    void pageKeysStepInTheWindowAndWhileThePcKeyboardPlays();
    void aClickSwitches();
    void failedEntriesAreNamedInOneBoxAndKeepTheState();
    void editsStayWithTheirSongAndSaveWritesItsFile();
    void theLastSetListIsOpenedAgainFromVelkorConf();
    void aFootswitchOnTheInputThreadRedrawsTheWindow();
};

void SetListPanelTest::commandLineOpensTheSetListAndPlaysItsFirstSong()
{
    WindowHarness h;
    const std::string list = WriteShow(h);
    MainWindow& w = h.Start({ list });
    SetListPanel& panel = w.SetList();
    QCOMPARE(panel.PositionText(), QStringLiteral("1/3"));
    QCOMPARE(panel.CurrentText(), QStringLiteral("one"));
    QCOMPARE(panel.NextText(), QStringLiteral("two"));
    QCOMPARE(Volume(h), 100);
    // Drawn that large, not only asked for: the window's dialog font may be a bitmap font.
    QVERIFY2(panel.CurrentLabel().fontInfo().pixelSize() >= 24,
        qPrintable(panel.CurrentLabel().fontInfo().family()));
    QVERIFY(panel.NextLabel().fontInfo().pixelSize() >= 24);
    QVERIFY(panel.PositionLabel().fontInfo().pixelSize() >= 24);
    QVERIFY(h.dialogs.boxes.empty());
    // Beside the specified layout, not over it.
    QCOMPARE(
        panel.geometry().left(), DialogControls::WindowSize(MainWindowTemplate(), w.BaseUnits()).width());
}

void SetListPanelTest::pageKeysStepInTheWindowAndWhileThePcKeyboardPlays()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    Activate(h);
    QTest::keyClick(&w, Qt::Key_PageDown);
    QCOMPARE(w.SetList().PositionText(), QStringLiteral("2/3"));
    QCOMPARE(Volume(h), 101);

    auto* play = h.Get<QPushButton>(ctl::kPlayPcKeyboard);
    QTest::mouseClick(play, Qt::LeftButton);
    QVERIFY(play->hasFocus());
    h.ClearBytes();
    QTest::keyClick(play, Qt::Key_PageDown);
    QCOMPARE(w.SetList().PositionText(), QStringLiteral("3/3"));
    QTest::keyClick(play, Qt::Key_PageDown); // the end: stays
    QCOMPARE(w.SetList().PositionText(), QStringLiteral("3/3"));
    QTest::keyClick(play, Qt::Key_PageUp);
    QCOMPARE(w.SetList().PositionText(), QStringLiteral("2/3"));
    // Only the switches' section settings left, no note.
    for (const std::vector<int>& m : h.Bytes())
        QVERIFY((m[0] & 0xF0) != 0x90 && (m[0] & 0xF0) != 0x80);
    QCOMPARE(h.Bytes().size(), 2 * test::ApplyAllBytes(h.engine).size());
    QVERIFY(play->hasFocus());
}

void SetListPanelTest::aClickSwitches()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    h.ClearBytes();
    QListWidget& list = w.SetList().List();
    const QRect third = list.visualItemRect(list.item(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("three"));
    QCOMPARE(Volume(h), 102);
    QCOMPARE(h.Bytes(), test::ApplyAllBytes(h.engine)); // every section sent, as a load does
}

void SetListPanelTest::failedEntriesAreNamedInOneBoxAndKeepTheState()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h, true) });
    QCOMPARE(h.dialogs.boxes.size(), std::size_t{ 1 });
    QVERIFY(h.dialogs.boxes[0].text.contains(QStringLiteral("two: Bad version of 'all in one' file.")));
    QVERIFY(w.SetList().List().item(1)->text().endsWith(QStringLiteral("!")));
    w.SetList().Step(1);
    QCOMPARE(h.dialogs.boxes.size(), std::size_t{ 2 });
    QCOMPARE(h.dialogs.boxes[1].caption, QStringLiteral("ERROR"));
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("two"));
    QCOMPARE(Volume(h), 100); // song one's state plays on
    w.SetList().Step(1);
    QCOMPARE(Volume(h), 102);
}

void SetListPanelTest::editsStayWithTheirSongAndSaveWritesItsFile()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    h.engine.Lock().keyboard.sections[0].volume = 55; // an edit in the window
    w.SetList().Step(1);
    QVERIFY(w.SetList().List().item(0)->text().endsWith(QStringLiteral("*")));
    w.SetList().Step(-1);
    QCOMPARE(Volume(h), 55);
    h.Get<QPushButton>(ctl::kAllInOneSave)->click();
    MasterKeyboard saved;
    LoadAllInOne(PathFromText(h.Path(QStringLiteral("one.vka")).toStdString()), saved);
    QCOMPARE(saved.sections[0].volume, 55);
    QVERIFY(!w.SetList().List().item(0)->text().endsWith(QStringLiteral("*")));
}

void SetListPanelTest::theLastSetListIsOpenedAgainFromVelkorConf()
{
    WindowHarness h;
    const std::string list = WriteShow(h);
    // A user's own file: its other settings, comments and line ends stay as they are.
    h.WriteFile(QStringLiteral("velkor.conf"),
        "; mine\n[synth]\nsoundFont=/kept.sf2\n[setlist]\nnextController=80\n");
    const std::filesystem::path conf = PathFromText(h.Path(QStringLiteral("velkor.conf")).toStdString());
    h.Start({ list }).UseUserSettings(conf);
    const std::string written = ReadText(conf);
    QCOMPARE(written,
        "; mine\n[synth]\nsoundFont=/kept.sf2\n[setlist]\nnextController=80\nfile=" + list
            + "\npreviousController=-1\nselectChannel=0\n");
    h.window.reset();

    h.Start().UseUserSettings(conf);
    QCOMPARE(h.window->SetList().CurrentText(), QStringLiteral("one"));
    QCOMPARE(Volume(h), 100);
    QCOMPARE(ReadText(conf), written);
    Engine::Guard locked = h.engine.Lock();
    QCOMPARE(h.window->SetList().Player().Controls().nextController, 80);
}

void SetListPanelTest::aFootswitchOnTheInputThreadRedrawsTheWindow()
{
    WindowHarness h;
    const std::string list = WriteShow(h, true);
    h.WriteFile(QStringLiteral("velkor.conf"), "[setlist]\nnextController=80\n");
    MainWindow& w = h.Start({ list });
    w.UseUserSettings(PathFromText(h.Path(QStringLiteral("velkor.conf")).toStdString()));
    const auto press = [&] {
        std::thread input([&] {
            w.Router().OnMidiInput(MakeMsg(0xB0, 80, 127));
            w.Router().OnMidiInput(MakeMsg(0xB0, 80, 0));
        });
        input.join();
    };
    const std::size_t boxes = h.dialogs.boxes.size(); // the box that named song two at the open
    press(); // onto song two, which failed: its error, song one plays on
    QTRY_COMPARE(h.dialogs.boxes.size(), boxes + 1);
    QCOMPARE(h.dialogs.boxes.back().text, QStringLiteral("two: Bad version of 'all in one' file."));
    QCOMPARE(w.SetList().PositionText(), QStringLiteral("2/3"));
    QCOMPARE(Volume(h), 100);
    press();
    QTRY_COMPARE(w.SetList().PositionText(), QStringLiteral("3/3"));
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("three"));
    QCOMPARE(w.SetList().NextText(), QString());
    QTRY_COMPARE(h.Get<QLineEdit>(1044)->text(), QStringLiteral("22"));
    QCOMPARE(Volume(h), 102);
    QCOMPARE(h.dialogs.boxes.size(), boxes + 1);
}

QTEST_MAIN(SetListPanelTest)
#include "SetListPanelTest.moc"

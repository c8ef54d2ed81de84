// The window's takes: velkor.conf's [takes] turns recording on (the default) or off, what
// the PC keyboard plays and the window sends becomes a file, the strip shows the take under
// way, and "Takes..." sits beside the set list's buttons.
#include "UiTestSupport.h"

#include <AllInOneFile.h>
#include <FileAccess.h>
#include <SetListPanel.h>
#include <StatusStrip.h>
#include <TakesControl.h>

#include <QLabel>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace velkor;
using namespace velkor::test;

// Checks how takes are set up, recorded and written, first on the parsed settings alone and then
// through a running window. The window tests write velkor.conf into the harness's folder, start
// the window, hand it that file and only then ask for the recorder, since the settings decide
// whether there is one. Notes enter through the router as if from the PC keyboard. Recording and
// writing are waited for with timeouts, and the takes folder is read only once the recorder counts
// one take written.
class TakesTest : public QObject {
    Q_OBJECT
private slots:
    void settingsGiveTheOptions();
    void recordingOffKeepsNothing();
    void whatIsPlayedBecomesATake();
    void aSwitchIsMarkedAndTheStatesFilesNamed();
};

void TakesTest::settingsGiveTheOptions()
{
    // Starts as the opposite of the expected value, so the check shows that the call itself sets
    // it.
    bool enabled = false;
    TakeRecorder::Options options = TakesControl::OptionsFromSettings("", enabled);
    QVERIFY(enabled);
    QCOMPARE(options.silence.count(), 10'000);
    QCOMPARE(options.keepBytes, 1024ull * 1024 * 1024);
    QCOMPARE(options.folder, DefaultTakesFolder());
    QVERIFY(options.folder.string().find(qgetenv("XDG_DATA_HOME").toStdString()) == 0);

    // Silence is given in seconds and kept in milliseconds, so 2.5 becomes 2500; 10 megabytes
    // become 10 * 1024 * 1024 = 10485760 bytes.
    options = TakesControl::OptionsFromSettings(
        "[takes]\nenabled=0\nsilence=2.5\nfolder=/mnt/stick/takes\nkeepMegabytes=10\n", enabled);
    QVERIFY(!enabled);
    QCOMPARE(options.silence.count(), 2'500);
    QCOMPARE(options.keepBytes, 10ull * 1024 * 1024);
    QCOMPARE(options.folder, std::filesystem::path("/mnt/stick/takes"));

    // Without an enabled line recording is on again, although the flag still holds false from the
    // call before.
    options = TakesControl::OptionsFromSettings("[takes]\nsilence=soon\nkeepMegabytes=-3\n", enabled);
    QVERIFY(enabled);
    QCOMPARE(options.silence.count(), 10'000); // what is no number keeps the default
    QCOMPARE(options.keepBytes, 1024ull * 1024 * 1024);
}

void TakesTest::recordingOffKeepsNothing()
{
    WindowHarness h;
    const QString folder = h.Path(QStringLiteral("takes"));
    h.WriteFile(
        QStringLiteral("velkor.conf"), ("[takes]\nenabled=0\nfolder=" + folder.toStdString() + "\n").c_str());
    MainWindow& w = h.Start();
    w.UseUserSettings(h.Path(QStringLiteral("velkor.conf")).toStdString());
    QVERIFY(w.Takes().Recorder() == nullptr);
    w.Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 100));
    w.Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 0));
    // The window is destroyed before the folder is looked for, so a take written only at closing
    // would be noticed too. The reference w must not be used after this.
    h.window.reset();
    QVERIFY(!std::filesystem::exists(folder.toStdString()));
}

void TakesTest::whatIsPlayedBecomesATake()
{
    WindowHarness h;
    const QString folder = h.Path(QStringLiteral("takes"));
    // A silence of 0.3 seconds instead of the default ten lets the take end soon after the
    // release.
    h.WriteFile(QStringLiteral("velkor.conf"),
        ("[takes]\nsilence=0.3\nfolder=" + folder.toStdString() + "\n").c_str());
    MainWindow& w = h.Start();
    w.UseUserSettings(h.Path(QStringLiteral("velkor.conf")).toStdString());
    TakeRecorder* recorder = w.Takes().Recorder();
    QVERIFY(recorder != nullptr);

    auto* button = w.findChild<QPushButton*>(QStringLiteral("takesButton"));
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), QStringLiteral("Takes..."));
    QVERIFY(w.SetList().isAncestorOf(button));

    w.Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 100));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->Recording(), 10000);
    auto* field = w.findChild<QLabel*>(QStringLiteral("takesStatus"));
    QVERIFY(field != nullptr);
    w.Status().Refresh();
    // Only the first five characters are compared, as the test does not fix what follows them.
    QTRY_COMPARE_WITH_TIMEOUT(field->text().left(5), QStringLiteral("Take "), 10000);
    w.Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 0));
    QTRY_COMPARE_WITH_TIMEOUT(recorder->TakesWritten(), std::uint64_t(1), 10000);
    w.Status().Refresh();
    QTRY_VERIFY_WITH_TIMEOUT(field->text().isEmpty(), 10000);

    const auto takes = TakeRecorder::Takes(folder.toStdString());
    QCOMPARE(takes.size(), std::size_t(1));
    std::ifstream file(takes[0], std::ios::binary);
    char head[14] = {};
    file.read(head, sizeof head);
    QCOMPARE(QByteArray(head, 4), QByteArray("MThd"));
    // In a MIDI file's 14-byte header the track count is a big-endian number in bytes 10 and 11,
    // so byte 11 holds the 3.
    QCOMPARE(int(head[11]), 3); // three tracks
    // The notes went in (channel 1) and out (every layer of the sections): more than the
    // two played.
    const TakeJournal::Content none = TakeJournal::Read(takes[0]);
    QVERIFY(none.records.empty()); // a .mid is no journal
    // 14 bytes of file header, 8 for the head of each of three tracks and 4 for each of two notes
    // (a one-byte delta time and three message bytes) make 46; the file must be larger.
    QVERIFY(std::filesystem::file_size(takes[0]) > 14 + 3 * 8 + 2 * 4);
}

void TakesTest::aSwitchIsMarkedAndTheStatesFilesNamed()
{
    WindowHarness h;
    const QString folder = h.Path(QStringLiteral("takes"));
    h.WriteFile(QStringLiteral("velkor.conf"),
        ("[takes]\nsilence=0.3\nfolder=" + folder.toStdString() + "\n").c_str());
    // Both songs of the set list get a file holding a default state, so that there is something to
    // load at the start and at the switch.
    for (const char* song : { "first.vka", "second.vka" }) {
        MasterKeyboard state;
        SaveAllInOne(PathFromText(h.Path(QString::fromUtf8(song)).toStdString()), state);
    }
    // A tab sets off a song's own title: the second entry is looked for in the take as Ballad,
    // while the first has only its file name.
    h.WriteFile(QStringLiteral("show.vks"), "VELKOR SETLIST V1.0\r\nfirst.vka\r\nsecond.vka\tBallad\r\n");
    MainWindow& w = h.Start({ h.Path(QStringLiteral("show.vks")).toStdString() });
    w.UseUserSettings(h.Path(QStringLiteral("velkor.conf")).toStdString());
    TakeRecorder* recorder = w.Takes().Recorder();
    QVERIFY(recorder != nullptr);

    w.Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 100));
    QTRY_VERIFY_WITH_TIMEOUT(recorder->Recording(), 10000);
    // The step comes between the note and its release, with the take already recording, so the
    // marker belongs in this take and not in a new one.
    w.SetList().Step(1); // PageDown with nothing else going on
    w.Router().OnPcKeyboardInput(MakeMsg(0x90, 60, 0));
    QTRY_COMPARE_WITH_TIMEOUT(recorder->TakesWritten(), std::uint64_t(1), 10000);

    const auto takes = TakeRecorder::Takes(folder.toStdString());
    QCOMPARE(takes.size(), std::size_t(1));
    std::ifstream file(takes[0], std::ios::binary);
    const std::string bytes{ std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
    // FF 06 opens a marker event in a MIDI file. The two searches are separate, so they show that
    // a marker and the title are both present, not that they are adjacent.
    QVERIFY2(bytes.find("\xFF\x06") != std::string::npos && bytes.find("Ballad") != std::string::npos,
        "the switch to the second song left no marker");
    QVERIFY2(bytes.find("first.vka") != std::string::npos, "the state's file is not named");
}

// QTEST_MAIN creates the application object that the windows need, which the guiless variant would
// not provide for widgets.
QTEST_MAIN(TakesTest)
#include "TakesTest.moc"

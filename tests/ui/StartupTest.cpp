// Start-up and shutdown: the command line and the files it names, the deferred start
// with its boxes, and the Exit flow with the order of the shutdown.
#include "UiTestSupport.h"

#include <FileCommands.h>
#include <SetListPanel.h>

#include <FileKind.h>
#include <Utf8Path.h>

#include <AllInOneFile.h>
#include <InstrumentFile.h>
#include <KeyboardFile.h>

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <fstream>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ScriptedDialogs;
using velkor::test::WindowHarness;

namespace {

// Writes a default instrument with nothing but its name set, so a test can tell from a section's
// name which file was loaded into it. The stream is binary to keep line ends as the writer made
// them.
void WriteInstrumentFile(const WindowHarness& h, const QString& name, const char* instrumentName)
{
    Instrument instrument;
    SetText(instrument.name, instrumentName);
    std::ofstream out(h.Path(name).toStdString(), std::ios::binary);
    WriteInstrument(out, instrument);
}

// one.vki "One", "two words.vki" "Two", three.vki "Three", four.vki "Four", ONE.VKI (a
// copy of one.vki), state.vka with "A1", "A2", "A3" and section 2 switched on, kb.vkk with
// section 3 switched on and velocity offset 99, other.vka with "B1", "B2", "B3"; piano and
// state.dat copies of state.vka, data a text of no kind, 'live" b.vki' "Quoted" beside
// b.vki "Wrong", and "Deep" at the end of a path of more than 256 characters.
void WriteStartFiles(const WindowHarness& h)
{
    WriteInstrumentFile(h, QStringLiteral("one.vki"), "One");
    WriteInstrumentFile(h, QStringLiteral("two words.vki"), "Two");
    WriteInstrumentFile(h, QStringLiteral("three.vki"), "Three");
    WriteInstrumentFile(h, QStringLiteral("four.vki"), "Four");
    // Where the file system ignores case this overwrites one.vki instead of adding a file. Both
    // carry the name One, so the tests read the same either way.
    WriteInstrumentFile(h, QStringLiteral("ONE.VKI"), "One");
    MasterKeyboard state;
    SetText(state.sections[0].instrument.name, "A1");
    SetText(state.sections[1].instrument.name, "A2");
    SetText(state.sections[2].instrument.name, "A3");
    // Sections are counted from 0 here, so index 1 is the section 2 of the comment above.
    state.sections[1].active = 1;
    {
        // The block closes the stream and so flushes the file; state.vka has to be complete before
        // it is copied further down.
        std::ofstream out(h.Path(QStringLiteral("state.vka")).toStdString(), std::ios::binary);
        WriteAllInOne(out, state);
    }
    MasterKeyboard keyboard;
    keyboard.sections[2].active = 1;
    // Keyboard files put no instrument names into the sections, so this odd value is what shows
    // that kb.vkk was really read.
    keyboard.velocityOffset = 99;
    {
        std::ofstream out(h.Path(QStringLiteral("kb.vkk")).toStdString(), std::ios::binary);
        WriteKeyboard(out, keyboard);
    }
    MasterKeyboard other;
    for (int i = 0; i < kSectionCount; ++i)
        SetText(other.sections[std::size_t(i)].instrument.name, "B" + std::to_string(i + 1));
    std::ofstream out(h.Path(QStringLiteral("other.vka")).toStdString(), std::ios::binary);
    WriteAllInOne(out, other);
    out.close();
    // Kinds told by the first line alone, and names the old reading got wrong.
    QFile::copy(h.Path(QStringLiteral("state.vka")), h.Path(QStringLiteral("piano")));
    QFile::copy(h.Path(QStringLiteral("state.vka")), h.Path(QStringLiteral("state.dat")));
    h.WriteFile(QStringLiteral("data"), "nothing of ours\n");
    WriteInstrumentFile(h, QStringLiteral("live\" b.vki"), "Quoted");
    // The decoy for the quoted name: if that name were cut at its quote and space, this file would
    // load and Wrong would turn up among the section names, where a missing file would only give
    // an error.
    WriteInstrumentFile(h, QStringLiteral("b.vki"), "Wrong");
    // The relative path comes to 120 + 1 + 150 + 4 = 275 characters, past 256 even before the
    // test's folder is added. Split over a folder and a file, each part stays within the 255 that
    // common file systems allow for one name.
    QDir(h.dir.path()).mkdir(QString(120, QLatin1Char('d')));
    WriteInstrumentFile(h,
        QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(150, QLatin1Char('n'))
            + QStringLiteral(".vki"),
        "Deep");
}

// Returns the instrument names in section order. They are copied into QStrings while the guard is
// held, so the caller can compare them after the lock is gone.
QStringList Names(Engine& engine)
{
    Engine::Guard locked = engine.Lock();
    QStringList names;
    for (const Section& section : locked.Keyboard().sections)
        names.append(QString::fromStdString(std::string(GetText(section.instrument.name))));
    return names;
}

} // namespace

// Qt Test calls the private slots in the order declared, and runs a test once for each row of the
// slot with the same name and _data. Tests that need the main window build their own
// WindowHarness, so no files, engine or scripted answers carry over from one row to the next.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void filesOnTheCommandLine_data();
    void filesOnTheCommandLine();
    void namedFilesWinOverTheRememberedSetList_data();
    void namedFilesWinOverTheRememberedSetList();
    void filesHandedOverWhileRunning();
    void startFilesThatLoadBecomeTheirKindsFolder();
    void startsWithoutArguments();
    void deferredStart_data();
    void deferredStart();
    void deferredStartTakesTheOptions();
    void exitFlow_data();
    void exitFlow();
    void everyWayOfClosingAsks();
    void questionBoxKeys_data();
    void questionBoxKeys();
    void shutdownClosesDevicesBeforeTheTickThreadStops();
    void terminateEndsTheWindowUnderAnOpenBox();
};

void StartupTest::filesOnTheCommandLine_data()
{
    // Each argument is one file name, relative to the test's folder.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("errors");
    const QStringList none;
    const QStringList undefined{ "Undefined", "Undefined", "Undefined" };
    // The problem texts come from the program's own function, so a change of wording there doesn't
    // have to be repeated in this table.
    const QString notVelkor = QString::fromUtf8(FileKindProblemText(FileKind::Unknown).data());
    const QString notFound = QString::fromUtf8(FileKindProblemText(FileKind::Missing).data());
    QTest::newRow("two, the second with a space")
        << QStringList{ "one.vki", "two words.vki" } << QStringList{ "One", "Two", "Undefined" } << none;
    // Instruments fill the sections from the first on, and once the last is reached each further
    // one lands there again: One, Two, Three, and then Four over Three.
    QTest::newRow("four: the fourth replaces the third")
        << QStringList{ "one.vki", "two words.vki", "three.vki", "four.vki" }
        << QStringList{ "One", "Two", "Four" } << none;
    // A failed load doesn't move on to the next section, so the second file lands in section 1
    // rather than section 2.
    QTest::newRow("a failed load keeps its section")
        << QStringList{ "missing.vki", "two words.vki" } << QStringList{ "Two", "Undefined", "Undefined" }
        << QStringList{ "Can't open instrument file.\n\nmissing.vki" };
    QTest::newRow("capital extension")
        << QStringList{ "ONE.VKI" } << QStringList{ "One", "Undefined", "Undefined" } << none;
    QTest::newRow("all in one replaces the instruments")
        << QStringList{ "one.vki", "state.vka" } << QStringList{ "A1", "A2", "A3" } << none;
    // An all-in-one file uses up no section. The instrument after it still goes to section 1 and
    // leaves A2 and A3 as they were loaded.
    QTest::newRow("instrument after all in one")
        << QStringList{ "state.vka", "one.vki" } << QStringList{ "One", "A2", "A3" } << none;
    // The extension alone picks the message here, since there is no file to read a header from.
    // Compare song.midi below, whose extension names no kind and which gets the general text.
    QTest::newRow("missing keyboard")
        << QStringList{ "gone.vkk" } << undefined << QStringList{ "Can't open keyboard file.\n\ngone.vkk" };
    // Both are copies of state.vka, so the second load repeats the first. The point is that
    // neither name gives an error.
    QTest::newRow("told by its header")
        << QStringList{ "piano", "state.dat" } << QStringList{ "A1", "A2", "A3" } << none;
    // The refused file takes no section either, so Two ends up in section 1.
    QTest::newRow("a name that ends in a, no header")
        << QStringList{ "data", "two words.vki" } << QStringList{ "Two", "Undefined", "Undefined" }
        << QStringList{ notVelkor + "\n\ndata" };
    QTest::newRow("missing, of no kind")
        << QStringList{ "song.midi" } << undefined << QStringList{ notFound + "\n\nsong.midi" };
    // Never joined into one text and split again: a quote is a character of the name.
    QTest::newRow("a quote in the name")
        << QStringList{ "live\" b.vki" } << QStringList{ "Quoted", "Undefined", "Undefined" } << none;
    // Has to spell the same path as WriteStartFiles, or the row would test a missing file.
    const QString deep = QString(120, QLatin1Char('d')) + QLatin1Char('/') + QString(150, QLatin1Char('n'))
        + QStringLiteral(".vki");
    QTest::newRow("a path of more than 256 characters")
        << QStringList{ deep, "two words.vki" } << QStringList{ "Deep", "Two", "Undefined" } << none;
}

void StartupTest::filesOnTheCommandLine()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(QStringList, errors);
    WindowHarness h;
    WriteStartFiles(h);
    std::vector<std::string> arguments;
    for (const QString& file : files)
        arguments.push_back(h.Path(file).toStdString());
    // Open loads the named files but leaves the deferred start to the test, which makes it
    // possible to look at the state between the two.
    MainWindow& w = h.Open(arguments);
    QCOMPARE(Names(h.engine), names);
    QStringList shown;
    // Checks each box as it goes and collects its text without the temporary folder, whose name
    // differs from run to run. What is left, such as missing.vki below its message, can be written
    // in the table.
    for (const ScriptedDialogs::Box& box : h.dialogs.boxes) {
        QCOMPARE(box.caption, QStringLiteral("ERROR"));
        QCOMPARE(box.icon, UserDialogs::Icon::Error);
        // The file is named below the text: the folder here is the test's own.
        shown.append(
            QString(box.text).replace(QDir::toNativeSeparators(h.dir.path() + QLatin1Char('/')), QString()));
    }
    QCOMPARE(shown, errors);
    // The editor shows section 1's instrument; nothing was sent before the deferred start.
    QCOMPARE(h.Get<QLineEdit>(ctl::kName)->text(), names.front());
    QVERIFY(h.Bytes().empty());
    h.RunDeferredStart();
    // The expected bytes are worked out from the engine's present state, so one comparison serves
    // each row whatever its files loaded.
    QCOMPARE(h.Bytes(), test::ApplyAllBytes(h.engine));
    QCOMPARE(w.ConfigPath(), h.Path(QStringLiteral("velkor.ini")).toStdString());
}

void StartupTest::namedFilesWinOverTheRememberedSetList_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("setList"); // the set list open afterwards, or empty
    QTest::addColumn<QString>("remembered"); // what velkor.conf names afterwards
    // The only row in which the remembered list opens. Its single entry, state.vka, supplies the
    // names.
    QTest::newRow("no file: the last set list again")
        << QStringList() << QStringList{ "A1", "A2", "A3" } << "remembered.vks"
        << "remembered.vks";
    QTest::newRow("an instrument") << QStringList{ "one.vki" }
                                   << QStringList{ "One", "Undefined", "Undefined" } << ""
                                   << "remembered.vks";
    // The names stay Undefined because a keyboard file brings none. Had the remembered list been
    // opened as well, they would be A1 to A3.
    QTest::newRow("a keyboard") << QStringList{ "kb.vkk" }
                                << QStringList{ "Undefined", "Undefined", "Undefined" } << ""
                                << "remembered.vks";
    QTest::newRow("an all-in-one state")
        << QStringList{ "other.vka" } << QStringList{ "B1", "B2", "B3" } << ""
        << "remembered.vks";
    // The piano file holds the same names as the remembered list's state, so the names can't tell
    // the two apart here; the empty setList column does.
    QTest::newRow("told by its header") << QStringList{ "piano" } << QStringList{ "A1", "A2", "A3" } << ""
                                        << "remembered.vks";
    // Opening a set list by name also makes it the remembered one, so velkor.conf changes in this
    // row alone.
    QTest::newRow("a set list") << QStringList{ "named.vks" } << QStringList{ "B1", "B2", "B3" }
                                << "named.vks"
                                << "named.vks";
    // Naming a file is enough to keep the remembered list closed, even when that file can't be
    // loaded. The sections stay Undefined.
    QTest::newRow("a file that fails")
        << QStringList{ "gone.vka" } << QStringList{ "Undefined", "Undefined", "Undefined" } << ""
        << "remembered.vks";
}

void StartupTest::namedFilesWinOverTheRememberedSetList()
{
    // The program's own order: the window with the command line's files, then velkor.conf.
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(QString, setList);
    QFETCH(QString, remembered);
    WindowHarness h;
    WriteStartFiles(h);
    // The entries are bare file names, and the states they name lie in the same folder as the
    // lists.
    h.WriteFile(QStringLiteral("remembered.vks"), "VELKOR SETLIST V1.0\r\nstate.vka\r\n");
    h.WriteFile(QStringLiteral("named.vks"), "VELKOR SETLIST V1.0\r\nother.vka\r\n");
    const QString conf = h.Path(QStringLiteral("velkor.conf"));
    h.WriteFile(QStringLiteral("velkor.conf"),
        ("[setlist]\nfile=" + h.Path(QStringLiteral("remembered.vks")) + "\n").toUtf8().constData());
    std::vector<std::string> arguments;
    for (const QString& file : files)
        arguments.push_back(h.Path(file).toStdString());
    MainWindow& w = h.Open(arguments);
    // The settings come after the command line's files and before the deferred start. In another
    // order the test would no longer show which of the two wins.
    w.UseUserSettings(PathFromUtf8(conf.toStdString()));
    h.RunDeferredStart();
    QCOMPARE(Names(h.engine), names);
    QCOMPARE(w.SetList().FilePath(), setList.isEmpty() ? QString() : h.Path(setList));
    // Reads velkor.conf back from the disk, so what counts is what the next start would find, not
    // what the window holds in memory.
    QFile file(conf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The search includes the key and the line end, so a longer path that merely begins the same
    // way doesn't match.
    QVERIFY2(file.readAll().contains(("file=" + h.Path(remembered) + "\n").toUtf8()), qPrintable(remembered));
}

void StartupTest::filesHandedOverWhileRunning()
{
    // A second start's files open in the running window as the command line's do, and the
    // sections go out again with what they loaded.
    WindowHarness h;
    WriteStartFiles(h);
    MainWindow& w = h.Start();
    // Drops what the start itself sent, so the comparison below sees only the bytes that OpenFiles
    // caused.
    h.ClearBytes();
    w.OpenFiles({ h.Path(QStringLiteral("one.vki")).toStdString(),
        h.Path(QStringLiteral("kb.vkk")).toStdString(), h.Path(QStringLiteral("song.midi")).toStdString() });
    // The keyboard file and the missing one leave the names alone, so only section 1 differs from
    // a fresh start.
    QCOMPARE(Names(h.engine), (QStringList{ "One", "Undefined", "Undefined" }));
    QCOMPARE(h.Get<QLineEdit>(ctl::kName)->text(), QStringLiteral("One"));
    QCOMPARE(h.dialogs.Captions(), QStringList{ "ERROR" }); // song.midi is missing
    QCOMPARE(h.Bytes(), test::ApplyAllBytes(h.engine));
    {
        // The guard lives in a block of its own and gives the lock back at once. The 99 is the
        // offset from kb.vkk, proof that the second file was loaded too.
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().velocityOffset, 99);
    }
}

void StartupTest::startFilesThatLoadBecomeTheirKindsFolder()
{
    // As after a Load, the file dialogs then open where the start's files are; a file that
    // failed says nothing of where the user keeps that kind.
    WindowHarness h;
    WriteStartFiles(h);
    // The folder exists and only the file in it is missing. An empty keyboard folder afterwards
    // therefore comes from the failed load, not from a folder that couldn't be used.
    QVERIFY(QDir(h.dir.path()).mkdir(QStringLiteral("gone")));
    MainWindow& w = h.Open({ h.Path(QStringLiteral("one.vki")).toStdString(),
        h.Path(QStringLiteral("gone/missing.vkk")).toStdString(),
        h.Path(QStringLiteral("state.vka")).toStdString() });
    const FileFolders& folders = w.Files().Folders();
    QCOMPARE(folders.Folder(FileFolders::Kind::Instrument), h.dir.path());
    QCOMPARE(folders.Folder(FileFolders::Kind::Keyboard), QString());
    QCOMPARE(folders.Folder(FileFolders::Kind::AllInOne), h.dir.path());
    // The one box is the missing keyboard's; the other two files loaded without a word.
    QCOMPARE(h.dialogs.boxes.size(), std::size_t(1));
}

void StartupTest::startsWithoutArguments()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    QCOMPARE(w.ConfigPath(), h.Path(QStringLiteral("velkor.ini")).toStdString());
    // No file was named and the harness's own configuration is good, so a start has nothing to
    // report.
    QVERIFY(h.dialogs.boxes.empty());
    QVERIFY(w.Devices().OutputOpen());
    QVERIFY(h.Get<QPushButton>(1016)->isChecked());
    // Every section's program, wheel and mix values, switched on or off: section 1 on
    // channel 0, 2 on channel 5, 3 on channel 10.
    ByteList expected;
    // Five messages for each of three channels make 15. Channel 5, for example, gives C5 00, E5 00
    // 40, B5 07 40, B5 5B 00 and B5 5D 00. A wheel value of 0, 64 is 64 * 128 = 8192, the centre
    // of the 14-bit range.
    for (int channel : { 0, 5, 10 }) {
        const ByteList section = { { 0xC0 | channel, 0 }, { 0xE0 | channel, 0, 64 },
            { 0xB0 | channel, 7, 64 }, { 0xB0 | channel, 91, 0 }, { 0xB0 | channel, 93, 0 } };
        expected.insert(expected.end(), section.begin(), section.end());
    }
    QCOMPARE(h.Bytes(), expected);
}

void StartupTest::deferredStart_data()
{
    // "-" for no file, "dir" for a folder named velkor.ini, "link" for a link that leads nowhere
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("outputFails");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("icon");
    QTest::addColumn<bool>("outputOpen");
    // The icons travel as int because a test data column needs a type that Qt's meta-object system
    // knows.
    const int error = int(UserDialogs::Icon::Error), information = int(UserDialogs::Icon::Information);
    // A missing file is a first start; one that is there but cannot be read keeps its error.
    QTest::newRow("no configuration file")
        << "-" << false << "Welcome"
        << "Select MIDI IN and MIDI OUT device, please." << information << false;
    QTest::newRow("configuration is a folder") << "dir" << false << "Configuration"
                                               << "Can't read config file." << error << false;
    QTest::newRow("configuration is a broken link") << "link" << false << "Configuration"
                                                    << "Can't read config file." << error << false;
    QTest::newRow("first start") << "VELKOR V1.23\n*FIRST_START*\n"
                                 << false << "Welcome"
                                 << "Select MIDI IN and MIDI OUT device, please." << information << false;
    // Only the version in the first line differs from the configurations that load, and that is
    // enough to refuse the file.
    QTest::newRow("wrong header") << "VELKOR V1.22\n"
                                  << false << "Configuration"
                                  << "Incompatible config file." << error << false;
    // The line after the header names the input and the next one the output. Here the output holds
    // the marker for none chosen.
    QTest::newRow("output undefined") << "VELKOR V1.23\nOnly PC keyboard\n*UNDEFINED*\n0\n0\n0\n0\n1\n"
                                      << false << "Configuration"
                                      << "MIDI OUT device is undefined." << error << false;
    // An output name that matches no device is reported with the same text as one that was never
    // chosen.
    QTest::newRow("output gone") << "VELKOR V1.23\nOnly PC keyboard\nOther Out\n0\n0\n0\n0\n1\n"
                                 << false << "Configuration"
                                 << "MIDI OUT device is undefined." << error << false;
    // The configuration is good and the device is known, but opening it is made to fail. That
    // gives an error of its own, and no file is named in it.
    QTest::newRow("output fails to open") << test::kConfigWithOutput << true << "Configuration"
                                          << "Can't open selected MIDI OUT device." << error << false;
    // An empty caption stands for no box at all. The icon in this row only fills its column, as
    // the test returns before comparing it.
    QTest::newRow("input and output") << "VELKOR V1.23\nTest In\nTest Out\n0\n0\n0\n0\n1\n"
                                      << false << ""
                                      << "" << error << true;
}

void StartupTest::deferredStart()
{
    QFETCH(QString, config);
    QFETCH(bool, outputFails);
    QFETCH(QString, caption);
    QFETCH(QString, text);
    QFETCH(int, icon);
    QFETCH(bool, outputOpen);
    const QByteArray bytes = config.toUtf8();
    // These three words are instructions to the test, while each other value is written out as the
    // content of velkor.ini.
    const bool special
        = config == QLatin1String("-") || config == QLatin1String("dir") || config == QLatin1String("link");
    // A null pointer leaves velkor.ini unwritten, which keeps the name free for the folder or the
    // link made below.
    WindowHarness h(special ? nullptr : bytes.constData());
    if (config == QLatin1String("dir"))
        QVERIFY(QDir(h.dir.path()).mkdir(QStringLiteral("velkor.ini")));
    // The link's target is never created. The link itself is there, so the program must tell this
    // case from a first start.
    if (config == QLatin1String("link"))
        QVERIFY(QFile::link(h.Path(QStringLiteral("nowhere.ini")), h.Path(QStringLiteral("velkor.ini"))));
    // Has to be set before Start, which is where the output gets opened.
    h.midi.SetOutputFails(outputFails);
    MainWindow& w = h.Start();
    QCOMPARE(w.Devices().OutputOpen(), outputOpen);
    // The row with both devices ends here: no message, no configuration dialog, and the input open
    // as well as the output.
    if (caption.isEmpty()) {
        QVERIFY(h.dialogs.boxes.empty());
        QVERIFY(h.dialogs.ran.isEmpty());
        QVERIFY(w.Devices().InputOpen());
        return;
    }
    QCOMPARE(h.dialogs.boxes.size(), std::size_t(1));
    QCOMPARE(h.dialogs.boxes[0].caption, caption);
    // A text about velkor.ini names it; the Welcome and a device's failure name no file.
    const bool aboutTheFile = icon == int(UserDialogs::Icon::Error) && !outputFails;
    // The path is expected after a blank line and in the platform's own notation. For instance,
    // the wrong header row reads "Incompatible config file.", an empty line, then the full path of
    // velkor.ini.
    QCOMPARE(h.dialogs.boxes[0].text,
        aboutTheFile ? text + "\n\n" + QDir::toNativeSeparators(QString::fromStdString(w.ConfigPath()))
                     : text);
    QCOMPARE(int(h.dialogs.boxes[0].icon), icon);
    // Then the configuration dialog, once the deferred start has finished.
    QTRY_COMPARE(h.dialogs.ran, QStringList{ QStringLiteral("Configuration") });
}

void StartupTest::deferredStartTakesTheOptions()
{
    // Bank selection and programs counted from 1.
    WindowHarness h("VELKOR V1.23\nOnly PC keyboard\nTest Out\n1\n0\n1\n0\n1\n");
    // Opened without the deferred start, so the two checks below catch the window before the
    // options from the file take effect.
    MainWindow& w = h.Open();
    QVERIFY(!h.Get<QLineEdit>(1090)->isEnabled());
    QCOMPARE(h.Get<QLineEdit>(1044)->text(), QStringLiteral("0"));
    h.RunDeferredStart();
    QVERIFY(w.DeferredStartDone());
    QVERIFY(h.Get<QLineEdit>(1090)->isEnabled());
    // The same program is shown as 1 instead of 0. Only the display counts from 1, as the program
    // change checked below still carries 0.
    QCOMPARE(h.Get<QLineEdit>(1044)->text(), QStringLiteral("1"));
    // Bank select goes before each program change now.
    const ByteList bytes = h.Bytes();
    // Controllers 0 and 32 carry the high and low part of the bank number. A device applies them
    // at the next program change, so both have to go out ahead of it.
    QCOMPARE(bytes.at(0), (std::vector<int>{ 0xB0, 0, 0 }));
    QCOMPARE(bytes.at(1), (std::vector<int>{ 0xB0, 32, 0 }));
    QCOMPARE(bytes.at(2), (std::vector<int>{ 0xC0, 0 }));
}

// The columns are the button that Enter stands for, the key pressed, and the answer expected.
// Enter follows the first column, while Esc gives No whichever button that is.
void StartupTest::questionBoxKeys_data()
{
    QTest::addColumn<int>("enterAnswer");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer");
    const int yes = QMessageBox::Yes, no = QMessageBox::No;
    QTest::newRow("Exit: a stray Enter answers No") << no << int(Qt::Key_Return) << no;
    QTest::newRow("Exit: Enter on the keypad too") << no << int(Qt::Key_Enter) << no;
    QTest::newRow("Exit: Esc answers No") << no << int(Qt::Key_Escape) << no;
    QTest::newRow("Save config: Enter answers Yes") << yes << int(Qt::Key_Return) << yes;
    QTest::newRow("Save config: Esc answers No") << yes << int(Qt::Key_Escape) << no;
}

void StartupTest::questionBoxKeys()
{
    // The real box as the program shows it, answered by one key.
    QFETCH(int, enterAnswer);
    QFETCH(int, key);
    QFETCH(int, answer);
    QWidget owner;
    owner.setFont(LoadDialogFont());
    // The box is built by the program's own function but run here, so the test covers its default
    // button, Esc handling and font without going through the scripted dialogs.
    const auto box = QuestionBox(&owner, QString::fromUtf8(MainWindow::kExitQuestion), QStringLiteral("Exit"),
        QMessageBox::StandardButton(enterAnswer));
    QCOMPARE(box->font(), owner.font()); // not the toolkit's own message font
    int result = -1;
    // Queued before exec(), which blocks; the key is then pressed from inside the box's own event
    // loop. The box outlives the call, so capturing it by reference holds.
    QTimer::singleShot(0, box.get(), [&box, key] {
        // There may be no focus widget when the platform doesn't activate the window, and the key
        // then goes to the box itself.
        QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : box.get();
        QTest::keyClick(focus, Qt::Key(key));
    });
    // For a standard button exec() returns that button's value, which is why the table can hold
    // the answers as plain ints.
    result = box->exec();
    QCOMPARE(result, answer);
}

// The answers are used up in order, one for each question asked. An ERROR box asks nothing, which
// is why the last row has two answers and three captions.
void StartupTest::exitFlow_data()
{
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("saveFails");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<bool>("saved");
    // The configuration counts as changed here, yet there is no Save config box: a No to Exit ends
    // the matter before saving comes up.
    QTest::newRow("No stays") << QList<bool>{ false } << true << false << QStringList{ "Exit" } << false
                              << false;
    QTest::newRow("Yes, nothing changed")
        << QList<bool>{ true } << false << false << QStringList{ "Exit" } << true << false;
    QTest::newRow("Yes, changed, save")
        << QList<bool>{ true, true } << true << false << QStringList{ "Exit", "Save config" } << true << true;
    QTest::newRow("Yes, changed, don't save") << QList<bool>{ true, false } << true << false
                                              << QStringList{ "Exit", "Save config" } << true << false;
    // A failed save is reported but doesn't hold the window open, as the user has already agreed
    // to leave.
    QTest::newRow("save fails, exits all the same")
        << QList<bool>{ true, true } << true << true << QStringList{ "Exit", "Save config", "ERROR" } << true
        << false;
}

void StartupTest::exitFlow()
{
    QFETCH(QList<bool>, answers);
    QFETCH(bool, changed);
    QFETCH(bool, saveFails);
    QFETCH(QStringList, captions);
    QFETCH(bool, closed);
    QFETCH(bool, saved);
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    // The test clicks a button and later reads isVisible(), so the window must really be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Set after the start, so that the row's value is the one in force when Exit asks whether to
    // save.
    w.SetConfigChanged(changed);
    {
        // A choice made in the configuration dialog, so that a saved file differs.
        Engine::Guard locked = h.engine.Lock();
        // Writes the value straight into the engine. That alone doesn't raise the changed flag, as
        // the row with nothing changed shows by asking only once.
        locked.Configuration().localControl = 1;
    }
    const QString ini = h.Path(QStringLiteral("velkor.ini"));
    if (saveFails) {
        // A folder can't take a name that a file still holds, so the file goes first.
        QFile::remove(ini);
        QVERIFY(QDir(h.dir.path()).mkdir(QStringLiteral("velkor.ini"))); // cannot be written as a file
    }
    for (bool answer : answers)
        h.dialogs.answers.push_back(answer);
    // Leaves only the boxes of the Exit flow, which makes index 0 the Exit question.
    h.dialogs.boxes.clear();
    QTest::mouseClick(h.Get<QPushButton>(ctl::kClose), Qt::LeftButton);
    QCOMPARE(h.dialogs.Captions(), captions);
    QCOMPARE(h.dialogs.boxes[0].text, QString::fromUtf8(MainWindow::kExitQuestion));
    // Enter answers the Exit question No; it answers Save config Yes, which keeps the work.
    QVERIFY(!h.dialogs.boxes[0].enterIsYes);
    // The second box exists only in the rows that got as far as Save config, so the index needs
    // this check.
    if (captions.size() > 1)
        QVERIFY(h.dialogs.boxes[1].enterIsYes);
    QCOMPARE(w.isVisible(), !closed);
    // The output follows the window: still open after a No, closed after a Yes.
    QCOMPARE(w.Devices().OutputOpen(), !closed);
    QFile file(ini);
    // When velkor.ini is a folder it can't be opened, and the empty content then counts as not
    // saved, which is what that row expects.
    const bool readable = file.open(QIODevice::ReadOnly);
    const QByteArray content = readable ? file.readAll() : QByteArray();
    // Looks for three lines in a row: 0, 1 and one that starts with 1. The line ends are CR LF, as
    // the program writes them.
    QCOMPARE(content.contains("\n0\r\n1\r\n1"), saved); // local control 1, then all controllers through
    if (saved)
        QVERIFY(!w.ConfigChanged());
}

void StartupTest::everyWayOfClosingAsks()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    h.dialogs.boxes.clear();
    // No answer has been scripted yet, and a question without one leaves the window open. Both Esc
    // and the close box must therefore ask and then change nothing.
    QTest::keyClick(&w, Qt::Key_Escape);
    w.close(); // the close box
    QCOMPARE(h.dialogs.Captions(), (QStringList{ "Exit", "Exit" }));
    QVERIFY(w.isVisible());
    // One answer is enough, because nothing was changed and no Save config question follows.
    h.dialogs.answers = { true };
    w.close();
    QVERIFY(!w.isVisible());
}

void StartupTest::shutdownClosesDevicesBeforeTheTickThreadStops()
{
    // The fourth of the five option lines is localControl, the line that exitFlow also looks for.
    // With it at 1 the shutdown has a message to send before the reset.
    WindowHarness h("VELKOR V1.23\nOnly PC keyboard\nTest Out\n0\n0\n0\n1\n1\n");
    MainWindow& w = h.Start();
    // Makes sure the thread is running to begin with, or the later check that it has stopped would
    // prove nothing.
    QVERIFY(h.engine.Ticking());
    // From here on the recording holds only what the shutdown does, so its entries can be counted
    // and checked by position.
    h.ClearBytes();
    h.dialogs.answers = { true };
    w.reject();
    // Local control on, then the output's reset, then its close; the tick thread still runs.
    const auto entries = h.midi.Entries();
    QCOMPARE(entries.size(), std::size_t(3));
    // 122 is the controller for local control and 127 its on value. It has to go out while the
    // output is still open, and ahead of the reset.
    QCOMPARE(MessageBytes(entries[0].msg), (std::vector<int>{ 0xB0, 122, 127 }));
    QCOMPARE(entries[1].kind, RecordingMidiService::Kind::Reset);
    QCOMPARE(entries[2].kind, RecordingMidiService::Kind::Close);
    QVERIFY(h.engine.Ticking());
    // Destroys the window, and only that stops the ticking. The reference w is dangling from here
    // on and must not be used again.
    h.window.reset();
    QVERIFY(!h.engine.Ticking());
}

void StartupTest::terminateEndsTheWindowUnderAnOpenBox()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    bool boxReturned = false;
    // Runs once w.exec() below has started its loop, and opens the box in a second loop nested
    // inside it. The inner timer then calls Terminate while both loops are running, which is the
    // case under test.
    QTimer::singleShot(0, &w, [&] {
        QTimer::singleShot(20, &w, [&] { w.Terminate(); });
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("ERROR"), QStringLiteral("open"), QMessageBox::Ok, &w);
        box.exec();
        // Reached only when the box's own loop has ended, so it shows that Terminate closed the
        // box as well as the window around it.
        boxReturned = true;
    });
    bool timedOut = false;
    QTimer::singleShot(5000, &w, [&] { // a hang fails instead of blocking
        timedOut = true;
        // Ends each open dialog, the box and the main window alike, so that both nested loops
        // unwind and the test can reach its checks.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(widget))
                dialog->done(QDialog::Rejected);
    });
    w.exec();
    // Checked first, because after the time limit the checks that follow would describe the
    // emergency exit rather than Terminate.
    QVERIFY(!timedOut);
    QVERIFY(boxReturned);
    QVERIFY(!w.isVisible());
    QVERIFY(!w.Devices().OutputOpen());
    QVERIFY(h.dialogs.boxes.empty()); // no Exit question
}

// These tests create real widgets, so the main function has to set up a full application, unlike
// one that only needs an event loop.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"

// The ten file commands: their dialogs, the names they save under, the refresh and send
// steps after success and failure, on real files in a folder of the test's own.
#include "CommandFixture.h"

#include <FileCommands.h>

#include <AllInOneFile.h>
#include <FileError.h>
#include <InstrumentFile.h>
#include <KeyboardFile.h>

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <OrdinaryUser.h>
#include <sys/stat.h>
#endif

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::CommandHarness;

namespace {

using Command = void (FileCommands::*)();
// The values index both kCommands and kButtons, so the order here is shared: a command that is
// added or moved needs the same place in all three. The enum is unscoped so that a value converts
// to the int that Run() takes.
enum CommandId {
    InstrumentLoad,
    InstrumentSave,
    InstrumentSaveAs,
    InstrumentClear,
    KeyboardLoad,
    KeyboardSave,
    KeyboardSaveAs,
    AllInOneLoad,
    AllInOneSave,
    AllInOneSaveAs,
};
// In CommandId order. Run() calls through this table, so one test body can serve several commands
// by a number from its data row.
constexpr Command kCommands[] = {
    &FileCommands::InstrumentLoad,
    &FileCommands::InstrumentSave,
    &FileCommands::InstrumentSaveAs,
    &FileCommands::InstrumentClear,
    &FileCommands::KeyboardLoad,
    &FileCommands::KeyboardSave,
    &FileCommands::KeyboardSaveAs,
    &FileCommands::AllInOneLoad,
    &FileCommands::AllInOneSave,
    &FileCommands::AllInOneSaveAs,
};

// Ids of the window's buttons in CommandId order, not grouped by number: kButtons[InstrumentClear]
// is 1068, the fourth entry, and kButtons[KeyboardLoad] is 1069.
constexpr int kButtons[] = { 1039, 1040, 1041, 1068, 1069, 1070, 1071, 1082, 1083, 1084 };

// The dialogs' log entries hold the filter text, and the tests compare those entries whole, so
// these strings must match the program's letter for letter.
const QString kInstrumentFilter = QStringLiteral("VELKOR instruments (*.vki)|*.vki|All Files (*.*)|*.*||");
const QString kKeyboardFilter = QStringLiteral("VELKOR keyboards (*.vkk)|*.vkk|All Files (*.*)|*.*||");
// The all-in-one dialogs word their filter differently for loading and for saving, which takes two
// constants; the instrument and keyboard kinds use one filter for both.
const QString kAllInOneLoadFilter
    = QStringLiteral("VELKOR all in on states (*.vka)|*.vka|All Files (*.*)|*.*||");
const QString kAllInOneSaveFilter
    = QStringLiteral("VELKOR all in one state file (*.vka)|*.vka|All Files (*.*)|*.*||");

// The harness with the commands over its window.
struct Fixture {
    CommandHarness h;
    // Declared after h, because members are initialized in order and this one takes its arguments
    // from h. It stands beside the window's own file commands, which a click on a button reaches.
    FileCommands commands{ h.engine, *h.spy, h.dialogs };

    // Empties the log first, so that afterwards it holds the steps of this one command. The MIDI
    // record is left as it is: a test that compares sent bytes clears that itself. The number must
    // be a CommandId, since it indexes the table unchecked.
    void Run(int command)
    {
        h.log.clear();
        (commands.*kCommands[command])();
    }
    // The next file dialog answers with this file of the folder.
    void Choose(const QString& name) { h.dialogs.files.push_back(h.Path(name)); }
    QString Label(int id) const { return h.Get<QLabel>(id)->text(); }
    std::string Text(const NameText& text) const { return std::string(GetText(text)); }
    // Returns a snapshot: the lambda's return type is deduced as a value, so the instrument is
    // copied inside Locked() and a later command can't change what the test holds.
    Instrument Current()
    {
        return h.Locked([](Engine::Guard& e) { return e.Keyboard().CurrentSection().instrument; });
    }
    // A copy like that of Current(), of the whole state. Tests take one before a command and
    // compare it with another taken after.
    MasterKeyboard Keyboard()
    {
        return h.Locked([](Engine::Guard& e) { return e.Keyboard(); });
    }
    // Changes the current instrument as a load would, and shows it.
    template <class F> void EditInstrument(F&& f)
    {
        h.Locked([&](Engine::Guard& e) {
            f(e.Keyboard().CurrentSection().instrument);
            return 0;
        });
        // Without this refresh the editor would go on showing the old name. loadRefreshesAndSends
        // depends on it: a keyboard load doesn't refresh the instrument editor, and the name field
        // must then still read "Before".
        h.parts->ShowInstrument();
    }
};

std::string FileBytes(const QString& path)
{
    // Binary mode keeps the \r\n line ends for exact comparison. A file that can't be opened gives
    // an empty string and no error, so a missing file shows up as a failed comparison in the
    // caller.
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Collects in memory what one of the Write functions puts out. Expected contents come from these
// writers, so the tests check which state reaches which file, and not the file format itself.
template <class Write> QByteArray Bytes(Write&& write)
{
    std::ostringstream out(std::ios::binary);
    write(out);
    return QByteArray::fromStdString(out.str());
}

// An instrument that differs from the default in its name and in two layers, so a load of it can't
// be mistaken for a cleared instrument, whose name is "Undefined".
Instrument Strings()
{
    Instrument instrument;
    SetText(instrument.name, "Strings");
    instrument.layers[0].program = 48;
    instrument.layers[1].active = 1;
    instrument.layers[1].program = 49;
    instrument.layers[1].velocity = 90;
    return instrument;
}

// Differs from the default keyboard in a few fields; the velocity offset of 99 is the one that
// loadRefreshesAndSends looks for in the state and on its label.
MasterKeyboard StageKeyboard()
{
    MasterKeyboard keyboard;
    keyboard.velocityOffset = 99;
    keyboard.sections[2].active = 1;
    keyboard.sections[2].lowKey = 60;
    keyboard.sections[2].volume = 100;
    return keyboard;
}

// Adds instruments to the stage keyboard, each named after its section, so the editor's name field
// tells which section it shows: "A1" for index 0, "A2" for index 1.
MasterKeyboard StageState()
{
    MasterKeyboard state = StageKeyboard();
    SetText(state.sections[0].instrument.name, "A1");
    SetText(state.sections[1].instrument.name, "A2");
    SetText(state.sections[2].instrument.name, "A3");
    state.sections[1].instrument.layers[0].program = 7;
    return state;
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot without that ending, which then runs once per row. The tests that need the commands build a
// new Fixture in each run, so no state passes from one row to the next.
class FileCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void saveAsFileName_data();
    void saveAsFileName();
    void suggestedFileName_data();
    void suggestedFileName();
    void instrumentSaveAsksOnlyWithoutFileName();
    void loadRefreshesAndSends_data();
    void loadRefreshesAndSends();
    void loadsEmptyTheOtherFileNames();
    void dialogsOpenInTheLastFolderOfTheirKind();
    void foldersAreKeptInTheSettingsFile();
    void failedSaveKeepsTheNewName_data();
    void failedSaveKeepsTheNewName();
    void clearAsksFirst();
    void saveWritesTheRightFileOrSaysWhy_data();
    void saveWritesTheRightFileOrSaysWhy();
};

void FileCommandsTest::cancelChangesNothing_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("dialog"); // the one entry of the log
    // Log entries have the form "open title|filter", "save title|filter|suggested name" and "ask
    // title|question". A save entry that ends in "|" therefore stands for a dialog that suggested
    // no name, as in the keyboard and all-in-one rows.
    QTest::newRow("instrument Load") << int(InstrumentLoad) << "open Load instrument|" + kInstrumentFilter;
    // The default instrument "Undefined" has no file yet, so Save asks as SaveAs does.
    QTest::newRow("instrument Save") << int(InstrumentSave)
                                     << "save Save instrument|" + kInstrumentFilter + "|Undefined";
    QTest::newRow("instrument SaveAs")
        << int(InstrumentSaveAs) << "save Save instrument|" + kInstrumentFilter + "|Undefined";
    QTest::newRow("instrument Clear, No")
        << int(InstrumentClear) << QStringLiteral("ask Clear|Clear instrument?");
    QTest::newRow("keyboard Load") << int(KeyboardLoad) << "open Load master keyboard|" + kKeyboardFilter;
    QTest::newRow("keyboard Save") << int(KeyboardSave) << "save Save keyboard|" + kKeyboardFilter + "|";
    QTest::newRow("keyboard SaveAs") << int(KeyboardSaveAs) << "save Save keyboard|" + kKeyboardFilter + "|";
    QTest::newRow("all in one Load") << int(AllInOneLoad)
                                     << "open Load all in one state|" + kAllInOneLoadFilter;
    QTest::newRow("all in one Save") << int(AllInOneSave)
                                     << "save Save all in one state|" + kAllInOneSaveFilter + "|";
    QTest::newRow("all in one SaveAs")
        << int(AllInOneSaveAs) << "save Save all in one state|" + kAllInOneSaveFilter + "|";
}

void FileCommandsTest::cancelChangesNothing()
{
    QFETCH(int, command);
    QFETCH(QString, dialog);
    Fixture f;
    f.EditInstrument([](Instrument& i) { SetText(i.name, "Undefined"); });
    const MasterKeyboard before = f.Keyboard();
    // Nothing was queued in dialogs.files or dialogs.answers, and that is how a test cancels a
    // file dialog or answers No to a question.
    f.Run(command);
    QCOMPARE(f.h.log, QStringList{ dialog }); // nothing refreshed, nothing sent
    // The MIDI record wasn't cleared beforehand, so this also requires that setting up the fixture
    // left it empty.
    QVERIFY(f.h.midi.Bytes().empty());
    QVERIFY(f.Keyboard() == before);
    // Hidden side effects on disk would show here: the folder may hold the harness's configuration
    // and no other file.
    QCOMPARE(QDir(f.h.dir.path()).entryList(QDir::Files), QStringList{ QStringLiteral("velkor.ini") });

    // The window's button runs the same command.
    f.h.log.clear();
    // The click goes past Run(), which is why the log was cleared by hand. It reaches the window's
    // own command object, and the comparison that follows relies on the command having finished
    // when click() returns.
    f.h.Get<QPushButton>(kButtons[command])->click();
    QCOMPARE(f.h.log, QStringList{ dialog });
    QVERIFY(f.Keyboard() == before);
}

// The rows fix the rule for the extension: it is added unless the name already ends in it, in
// capitals or not. "stage.vKk" stays as typed, while "stage.txt" ends in another extension and
// becomes "stage.txt.vkk".
void FileCommandsTest::saveAsFileName_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("saved"); // the file written and the name kept
    QTest::newRow("instrument, no extension") << int(InstrumentSaveAs) << "piano"
                                              << "piano.vki";
    QTest::newRow("instrument, capitals kept") << int(InstrumentSaveAs) << "Piano.VKI"
                                               << "Piano.VKI";
    QTest::newRow("keyboard, other extension") << int(KeyboardSaveAs) << "stage.txt"
                                               << "stage.txt.vkk";
    QTest::newRow("keyboard, mixed case") << int(KeyboardSaveAs) << "stage.vKk"
                                          << "stage.vKk";
    QTest::newRow("all in one, Song.VKA") << int(AllInOneSaveAs) << "Song.VKA"
                                          << "Song.VKA";
    QTest::newRow("all in one, Song") << int(AllInOneSaveAs) << "Song"
                                      << "Song.vka";
    QTest::newRow("all in one, Song.txt") << int(AllInOneSaveAs) << "Song.txt"
                                          << "Song.txt.vka";
    // The letters alone don't count as an extension, since the dot is missing: "vka" is a plain
    // name and becomes "vka.vka".
    QTest::newRow("all in one, only the extension") << int(AllInOneSaveAs) << "vka"
                                                    << "vka.vka";
}

void FileCommandsTest::saveAsFileName()
{
    QFETCH(int, command);
    QFETCH(QString, chosen);
    QFETCH(QString, saved);
    Fixture f;
    f.EditInstrument([](Instrument& i) { i = Strings(); });
    // An existing file is replaced without a question.
    f.h.WriteFile(saved, "old contents\r\n");
    f.Choose(chosen);
    f.Run(command);
    const QString path = f.h.Path(saved);
    const MasterKeyboard keyboard = f.Keyboard();
    const QString refresh
        = command == InstrumentSaveAs ? QStringLiteral("ShowInstrument") : QStringLiteral("ShowKeyboard");
    // Exactly two entries, the dialog and the refresh: a successful SaveAs shows no box, asks
    // nothing about the file it replaces and sends no section again.
    QCOMPARE(f.h.log.size(), 2);
    QCOMPARE(f.h.log[1], refresh);
    const std::string file = FileBytes(path);
    if (command == InstrumentSaveAs) {
        const Instrument current = f.Current();
        QCOMPARE(QString::fromStdString(f.Text(current.fileName)), path);
        QCOMPARE(f.Label(ctl::kInstrumentFileName), path);
        // The expected bytes come from the state as it is after the command, and the comparison
        // covers the whole file, so a remainder of the old contents would fail it.
        QCOMPARE(QByteArray::fromStdString(file),
            Bytes([&](std::ostream& out) { WriteInstrument(out, current); }));
    } else if (command == KeyboardSaveAs) {
        QCOMPARE(QString::fromStdString(f.Text(keyboard.keyboardFileName)), path);
        QCOMPARE(f.Label(ctl::kKeyboardFileName), path);
        QCOMPARE(
            QByteArray::fromStdString(file), Bytes([&](std::ostream& out) { WriteKeyboard(out, keyboard); }));
    } else {
        QCOMPARE(QString::fromStdString(f.Text(keyboard.allInOneFileName)), path);
        QCOMPARE(f.Label(ctl::kAllInOneFileName), path);
        QCOMPARE(
            QByteArray::fromStdString(file), Bytes([&](std::ostream& out) { WriteAllInOne(out, keyboard); }));
    }
}

// Letters, digits and underscores stay, each space becomes an underscore and other characters go.
// Nothing is trimmed or merged: "  lead " gives "__lead_", with two underscores in front and one
// behind.
void FileCommandsTest::suggestedFileName_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("suggestion");
    QTest::newRow("punctuation dropped") << QByteArray("My Piano #2") << "My_Piano_2";
    QTest::newRow("spaces at the ends") << QByteArray("  lead ") << "__lead_";
    QTest::newRow("underscore and digits kept") << QByteArray("pad_2 (v1.5)") << "pad_2_v15";
    // The letter between "Fl" and "gel" is two bytes in UTF-8, and neither may leave a trace. The
    // hex escape \xbc ends before the "g", which is no hex digit, so the literal needs no split
    // there.
    QTest::newRow("non-ASCII dropped") << QByteArray("Fl\xc3\xbcgel 3") << "Flgel_3";
    QTest::newRow("tab is no space") << QByteArray("a\tb") << "ab";
    QTest::newRow("nothing left") << QByteArray("#!?") << "";
    // One character over the limit: 256 go in and 255 come out.
    QTest::newRow("first 255 characters") << QByteArray(256, 'a') << QString(255, QLatin1Char('a'));
}

void FileCommandsTest::suggestedFileName()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, suggestion);
    QCOMPARE(FileCommands::SuggestedFileName(std::string_view(name.constData(), std::size_t(name.size()))),
        suggestion);
}

void FileCommandsTest::instrumentSaveAsksOnlyWithoutFileName()
{
    Fixture f;
    f.EditInstrument([](Instrument& i) { SetText(i.name, "My Piano #2"); });
    f.Choose(QStringLiteral("My_Piano_2"));
    f.Run(InstrumentSave);
    QCOMPARE(f.h.log,
        (QStringList{
            "save Save instrument|" + kInstrumentFilter + "|My_Piano_2", QStringLiteral("ShowInstrument") }));
    // The typed name had no extension, so the file to look for is the one with .vki added.
    const QString path = f.h.Path(QStringLiteral("My_Piano_2.vki"));
    QVERIFY(QFile::exists(path));

    // Now it has a file: Save overwrites it without a dialog, SaveAs suggests nothing.
    f.EditInstrument([](Instrument& i) { i.layers[0].program = 33; });
    f.Run(InstrumentSave);
    QCOMPARE(f.h.log, QStringList{ QStringLiteral("ShowInstrument") });
    Instrument reread;
    // Reads the file back from disk, since the log alone would not show that the second Save wrote
    // program 33.
    LoadInstrument(path.toStdString(), reread);
    QCOMPARE(reread.layers[0].program, 33);
    // No file is queued here, so the dialog is cancelled and its entry is the only one. The
    // suggestion after the last "|" is empty because the instrument now has a file name.
    f.Run(InstrumentSaveAs);
    QCOMPARE(f.h.log, QStringList{ "save Save instrument|" + kInstrumentFilter + "|" });
}

void FileCommandsTest::loadRefreshesAndSends_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("section"); // current section
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("shownName"); // the editor's name field afterwards

    const QByteArray instrument = Bytes([](std::ostream& out) { WriteInstrument(out, Strings()); });
    const QByteArray keyboard = Bytes([](std::ostream& out) { WriteKeyboard(out, StageKeyboard()); });
    const QByteArray state = Bytes([](std::ostream& out) { WriteAllInOne(out, StageState()); });
    QTest::newRow("instrument") << int(InstrumentLoad) << 0 << instrument << ""
                                << "Strings";
    QTest::newRow("instrument into section 2") << int(InstrumentLoad) << 1 << instrument << ""
                                               << "Strings";
    // A file that opens but has the wrong version leaves a cleared instrument, shown as
    // "Undefined". In the next row the file can't be opened at all, and there the old instrument
    // stays with its name "Before".
    QTest::newRow("instrument, newer version")
        << int(InstrumentLoad) << 0 << QByteArray("VELKOR INSTRUMENT V1.2\r\nNew\r\n")
        << "Bad version of instrument file."
        << "Undefined";
    // The empty byte array means that the test writes no file, so the chosen path doesn't exist.
    QTest::newRow("instrument, gone")
        << int(InstrumentLoad) << 0 << QByteArray() << "Can't open instrument file."
        << "Before";
    // Keyboard files leave the instruments alone, so the name field keeps "Before" whether the
    // load succeeds or fails.
    QTest::newRow("keyboard") << int(KeyboardLoad) << 0 << keyboard << ""
                              << "Before";
    QTest::newRow("keyboard, newer version")
        << int(KeyboardLoad) << 0 << QByteArray("VELKOR KEYBOARD V1.2\r\n") << "Bad version of keyboard file."
        << "Before";
    QTest::newRow("all in one") << int(AllInOneLoad) << 0 << state << ""
                                << "A1";
    QTest::newRow("all in one, section 2 current") << int(AllInOneLoad) << 1 << state << ""
                                                   << "A2";
    // A bad version in the file's first line stops the load before the instruments are touched,
    // hence "Before". The last row gets past the keyboard block and fails inside an instrument,
    // hence "Undefined".
    QTest::newRow("all in one, newer version")
        << int(AllInOneLoad) << 0 << QByteArray("VELKOR ALLINONE V1.1\r\n")
        << "Bad version of 'all in one' file."
        << "Before";
    // The keyboard block is read, then the first instrument block fails and is cleared.
    const QByteArray badInstrument
        = state.left(state.indexOf("VELKOR INSTRUMENT")) + "VELKOR INSTRUMENT V9.9\r\n";
    QTest::newRow("all in one, bad instrument")
        << int(AllInOneLoad) << 0 << badInstrument << "Bad version of instrument file."
        << "Undefined";
}

void FileCommandsTest::loadRefreshesAndSends()
{
    QFETCH(int, command);
    QFETCH(int, section);
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    QFETCH(QString, shownName);
    Fixture f;
    // The section must be selected before the edit, because EditInstrument changes whichever
    // section is current.
    f.h.window->SelectSection(section);
    f.EditInstrument([](Instrument& i) { SetText(i.name, "Before"); });
    const QString name = QStringLiteral("chosen.file");
    if (!file.isEmpty())
        f.h.WriteFile(name, file);
    f.Choose(name);
    // Cleared as late as possible, so that the comparison below sees the bytes of the load and
    // none from the preparation.
    f.h.midi.Clear();
    f.Run(command);

    QStringList steps;
    if (command == InstrumentLoad)
        steps = QStringList{ "open Load instrument|" + kInstrumentFilter, "ShowInstrument",
            "ApplyCurrentSection" };
    else if (command == KeyboardLoad)
        steps = QStringList{ "open Load master keyboard|" + kKeyboardFilter, "ShowKeyboard",
            "InvalidateRanges", "ApplyAllSections" };
    else
        steps = QStringList{ "open Load all in one state|" + kAllInOneLoadFilter, "ShowKeyboard",
            "ShowInstrument", "InvalidateRanges", "ApplyAllSections" };
    // The box, naming the file, comes after the refresh, before the sections are sent.
    if (!error.isEmpty())
        steps.insert(steps.size() - 1, "box ERROR|" + error + "\n\n" + f.h.Path(name));
    // A failed load refreshes and sends just as a good one does. For an instrument of a newer
    // version the list is: the dialog, ShowInstrument, the error box, ApplyCurrentSection.
    QCOMPARE(f.h.log, steps);
    if (!error.isEmpty())
        QCOMPARE(f.h.dialogs.icons, std::vector<UserDialogs::Icon>{ UserDialogs::Icon::Error });

    QCOMPARE(f.h.Get<QLineEdit>(ctl::kName)->text(), shownName);
    // The expected bytes are worked out from the engine's state after the load, so failed loads
    // are covered too. An instrument load sends its own section; the other two kinds send all
    // sections.
    QCOMPARE(f.h.midi.Bytes(),
        command == InstrumentLoad ? test::ApplyBytes(f.h.engine, section) : test::ApplyAllBytes(f.h.engine));
    const MasterKeyboard keyboard = f.Keyboard();
    // The user's section survives each load: with index 1 selected, the all-in-one row still has
    // index 1 afterwards, which is why its editor shows "A2".
    QCOMPARE(keyboard.currentSection, section);
    if (command == KeyboardLoad && error.isEmpty()) {
        QCOMPARE(keyboard.velocityOffset, 99);
        QCOMPARE(f.Label(ctl::kVelocityOffsetValue), QStringLiteral("99"));
        QCOMPARE(f.Label(ctl::kKeyboardFileName), f.h.Path(name));
    }
    if (command == InstrumentLoad && error.isEmpty())
        QCOMPARE(f.Label(ctl::kInstrumentFileName), f.h.Path(name));
}

void FileCommandsTest::loadsEmptyTheOtherFileNames()
{
    Fixture f;
    for (const char* name : { "one.vki", "kb.vkk", "all.vka" })
        f.Choose(QString::fromLatin1(name));
    f.Run(InstrumentSaveAs);
    f.Run(KeyboardSaveAs);
    f.Run(AllInOneSaveAs);
    // An empty queue shows that the three SaveAs commands each took their answer. One left over
    // would be used by a later dialog and shift the answers that follow.
    QVERIFY(f.h.dialogs.files.empty());

    // The all-in-one load empties the keyboard's and the instruments' file names ...
    f.Choose(QStringLiteral("all.vka"));
    f.Run(AllInOneLoad);
    // With no file queued, Save either writes silently under a name it has or opens a dialog that
    // is cancelled. The first log entry tells which, and here it must be the dialog.
    f.Run(InstrumentSave);
    QVERIFY(f.h.log.first().startsWith(QStringLiteral("save Save instrument|")));
    f.Run(KeyboardSave);
    QVERIFY(f.h.log.first().startsWith(QStringLiteral("save Save keyboard|")));
    // The all-in-one file name is the one that its own load keeps, so this Save goes straight to
    // the file and logs the refresh alone.
    f.Run(AllInOneSave);
    QCOMPARE(f.h.log, QStringList{ QStringLiteral("ShowKeyboard") });

    // ... and the keyboard load empties the all-in-one file name.
    f.Choose(QStringLiteral("kb.vkk"));
    f.Run(KeyboardLoad);
    QCOMPARE(f.Label(ctl::kAllInOneFileName), QString());
    f.Run(AllInOneSave);
    QVERIFY(f.h.log.first().startsWith(QStringLiteral("save Save all in one state|")));
}

void FileCommandsTest::failedSaveKeepsTheNewName_data()
{
    QTest::addColumn<int>("saveAs");
    QTest::addColumn<int>("save");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("refresh");
    // The id of the label that shows the file name of the row's kind.
    QTest::addColumn<int>("label");
    QTest::newRow("instrument") << int(InstrumentSaveAs) << int(InstrumentSave)
                                << "Can't save instrument file."
                                << "ShowInstrument" << ctl::kInstrumentFileName;
    QTest::newRow("keyboard") << int(KeyboardSaveAs) << int(KeyboardSave) << "Can't save keyboard file."
                              << "ShowKeyboard" << ctl::kKeyboardFileName;
    QTest::newRow("all in one") << int(AllInOneSaveAs) << int(AllInOneSave)
                                << "Can't save all in one state file."
                                << "ShowKeyboard" << ctl::kAllInOneFileName;
}

void FileCommandsTest::failedSaveKeepsTheNewName()
{
    QFETCH(int, saveAs);
    QFETCH(int, save);
    QFETCH(QString, error);
    QFETCH(QString, refresh);
    QFETCH(int, label);
    Fixture f;
    // The folder in this name is never made, so the file can't be created.
    f.Choose(QStringLiteral("no such folder/x"));
    f.Run(saveAs);
    const QString shown = f.Label(label);
    // Checks the path up to the dot, because the extension added after it differs by row.
    QVERIFY2(shown.startsWith(f.h.Path(QStringLiteral("no such folder/x."))), qPrintable(shown));
    const QString box = "box ERROR|" + error + "\n\n" + shown;
    // mid(1) skips the dialog's entry, whose text differs by kind. The refresh comes before the
    // box, so the window already shows the new name when the error appears.
    QCOMPARE(f.h.log.mid(1), (QStringList{ refresh, box }));
    // Save uses the name that failed, without a dialog.
    f.Run(save);
    QCOMPARE(f.h.log, (QStringList{ refresh, box }));
    QCOMPARE(f.Label(label), shown);
}

void FileCommandsTest::clearAsksFirst()
{
    Fixture f;
    f.h.window->SelectSection(2);
    f.EditInstrument([](Instrument& i) {
        i = Strings();
        SetText(i.fileName, "strings.vki");
    });
    // One queued answer, Yes, for the one question that Clear asks.
    f.h.dialogs.answers = { true };
    f.h.midi.Clear();
    f.Run(InstrumentClear);
    QCOMPARE(
        f.h.log, (QStringList{ "ask Clear|Clear instrument?", "ShowInstrument", "ApplyCurrentSection" }));
    // Clear resets the whole instrument, file name included, so a later Save can't overwrite
    // strings.vki without asking.
    QVERIFY(f.Current() == Instrument());
    QCOMPARE(f.h.Get<QLineEdit>(ctl::kName)->text(), QStringLiteral("Undefined"));
    QCOMPARE(f.Label(ctl::kInstrumentFileName), QString());
    QCOMPARE(f.h.midi.Bytes(), test::ApplyBytes(f.h.engine, 2));
}

void FileCommandsTest::dialogsOpenInTheLastFolderOfTheirKind()
{
    Fixture f;
    QDir(f.h.dir.path()).mkpath(QStringLiteral("sounds"));
    QDir(f.h.dir.path()).mkpath(QStringLiteral("gigs"));
    const QString sounds = f.h.Path(QStringLiteral("sounds")), gigs = f.h.Path(QStringLiteral("gigs"));
    f.Choose(QStringLiteral("sounds/piano.vki"));
    f.Run(InstrumentLoad); // a failed load still says where the user looks
    f.Choose(QStringLiteral("gigs/friday.vkk"));
    f.Run(KeyboardSaveAs);
    f.Choose(QStringLiteral("sounds/organ"));
    f.Run(InstrumentSaveAs);
    f.Run(KeyboardLoad); // cancelled: the folder stays
    f.Run(AllInOneLoad);
    // One entry for each dialog, in the order opened: instrument Load and keyboard SaveAs start
    // with no folder, instrument SaveAs gets "sounds" from the load before it, keyboard Load gets
    // "gigs" from the SaveAs, and all-in-one Load has none yet. Load and save of a kind thus share
    // one folder.
    QCOMPARE(f.h.dialogs.folders, (QStringList{ QString(), QString(), sounds, gigs, QString() }));
}

void FileCommandsTest::foldersAreKeptInTheSettingsFile()
{
    // The user's own lines stay as they were; only [folders] is the program's.
    QTemporaryDir dir;
    const QString conf = dir.filePath(QStringLiteral("velkor/velkor.conf"));
    // Ends its lines with a bare \n, and the lines added to this file must do the same. A file
    // that the program makes itself gets \r\n, as the check of the fresh file below shows.
    const std::string mine = "; my synth\n[synth]\nsoundFont=/sf/gm.sf2\n";
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("velkor")));
    {
        std::ofstream out(conf.toStdString(), std::ios::binary);
        out << mine;
    }
    FileFolders folders;
    folders.Remember(
        FileFolders::Kind::Keyboard, QStringLiteral("/gigs/friday.vkk")); // before the file is named
    folders.UseSettingsFile(conf.toStdString());
    folders.Remember(FileFolders::Kind::Instrument, QStringLiteral("/sounds/piano.vki"));
    // The keyboard folder was remembered before there was a settings file and must still reach it,
    // ahead of the instrument folder. What is kept is the folder of the path, without the file
    // name.
    QCOMPARE(FileBytes(conf), mine + "[folders]\nkeyboard=/gigs\ninstrument=/sounds\n");

    FileFolders next; // the next start
    next.UseSettingsFile(conf.toStdString());
    QCOMPARE(next.Folder(FileFolders::Kind::Instrument), QStringLiteral("/sounds"));
    QCOMPARE(next.Folder(FileFolders::Kind::Keyboard), QStringLiteral("/gigs"));
    QCOMPARE(next.Folder(FileFolders::Kind::AllInOne), QString());

    // No file yet: made with its folder. Something that is not a file: left alone.
    const QString fresh = dir.filePath(QStringLiteral("new/velkor/velkor.conf"));
    FileFolders first;
    first.UseSettingsFile(fresh.toStdString());
    first.Remember(FileFolders::Kind::AllInOne, QStringLiteral("/states/a.vka"));
    QCOMPARE(FileBytes(fresh), std::string("[folders]\r\nallInOne=/states\r\n"));
    const QString folderInstead = dir.filePath(QStringLiteral("taken"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    FileFolders blocked;
    blocked.UseSettingsFile(folderInstead.toStdString());
    blocked.Remember(FileFolders::Kind::AllInOne, QStringLiteral("/states/a.vka"));
    QVERIFY(QFileInfo(folderInstead).isDir());
    // A settings path that can't be written costs only the keeping: the folder is still remembered
    // in memory.
    QCOMPARE(blocked.Folder(FileFolders::Kind::AllInOne), QStringLiteral("/states"));
}

namespace {

// The three save groups as the save table uses them.
struct Group {
    // The first three fields are CommandId values for Run(); the extension includes its dot.
    int load;
    int save;
    int saveAs;
    const char* extension;
    const char* cantSave;
    QByteArray (*written)(const MasterKeyboard&); // the file a save of this state writes
};

// In the order of the names in saveWritesTheRightFileOrSaysWhy_data, whose group column indexes
// this table.
const Group kGroups[] = {
    { InstrumentLoad, InstrumentSave, InstrumentSaveAs, ".vki", "Can't save instrument file.",
        [](const MasterKeyboard& k) {
            // An instrument file holds the current section's instrument alone, while the other two
            // writers take the whole state.
            return Bytes([&](std::ostream& out) { WriteInstrument(out, k.CurrentSection().instrument); });
        } },
    { KeyboardLoad, KeyboardSave, KeyboardSaveAs, ".vkk", "Can't save keyboard file.",
        [](const MasterKeyboard& k) { return Bytes([&](std::ostream& out) { WriteKeyboard(out, k); }); } },
    { AllInOneLoad, AllInOneSave, AllInOneSaveAs, ".vka", "Can't save all in one state file.",
        [](const MasterKeyboard& k) { return Bytes([&](std::ostream& out) { WriteAllInOne(out, k); }); } },
};

// Takes a full path, unlike the harness's WriteFile. QVERIFY needs a function that returns void,
// and a failure leaves this function, not the test that called it. The file is closed, and so
// flushed, when it goes out of scope.
void WriteAt(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The first three are about paths around the 255-byte limit of a kept file name; the last two
// depend on Unix permission bits and are tested outside Windows.
enum SaveCase { LongPath, SaveAsAt255Bytes, LongPathNoFolder, WriteProtected, ReadOnlyFolder };

// A folder of the harness whose path is exactly length bytes long.
QString FolderOfLength(const CommandHarness& h, int length)
{
    // The length counts UTF-8 bytes, and each "f" adds one. With a base of 30 bytes and a length
    // of 200, the folder's own name is 170 letters long. The base must be shorter than the length
    // asked for.
    const QString base = h.dir.path() + QLatin1Char('/');
    QString folder = base + QString(length - int(base.toUtf8().size()), QLatin1Char('f'));
    QDir().mkpath(folder);
    return folder;
}

} // namespace

void FileCommandsTest::saveWritesTheRightFileOrSaysWhy_data()
{
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("kind");
    const char* const groups[] = { "instrument", "keyboard", "all in one" };
    const std::pair<int, const char*> kinds[] = {
        { LongPath, "path over 255 bytes beside a file of its cut name" },
        { SaveAsAt255Bytes, "SaveAs to a 255-byte name, then Save" },
        { LongPathNoFolder, "SaveAs and Save to a long path in a missing folder" },
        { WriteProtected, "write-protected file" },
        { ReadOnlyFolder, "writable file in a read-only folder" },
    };
    // Each kind of file meets each case, 15 rows in all; g serves both as the index of the name
    // here and as that of the entry in kGroups.
    for (int g = 0; g < 3; ++g)
        for (const auto& [kind, name] : kinds)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(groups[g], name))) << g << kind;
}

void FileCommandsTest::saveWritesTheRightFileOrSaysWhy()
{
    QFETCH(int, group);
    QFETCH(int, kind);
    const Group& g = kGroups[group];
    Fixture f;
    const QString ext = QString::fromLatin1(g.extension);
    // Something to tell the saved state from the one in the files before.
    const auto edit = [&f] {
        // Two changes, so that each group's file differs from the original: the program appears in
        // an instrument file, the volume in a keyboard file, and both in an all-in-one file.
        f.h.Locked([](Engine::Guard& e) {
            e.Keyboard().CurrentSection().instrument.layers[0].program = 99;
            e.Keyboard().sections[2].volume = 101;
            return 0;
        });
    };
    // Must be taken before edit() runs, or the old and the new contents would be equal and the
    // checks below would prove nothing.
    const QByteArray original = g.written(f.Keyboard());

    if (kind == LongPath || kind == SaveAsAt255Bytes) {
        const QString folder = FolderOfLength(f.h, 200);
        // Folder and slash take 201 bytes. With LongPath the name adds 94, so the path has 295.
        // With SaveAsAt255Bytes the 54 letters make exactly 255, and the extension added by the
        // command brings the path to 259.
        const QString name
            = kind == LongPath ? QString(90, QLatin1Char('n')) + ext : QString(54, QLatin1Char('x'));
        const QString chosen = folder + QLatin1Char('/') + name;
        const QString whole = kind == LongPath ? chosen : chosen + ext;
        // The path as it looks after a cut to 255 bytes. For LongPath that is the folder and 54 of
        // the 90 letters; for SaveAsAt255Bytes it is the chosen name without its extension. A save
        // that used the cut name would hit this file.
        const QString cut = QString::fromUtf8(whole.toUtf8().left(255));
        WriteAt(cut, "somebody else's file");
        if (kind == LongPath)
            WriteAt(whole, original);
        f.h.dialogs.files.push_back(chosen);
        f.Run(kind == LongPath ? g.load : g.saveAs);
        QCOMPARE(f.h.log.filter(QStringLiteral("box ")), QStringList());
        edit();
        // No further file is queued, so this Save has to find the whole path by itself, although
        // the name kept in the state is limited to 255 bytes.
        f.Run(g.save);
        QCOMPARE(f.h.log.filter(QStringLiteral("box ")), QStringList());
        QCOMPARE(QByteArray::fromStdString(FileBytes(whole)), g.written(f.Keyboard()));
        QCOMPARE(QByteArray::fromStdString(FileBytes(cut)), QByteArray("somebody else's file"));
        // Just the whole-named file and the other one: a temporary file left by the save would be
        // counted too, hidden or not.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
        return;
    }
    if (kind == LongPathNoFolder) {
        // Both error boxes name the whole path, not the cut one that the label shows.
        const QString chosen
            = FolderOfLength(f.h, 200) + QStringLiteral("/gone/") + QString(90, QLatin1Char('n')) + ext;
        const QString box = QStringLiteral("box ERROR|%1\n\n%2").arg(g.cantSave, chosen);
        f.h.dialogs.files.push_back(chosen);
        f.Run(g.saveAs);
        QCOMPARE(f.h.log.filter(QStringLiteral("box ")), QStringList{ box });
        // Save has no dialog to take the path from, so the box can name all 300 bytes only if the
        // command has kept the whole path from the failed SaveAs. Run() cleared the log, so this
        // is a new box.
        f.Run(g.save);
        QCOMPARE(f.h.log.filter(QStringLiteral("box ")), QStringList{ box });
        return;
    }
#ifndef _WIN32
    const QString folder = f.h.Path(QStringLiteral("mine"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/song") + ext;
    WriteAt(file, original);
    ::chmod(f.h.dir.path().toUtf8().constData(), 0755);
    test::OrdinaryUser::Own(folder.toStdString());
    test::OrdinaryUser::Own(file.toStdString());
    // Loading first gives the state its file name, so the Save further down writes to this path
    // without a dialog.
    f.h.dialogs.files.push_back(file);
    f.Run(g.load);
    edit();
    ::chmod(
        (kind == WriteProtected ? file : folder).toUtf8().constData(), kind == WriteProtected ? 0444 : 0555);
    {
        // Permission bits don't stop root, so the save runs while this object lives. The inner
        // block ends it before the folder's mode is restored and the files are checked. The row is
        // skipped if Bound() is false.
        const test::OrdinaryUser user;
        if (!user.Bound())
            QSKIP(test::OrdinaryUser::WhyNot().c_str());
        f.Run(g.save);
    }
    ::chmod(folder.toUtf8().constData(), 0755);
    // In the second case the file itself may be written, yet the save must be refused and give the
    // folder as the reason.
    const std::string_view why
        = kind == WriteProtected ? files::kFileWriteProtected : files::kFolderWriteProtected;
    // Built with an explicit length, because a string_view doesn't promise a terminating zero.
    const QString reason = QString::fromUtf8(why.data(), qsizetype(why.size()));
    QCOMPARE(f.h.log.filter(QStringLiteral("box ")),
        QStringList{ QStringLiteral("box ERROR|%1\n%2\n\n%3").arg(g.cantSave, reason, file) });
    // A refused save must leave the old contents whole, neither emptied nor partly written, and
    // the next check allows no extra file beside it.
    QCOMPARE(QByteArray::fromStdString(FileBytes(file)), original);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{ QStringLiteral("song") + ext });
#endif
}

// Creates a QApplication, which the window, its labels and its buttons need. The .moc file is
// included because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(FileCommandsTest)
#include "FileCommandsTest.moc"

// The set-list dialog: rows added, moved, removed and renamed; open, save and save as; the
// MIDI bindings; and what its OK does to the set list that plays.
#include "CommandFixture.h"
#include "UiTestSupport.h"

#include <SetListDialog.h>
#include <SetListPanel.h>

#include <AllInOneFile.h>
#include <FileAccess.h>
#include <SetListFile.h>

#include <QListWidget>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace velkor;
using velkor::test::EventLog;
using velkor::test::RecordingDialogs;
using velkor::test::WindowHarness;

namespace {

std::filesystem::path PathOf(const QString& text) { return PathFromText(text.toStdString()); }

std::string ReadText(const QString& path)
{
    std::ifstream in(PathOf(path), std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

QStringList Shown(const SetListDialog& dialog)
{
    QStringList names;
    for (int i = 0; i < dialog.List().count(); ++i)
        names.append(dialog.List().item(i)->text());
    return names;
}

SetListDialog::Row Row(const std::string& file, const std::string& name = {}, int source = -1)
{
    return { { file, name }, source };
}

} // namespace

class SetListDialogTest : public QObject {
    Q_OBJECT
private slots:
    void rowsAreAddedMovedRemovedAndRenamed();
    void saveAsOpenAndTheBindings();
    void okKeepsTheStatesOfKeptSongsAndReadsNewOnes();
    void aNewListIsNamedAtOkAndAChangedOneIsUnsaved();
    void okRefusesAControllerABindingHolds();
};

void SetListDialogTest::rowsAreAddedMovedRemovedAndRenamed()
{
    EventLog log;
    RecordingDialogs dialogs(log);
    SetListDialog dialog(dialogs, QString(), { Row("/show/a.vka"), Row("/show/b.vka", "Bee") }, {});
    QCOMPARE(Shown(dialog), (QStringList{ "a", "Bee" }));

    dialog.List().setCurrentRow(0);
    dialogs.files = { QStringLiteral("/show/sub/../c.vka") };
    dialog.Add(); // after the selected row, its name made absolute and plain
    QCOMPARE(Shown(dialog), (QStringList{ "a", "c", "Bee" }));
    QCOMPARE(dialog.Rows()[1].line.file, std::string("/show/c.vka"));
    QCOMPARE(dialog.List().currentRow(), 1);

    dialog.Rename(QStringLiteral("Sea\r\nside")); // a line end would end the entry
    QCOMPARE(dialog.Rows()[1].line.name, std::string("Sea  side"));
    dialog.MoveDown();
    dialog.MoveDown(); // already last
    QCOMPARE(Shown(dialog), (QStringList{ "a", "Bee", "Sea  side" }));
    dialog.List().setCurrentRow(0);
    dialog.MoveUp(); // already first
    dialog.Remove();
    QCOMPARE(Shown(dialog), (QStringList{ "Bee", "Sea  side" }));
    QCOMPARE(dialog.List().currentRow(), 0);
    dialog.Rename(QString()); // back to the file's own name
    QCOMPARE(Shown(dialog), (QStringList{ "b", "Sea  side" }));
}

void SetListDialogTest::saveAsOpenAndTheBindings()
{
    EventLog log;
    RecordingDialogs dialogs(log);
    QTemporaryDir dir;
    const QString folder = QDir(dir.path()).canonicalPath();
    const std::string inside = (folder + QStringLiteral("/songs/one.vka")).toStdString();
    SetListDialog dialog(dialogs, QString(), { Row(inside, "One\ttab"), Row("/elsewhere/two.vka") },
        SetListControls{ 80, 200, 16 });
    QCOMPARE(dialog.Controls(), (SetListControls{ 80, SetListControls::kOff, 16 }));

    dialogs.files = { folder + QStringLiteral("/show") };
    dialog.SaveList(); // no file yet: Save As, ".vks" added
    QCOMPARE(dialog.Path(), folder + QStringLiteral("/show.vks"));
    QCOMPARE(ReadText(dialog.Path()),
        std::string("VELKOR SETLIST V1.0\r\nsongs/one.vka\tOne\ttab\r\n/elsewhere/two.vka\r\n"));

    QCOMPARE(dialog.SavedLines(), std::optional(dialog.Lines())); // what the file now holds

    dialog.NewList();
    QVERIFY(dialog.Path().isEmpty());
    QCOMPARE(dialog.List().count(), 0);
    QVERIFY(!dialog.SavedLines());
    dialogs.files = { folder + QStringLiteral("/show.vks") };
    dialog.OpenList();
    QCOMPARE(dialog.Rows().size(), std::size_t{ 2 });
    QCOMPARE(dialog.SavedLines(), std::optional(dialog.Lines()));
    QCOMPARE(dialog.Rows()[0].line, (SetListLine{ inside, "One\ttab" }));
    QCOMPARE(dialog.Rows()[0].source, -1);

    dialogs.files = { folder }; // a folder: refused with the reader's text, the rows stay
    dialog.OpenList();
    QVERIFY(log.last().startsWith(QStringLiteral("box ERROR|Can't open set list file.")));
    QCOMPARE(dialog.Rows().size(), std::size_t{ 2 });

    // Its file dialogs open where the set list is, songs are added from the selected one's.
    dialog.List().setCurrentRow(1);
    dialog.Add(); // cancelled
    QCOMPARE(dialogs.folders, (QStringList{ QString(), QString(), folder, QStringLiteral("/elsewhere") }));
}

void SetListDialogTest::okKeepsTheStatesOfKeptSongsAndReadsNewOnes()
{
    WindowHarness h;
    std::string list = "VELKOR SETLIST V1.0\r\n";
    for (int i = 0; i < 3; ++i) {
        MasterKeyboard song;
        song.sections[0].volume = 100 + i;
        SaveAllInOne(PathOf(h.Path(QStringLiteral("s%1.vka").arg(i))), song);
        list += "s" + std::to_string(i) + ".vka\r\n";
    }
    h.WriteFile(QStringLiteral("show.vks"), list.c_str());
    MainWindow& w = h.Start({ h.Path(QStringLiteral("show.vks")).toStdString() });
    SetListPanel& panel = w.SetList();
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[0].volume = 55; // song 0 edited in the window
    }
    MasterKeyboard onDisk;
    onDisk.sections[0].volume = 77;
    SaveAllInOne(PathOf(h.Path(QStringLiteral("s0.vka"))), onDisk); // changed behind our back

    const auto file = [&](int i) { return PathOf(h.Path(QStringLiteral("s%1.vka").arg(i))).string(); };
    // Song 0 moves last and keeps its edit; a new row of its file is the same song, edit and
    // all, not the file read again.
    panel.ApplyDialog(panel.FilePath(), { Row(file(1), {}, 1), Row(file(0)), Row(file(0), "First", 0) }, {});
    QCOMPARE(panel.PositionText(), QStringLiteral("3/3"));
    QCOMPARE(panel.CurrentText(), QStringLiteral("First"));
    panel.Step(-1);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 55);
        locked.Keyboard().sections[0].volume = 56;
    }
    panel.Step(1);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 56);
    }
    panel.Step(-1);
    panel.Step(-1);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 101);
    }
    panel.Step(1);
    panel.Step(1);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 56);
        locked.Keyboard().sections[0].volume = 55;
    }

    // Dropping the edited song asks first; No keeps the set list as it was.
    h.dialogs.answers = { false };
    panel.ApplyDialog(panel.FilePath(), { Row(file(1), {}, 0) }, {});
    QCOMPARE(h.dialogs.boxes.back().question, true);
    QCOMPARE(panel.PositionText(), QStringLiteral("3/3"));
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 55);
    }

    // The song that plays removed: it plays on, and the next step goes to the first song.
    h.dialogs.answers = { true };
    panel.ApplyDialog(panel.FilePath(), { Row(file(1), {}, 0), Row(file(0), {}, 1) }, {});
    QCOMPARE(panel.PositionText(), QStringLiteral("-/2"));
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 55);
    }
    panel.Step(1);
    QCOMPARE(panel.PositionText(), QStringLiteral("1/2"));
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 101);
    }

    // Another set list altogether starts at its first song; its failures in one box.
    const std::size_t boxes = h.dialogs.boxes.size();
    panel.ApplyDialog(QString(), { Row(file(2)), Row(file(9)), Row(file(0)) }, {});
    QCOMPARE(panel.PositionText(), QStringLiteral("1/3"));
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].volume, 102);
    }
    QCOMPARE(h.dialogs.boxes.size(), boxes + 1);
    QVERIFY(h.dialogs.boxes.back().text.contains(QStringLiteral("s9: Can't open all in one state file.")));
}

void SetListDialogTest::aNewListIsNamedAtOkAndAChangedOneIsUnsaved()
{
    WindowHarness h;
    MasterKeyboard song;
    SaveAllInOne(PathOf(h.Path(QStringLiteral("a.vka"))), song);
    SaveAllInOne(PathOf(h.Path(QStringLiteral("b.vka"))), song);
    h.WriteFile(QStringLiteral("velkor.conf"), "[setlist]\n");
    MainWindow& w = h.Start();
    w.UseUserSettings(PathOf(h.Path(QStringLiteral("velkor.conf"))));
    SetListPanel& panel = w.SetList();
    const std::string a = PathOf(h.Path(QStringLiteral("a.vka"))).string();
    const std::string b = PathOf(h.Path(QStringLiteral("b.vka"))).string();
    QVERIFY(!panel.Unsaved()); // no set list

    h.dialogs.saveNames = { h.Path(QStringLiteral("gig")) };
    panel.ApplyDialog(QString(), { Row(a), Row(b) }, {});
    QCOMPARE(h.dialogs.saveTitles, QStringList{ QStringLiteral("Save set list") });
    QCOMPARE(panel.FilePath(), h.Path(QStringLiteral("gig.vks")));
    QCOMPARE(LoadSetList(PathOf(panel.FilePath())), (std::vector<SetListLine>{ { a, {} }, { b, {} } }));
    QVERIFY(!panel.Unsaved());
    QVERIFY(ReadText(h.Path(QStringLiteral("velkor.conf"))).find("file=" + panel.FilePath().toStdString())
        != std::string::npos);

    // Reordered and not saved: unsaved; the dialog's own save makes it saved again.
    panel.ApplyDialog(panel.FilePath(), { Row(b, {}, 1), Row(a, {}, 0) }, {});
    QVERIFY(panel.Unsaved());
    panel.ApplyDialog(panel.FilePath(), { Row(b, {}, 0), Row(a, {}, 1) }, {},
        std::vector<SetListLine>{ { b, {} }, { a, {} } });
    QVERIFY(!panel.Unsaved());

    // A new list whose name dialog is cancelled stays without a file and is asked for at exit.
    panel.ApplyDialog(QString(), { Row(a) }, {});
    QVERIFY(panel.FilePath().isEmpty());
    QVERIFY(panel.Unsaved());
}

void SetListDialogTest::okRefusesAControllerABindingHolds()
{
    EventLog log;
    RecordingDialogs dialogs(log);
    SetListDialog dialog(dialogs, QString(), {}, SetListControls{ 7, SetListControls::kOff, 0 });
    dialog.SetControllerHolder([](int controller) {
        return controller == 7 ? QStringLiteral("the MIDI control section1.volume on channel 1") : QString();
    });
    dialog.accept(); // next song on CC 7, which a fader holds
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(log.last().startsWith(
        QStringLiteral("box ERROR|CC 7 is held by the MIDI control section1.volume on channel 1.")));

    dialog.SetControls(SetListControls{ 80, 7, 0 }); // the previous song's controller too
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    dialog.SetControls(SetListControls{ 80, 81, 0 });
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

QTEST_MAIN(SetListDialogTest)
#include "SetListDialogTest.moc"

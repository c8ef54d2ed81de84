// The set list in the window: opened from the command line and from velkor.conf, the
// large current/next display, stepping by keys (the PC keyboard's too) and clicks, failed
// entries that never stop the show, names fitted to their boxes, the window enlarged, edits
// kept per song and saved into the song's file, a file listed twice, a load during a show.
#include "UiTestSupport.h"

#include <FittedLabel.h>
#include <SetListPanel.h>
#include <StatusStrip.h>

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
#include <QSlider>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

// Three songs, "one" to "three"; song i plays section 1 with volume 100 + i and program
// 20 + i. Song "two"
// is not a state at all when broken is set.
std::string WriteShow(WindowHarness& h, bool broken = false)
{
    // The index in this array fixes each song's numbers: "one" gets volume 100 and program 20,
    // "three" gets 102 and 22. Tests tell from these which song the engine really holds.
    const char* names[] = { "one", "two", "three" };
    std::string list = "VELKOR SETLIST V1.0\r\n";
    for (int i = 0; i < 3; ++i) {
        const QString file = h.Path(QStringLiteral("%1.vka").arg(QString::fromUtf8(names[i])));
        MasterKeyboard song;
        song.sections[0].volume = 100 + i;
        song.sections[0].instrument.layers[0].program = 20 + i;
        SaveAllInOne(PathFromText(file.toStdString()), song);
        // The entry is a bare file name, found because the list is written into the same folder as
        // the songs. One side of the + must be a std::string, as two character pointers can't be
        // added.
        list += names[i] + std::string(".vka\r\n");
    }
    // This must come after the loop, which has just saved a good two.vka. The file then exists but
    // can't be read as a state, so the failure is one of content and not of a missing file.
    if (broken)
        h.WriteFile(QStringLiteral("two.vka"), "broken\r\n");
    h.WriteFile(QStringLiteral("show.vks"), list.c_str());
    // Returned as text, ready to be passed to Start as the command line argument.
    return h.Path(QStringLiteral("show.vks")).toStdString();
}

// A set list of the songs named (file base names, each file written once, song i playing
// section 1 at volume 100 + i of its first place), and lines "file<TAB>name" where a shown
// name is given.
std::string WriteList(WindowHarness& h, const QStringList& files, const QStringList& names = {})
{
    std::string list = "VELKOR SETLIST V1.0\r\n";
    for (int i = 0; i < files.size(); ++i) {
        const QString file = h.Path(files[i] + QStringLiteral(".vka"));
        // The first place wins. For "one", "two", "one" the files get volumes 100 and 101, and the
        // third pass only adds a line; without the check it would save one.vka again with 102.
        if (!QFile::exists(file)) {
            MasterKeyboard song;
            song.sections[0].volume = 100 + i;
            SaveAllInOne(PathFromText(file.toStdString()), song);
        }
        list += files[i].toStdString() + ".vka";
        // The names may be fewer than the files, and an empty one leaves its entry without a tab.
        // Passing an empty string first therefore names later entries and leaves the first with
        // its file name.
        if (i < names.size() && !names[i].isEmpty())
            list += "\t" + names[i].toStdString();
        list += "\r\n";
    }
    h.WriteFile(QStringLiteral("list.vks"), list.c_str());
    return h.Path(QStringLiteral("list.vks")).toStdString();
}

std::filesystem::path FileOf(WindowHarness& h, const char* name)
{
    return PathFromText(h.Path(QString::fromUtf8(name)).toStdString());
}

// Every drawn line inside the label's box, no more lines than it takes, and an ellipsis
// where the name was cut; what is drawn reads as the name's beginning.
void VerifyFits(const FittedLabel& label)
{
    // A failing check returns from this helper only: the test is marked failed, but its caller
    // runs on.
    const QStringList lines = label.Lines();
    // Measured with the font the label has now, so call this after the label has taken its final
    // size and font.
    const QFontMetrics metrics(label.font());
    QVERIFY(!lines.isEmpty());
    QVERIFY(lines.size() <= label.MaxLines());
    QVERIFY(lines.size() * metrics.lineSpacing() <= label.height());
    for (const QString& line : lines)
        QVERIFY2(metrics.horizontalAdvance(line) <= label.width(),
            qPrintable(QStringLiteral("%1 wider than %2").arg(line).arg(label.width())));
    // Wrapping may drop the space at a line's end, so the lines are joined with nothing between
    // them and spaces are taken out on both sides before comparing.
    QString drawn = lines.join(QString());
    drawn.remove(QLatin1Char(' '));
    QString whole = label.text();
    whole.remove(QLatin1Char(' '));
    // With an ellipsis the rest must be a true beginning of the name and strictly shorter, so an
    // ellipsis after a complete name fails. Without one, all of the name must be there.
    if (drawn.endsWith(QChar(0x2026))) {
        drawn.chop(1);
        QVERIFY2(whole.startsWith(drawn) && drawn.size() < whole.size(), qPrintable(drawn));
    } else {
        QCOMPARE(drawn, whole);
    }
}

std::string ReadText(const std::filesystem::path& path)
{
    // Binary mode keeps the line ends as they are on disk, which the comparison with velkor.conf
    // depends on. A file that can't be opened gives an empty string.
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

int Volume(WindowHarness& h)
{
    // The value is read from the engine and not from a control, so it shows which state is in use
    // whatever the window displays. The guard holds the lock until the return value has been made.
    Engine::Guard locked = h.engine.Lock();
    return locked.Keyboard().sections[0].volume;
}

void Activate(WindowHarness& h)
{
    // Start must have been called before, as it makes the window used here. Key and focus tests
    // need the window active, but a desktop that refuses it only gives a warning, and the test
    // goes on to its own checks.
    h.window->show();
    h.window->activateWindow();
    if (!QTest::qWaitForWindowActive(h.window.get()))
        qWarning("window not active");
}

} // namespace

// Qt Test runs the private slots one by one. Each test makes its own WindowHarness, writes its
// files and only then calls Start, so no test relies on what another one left behind.
class SetListPanelTest : public QObject {
    Q_OBJECT
private slots:
    void commandLineOpensTheSetListAndPlaysItsFirstSong();
    void pageKeysStepInTheWindowAndWhileThePcKeyboardPlays();
    void aClickSwitches();
    void failedEntriesAreNamedInOneBoxAndNeverStopTheShow();
    void editsStayWithTheirSongAndSaveWritesItsFile();
    void theLastSetListIsOpenedAgainFromVelkorConf();
    void aFootswitchOnTheInputThreadRedrawsTheWindow();
    void pageKeysReachTheFocusedControlWithoutASetList();
    // Qt Test pairs this with namesFitTheirBoxes by its name and runs that test once for each row
    // added here.
    void namesFitTheirBoxes_data();
    void namesFitTheirBoxes();
    void theCurrentRowStaysVisible();
    void anEnlargedWindowGivesItsRoomToTheSetList();
    void aFileListedTwiceIsOneSong();
    void aLoadDuringTheShowIsAnEditOfTheSong();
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
    // Song one's 100 shows that the state was loaded into the engine, not only named in the panel.
    QCOMPARE(Volume(h), 100);
    // Drawn that large, not only asked for: the window's dialog font may be a bitmap font.
    QVERIFY2(panel.CurrentLabel().fontInfo().pixelSize() >= 24,
        qPrintable(panel.CurrentLabel().fontInfo().family()));
    // The size is asked of fontInfo, which describes the font really used; font() would only give
    // back the one requested.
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
    // From here on the keys go to this button, the control that turns PC keys into notes, so the
    // page keys must be taken out before it plays them.
    QVERIFY(play->hasFocus());
    // Drops what the start, the first switch and the click sent, so that the count below covers
    // the three key presses only.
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
    // Three presses make two switches, from 2 to 3 and back to 2. The press at the end of the list
    // sends nothing, so two full sets of section messages are expected, not three.
    QCOMPARE(h.Bytes().size(), 2 * test::ApplyAllBytes(h.engine).size());
    QVERIFY(play->hasFocus());
}

void SetListPanelTest::aClickSwitches()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    h.ClearBytes();
    QListWidget& list = w.SetList().List();
    // visualItemRect answers in the viewport's coordinates, so the click has to go to the viewport
    // and not to the list widget.
    const QRect third = list.visualItemRect(list.item(2));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("three"));
    QCOMPARE(Volume(h), 102);
    QCOMPARE(h.Bytes(), test::ApplyAllBytes(h.engine)); // every section sent, as a load does
}

void SetListPanelTest::failedEntriesAreNamedInOneBoxAndNeverStopTheShow()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h, true) });
    Activate(h);
    QCOMPARE(h.dialogs.boxes.size(), std::size_t{ 1 }); // at the open, before the show
    QVERIFY(h.dialogs.boxes[0].text.contains(QStringLiteral("two: Bad version of 'all in one' file.")));
    QVERIFY(w.SetList().List().item(1)->text().endsWith(QStringLiteral("!")));
    // The mark is joined to the name with a no-break space; an ordinary space in the expected text
    // would not match.
    QCOMPARE(w.SetList().NextText(), QStringLiteral("two\u00A0!")); // the warning before it comes
    QVERIFY(w.SetList().ReasonText().isEmpty());
    // Found by its object name. The lookup gives null when no such label exists, hence the check
    // before it is used.
    auto* strip = w.Status().findChild<QLabel*>(QStringLiteral("setListStatus"));
    QVERIFY(strip != nullptr);
    // isHidden asks for the label's own state, so the answer doesn't depend on whether its parents
    // are on screen.
    QVERIFY(strip->isHidden());

    QTest::keyClick(&w, Qt::Key_PageDown);
    QCOMPARE(h.dialogs.boxes.size(), std::size_t{ 1 }); // no box while playing
    // The position moves onto the failed song although nothing was loaded. That lets the next Page
    // Down reach song three instead of trying song two again.
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("two"));
    QVERIFY2(w.SetList().ReasonText().contains(QStringLiteral("Bad version of 'all in one' file.")),
        qPrintable(w.SetList().ReasonText()));
    QVERIFY(w.SetList().ReasonText().contains(QStringLiteral("one plays on")));
    QVERIFY(!strip->isHidden());
    QVERIFY(strip->text().contains(QStringLiteral("Song 2 not loaded")));
    QCOMPARE(Volume(h), 100); // song one's state plays on
    QTest::keyClick(&w, Qt::Key_PageDown);
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("three"));
    QCOMPARE(Volume(h), 102);
    QVERIFY(w.SetList().ReasonText().isEmpty());
    QVERIFY(strip->isHidden());
    // The way back from three to one crosses the failed entry a second time, and this must not
    // bring up a box either.
    QTest::keyClick(&w, Qt::Key_PageUp);
    QTest::keyClick(&w, Qt::Key_PageUp);
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("one"));
    QCOMPARE(h.dialogs.boxes.size(), std::size_t{ 1 });
}

void SetListPanelTest::editsStayWithTheirSongAndSaveWritesItsFile()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    {
        Engine::Guard locked = h.engine.Lock();
        // Written straight into the engine's state, with no call to the panel. The block ends
        // before Step, so the lock isn't held during the switch.
        locked.Keyboard().sections[0].volume = 55; // an edit in the window
    }
    w.SetList().Step(1);
    QVERIFY(w.SetList().List().item(0)->text().endsWith(QStringLiteral("*")));
    w.SetList().Step(-1);
    // The file still says 100, so 55 can only come from the state kept for the song when it was
    // left.
    QCOMPARE(Volume(h), 55);
    // No file name is queued in the dialogs: saving goes to the file of the current song.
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
    // The list comes from the command line and the settings file is attached afterwards, which is
    // when the list's path gets written into it.
    h.Start({ list }).UseUserSettings(conf);
    const std::string written = ReadText(conf);
    // The missing keys are added at the end of [setlist], while nextController keeps its line and
    // its 80. A change to the order of writing or to a default value shows up here.
    QCOMPARE(written,
        "; mine\n[synth]\nsoundFont=/kept.sf2\n[setlist]\nnextController=80\nfile=" + list
            + "\npreviousController=-1\nselectChannel=0\n");
    // The first window must be gone before the second start, which plays the program being run
    // again on the same files.
    h.window.reset();

    // No list is given this time, so the song below can only come from the file= line written by
    // the first run.
    h.Start().UseUserSettings(conf);
    QCOMPARE(h.window->SetList().CurrentText(), QStringLiteral("one"));
    QCOMPARE(Volume(h), 100);
    // Opening the list again must leave the settings file as it was, byte for byte, with no key
    // added twice.
    QCOMPARE(ReadText(conf), written);
    // Held while the player's controls are read in the next line.
    Engine::Guard locked = h.engine.Lock();
    QCOMPARE(h.window->SetList().Player().Controls().nextController, 80);
}

void SetListPanelTest::aFootswitchOnTheInputThreadRedrawsTheWindow()
{
    WindowHarness h;
    const std::string list = WriteShow(h, true);
    // Binds controller 80 to the next song; without this line the presses below would not step.
    h.WriteFile(QStringLiteral("velkor.conf"), "[setlist]\nnextController=80\n");
    MainWindow& w = h.Start({ list });
    w.UseUserSettings(PathFromText(h.Path(QStringLiteral("velkor.conf")).toStdString()));
    const auto press = [&] {
        // A real second thread, because the point is that input arrives outside the window's
        // thread. It is joined before the lambda returns, so both messages have been handled by
        // then.
        std::thread input([&] {
            w.Router().OnMidiInput(MakeMsg(0xB0, 80, 127));
            // The release, value 0, must not step as well: one press goes from 1/3 to 2/3, not to
            // 3/3.
            w.Router().OnMidiInput(MakeMsg(0xB0, 80, 0));
        });
        input.join();
    };
    const std::size_t boxes = h.dialogs.boxes.size(); // the box that named song two at the open
    press(); // onto song two, which failed: its reason in the panel, song one plays on
    // The window is redrawn by its own thread some time after the input, so the check is repeated
    // while events are processed. A plain QCOMPARE here could run too early.
    QTRY_COMPARE(w.SetList().PositionText(), QStringLiteral("2/3"));
    QVERIFY(w.SetList().ReasonText().contains(QStringLiteral("Bad version of 'all in one' file.")));
    QCOMPARE(Volume(h), 100);
    press();
    QTRY_COMPARE(w.SetList().PositionText(), QStringLiteral("3/3"));
    QCOMPARE(w.SetList().CurrentText(), QStringLiteral("three"));
    QCOMPARE(w.SetList().NextText(), QString());
    // 22 is 20 + 2, the program WriteShow gave song three, so the window's own field has followed
    // the switch too.
    QTRY_COMPARE(h.Get<QLineEdit>(1044)->text(), QStringLiteral("22"));
    QCOMPARE(Volume(h), 102);
    QCOMPARE(h.dialogs.boxes.size(), boxes);
}

void SetListPanelTest::pageKeysReachTheFocusedControlWithoutASetList()
{
    // The same key is tried in two fresh windows: without a set list the slider gets it, with one
    // the set list takes it and the slider stays put.
    for (const bool withList : { false, true }) {
        WindowHarness h;
        MainWindow& w = withList ? h.Start({ WriteShow(h) }) : h.Start();
        Activate(h);
        auto* transpose = h.Get<QSlider>(ctl::kSections[0].transpose);
        transpose->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(transpose->hasFocus());
        const int before = transpose->value();
        QTest::keyClick(transpose, Qt::Key_PageDown);
        if (withList) {
            QCOMPARE(w.SetList().PositionText(), QStringLiteral("2/3"));
            QCOMPARE(transpose->value(), before);
        } else {
            // Only the distance is checked, as the direction Page Down moves a slider depends on
            // how the slider is set up.
            QCOMPARE(std::abs(transpose->value() - before), transpose->pageStep()); // an octave
            QTest::keyClick(transpose, Qt::Key_PageUp);
            QCOMPARE(transpose->value(), before);
        }
    }
}

void SetListPanelTest::namesFitTheirBoxes_data()
{
    // The column names and types must match the QFETCH lines of the test.
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("next");
    QTest::addRow("file names without spaces")
        << QStringLiteral("05_brass_3w_strings_and_choir_layered_for_the_finale")
        << QStringLiteral("06-pads-warm.dark.evolving.long.variant.final");
    QTest::addRow("a long sentence") << QStringLiteral(
        "The Long And Winding Road To The Very End Of The Second Set With Brass And Strings")
                                     << QStringLiteral(
                                            "Next song with a long, long name that goes on and on and on");
    // No space or punctuation to break at, and wide letters: the cut has to fall inside the word.
    QTest::addRow("one endless word") << QString(80, QLatin1Char('W')) << QString(60, QLatin1Char('m'));
    // Short enough to be drawn whole, so this row covers the branch of VerifyFits without an
    // ellipsis.
    QTest::addRow("short") << QStringLiteral("Intro") << QStringLiteral("Ballad");
}

void SetListPanelTest::namesFitTheirBoxes()
{
    QFETCH(QString, current);
    QFETCH(QString, next);
    WindowHarness h;
    QStringList files;
    for (int i = 0; i < 12; ++i)
        files.append(QStringLiteral("song%1").arg(i));
    // The empty first name leaves entry 0 as "song0"; entries 1 and 2 get the names under test.
    // One step then shows both at once, one as current and one as next.
    MainWindow& w = h.Start({ WriteList(h, files, { QString(), current, next }) });
    Activate(h);
    // ctest runs this at scale 1 and, through QT_SCALE_FACTOR, at scale 2.
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
        ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
        : 1.0;
    // Makes sure the scale asked for is really in effect; otherwise the second run would only
    // repeat the first.
    QCOMPARE(w.devicePixelRatioF(), scale);
    SetListPanel& panel = w.SetList();
    panel.Step(1);
    QCOMPARE(panel.CurrentText(), current);
    // Only the beginning is compared, since the panel may add a mark after the name, as it does
    // for failed songs.
    QVERIFY(panel.NextText().startsWith(next));
    // Lets pending layout and resize events finish before the drawn lines are measured.
    QCoreApplication::processEvents();
    VerifyFits(panel.CurrentLabel());
    VerifyFits(panel.NextLabel());
    // Every row but "short" gets here; the shortest of them, the one starting with "05_", has 52
    // characters. Names this long must have been cut.
    if (current.size() > 50)
        QVERIFY(panel.CurrentLabel().Lines().last().endsWith(QChar(0x2026)));
    if (current.startsWith(QStringLiteral("05_")))
        QVERIFY(panel.CurrentLabel().Lines().first().endsWith(QLatin1Char('_'))); // cut between parts
    // The labels stay inside the panel, and the list keeps its current row in view.
    for (const QWidget* label :
        { static_cast<QWidget*>(&panel.CurrentLabel()), static_cast<QWidget*>(&panel.NextLabel()) })
        QVERIFY(panel.rect().contains(label->geometry()));
    QListWidget& list = panel.List();
    // Repeated until it holds, as the list may scroll only when later events are handled.
    QTRY_VERIFY(list.viewport()->rect().contains(list.visualItemRect(list.currentItem())));
}

void SetListPanelTest::theCurrentRowStaysVisible()
{
    WindowHarness h;
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files.append(QStringLiteral("%1_song").arg(i, 2, 10, QLatin1Char('0')));
    MainWindow& w = h.Start({ WriteList(h, files) });
    Activate(h);
    QListWidget& list = w.SetList().List();
    // Far down, the very last row, then back near the top, so that the list has to follow in both
    // directions.
    for (const int target : { 30, 39, 2 }) {
        w.SetList().SelectEntry(target);
        QCOMPARE(list.currentRow(), target);
        QTRY_VERIFY2(list.viewport()->rect().contains(list.visualItemRect(list.currentItem())),
            qPrintable(QString::number(target)));
    }
    QVERIFY(list.height() >= 3 * list.fontMetrics().height());
}

void SetListPanelTest::anEnlargedWindowGivesItsRoomToTheSetList()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    Activate(h);
    // The place of every direct child except the panel and the status strip, taken before the
    // resize. None of them may move when the window grows.
    std::vector<std::pair<QWidget*, QRect>> specified;
    for (QWidget* child : w.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != &w.SetList() && child != &w.Status())
            specified.emplace_back(child, child->geometry());
    const QSize base = w.size();
    const QRect panel = w.SetList().geometry();
    const int pixels = w.SetList().CurrentLabel().fontInfo().pixelSize();

    w.SetWindowSize(base + QSize(500, 300));
    QCOMPARE(w.size(), base + QSize(500, 300));
    // The panel keeps its corner and takes all of the extra 500 by 300.
    QCOMPARE(w.SetList().geometry(), QRect(panel.topLeft(), panel.size() + QSize(500, 300)));
    // The strip moves down by the 300, spans the new width and keeps its own height.
    QCOMPARE(w.Status().geometry(), QRect(0, panel.height() + 300, w.width(), w.Status().height()));
    QVERIFY(w.SetList().CurrentLabel().fontInfo().pixelSize() > pixels);
    for (const auto& [child, geometry] : specified)
        QCOMPARE(child->geometry(), geometry);
    QCOMPARE(w.minimumSize(), w.maximumSize()); // still no sizing border
    QCoreApplication::processEvents();
    VerifyFits(w.SetList().CurrentLabel());

    w.SetWindowSize(QSize(10, 10)); // never below the size it opened with
    QCOMPARE(w.size(), base);
    QCOMPARE(w.SetList().geometry(), panel);
    // The font follows the size both ways, so it must come back to the same pixel size and not
    // just get smaller.
    QCOMPARE(w.SetList().CurrentLabel().fontInfo().pixelSize(), pixels);
    // The large view fills the screen's free area, and goes back.
    w.SetList().LargeViewButton().click();
    QVERIFY(w.width() >= base.width());
    // Whatever the screen's size, the panel gets everything to the right of the place where it
    // began.
    QVERIFY(w.SetList().width() == w.width() - panel.left());
    w.SetList().LargeViewButton().click();
    QCOMPARE(w.size(), base);
}

void SetListPanelTest::aFileListedTwiceIsOneSong()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteList(h, { "one", "two", "one" }) });
    SetListPanel& panel = w.SetList();
    // Reads the text of the row itself, where a trailing "*" marks an edited song.
    const auto marked = [&](int row) { return panel.List().item(row)->text().endsWith(QStringLiteral("*")); };
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[0].volume = 55; // an edit of song one
    }
    panel.Step(1);
    QVERIFY(marked(0) && marked(2)); // both entries are the edited song
    QVERIFY(!marked(1));
    panel.Step(1); // the third entry plays the edit
    // Song two, at volume 101, was loaded in between, so the 55 was brought back from the state
    // both entries share.
    QCOMPARE(Volume(h), 55);
    // Listed once, under the number of its first entry, though entry 3 is the one playing.
    QCOMPARE(panel.EditedSongs(), QStringList{ QStringLiteral("1. one") });
    h.Get<QPushButton>(ctl::kAllInOneSave)->click(); // saved from the third entry
    MasterKeyboard saved;
    LoadAllInOne(FileOf(h, "one.vka"), saved);
    QCOMPARE(saved.sections[0].volume, 55);
    QVERIFY(!marked(0) && !marked(2));
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[0].volume = 60;
    }
    // Goes from the third entry straight to the first. The 60 set a moment ago must be there, not
    // the 55 that was saved to the file.
    panel.SelectEntry(0); // the first entry is the same song: the new edit is there
    QCOMPARE(Volume(h), 60);
    QVERIFY(marked(0) && marked(2));
    panel.SelectEntry(1);
    // Song two still has the 101 WriteList gave it, so sharing a state is limited to entries of
    // the same file.
    QCOMPARE(Volume(h), 101);
    QVERIFY(marked(0) && marked(2) && !marked(1));
}

void SetListPanelTest::aLoadDuringTheShowIsAnEditOfTheSong()
{
    WindowHarness h;
    MainWindow& w = h.Start({ WriteShow(h) });
    SetListPanel& panel = w.SetList();
    MasterKeyboard other;
    other.sections[0].volume = 42;
    SaveAllInOne(FileOf(h, "other.vka"), other);
    panel.Step(1); // song two
    // The answer for the file dialog that Load opens; it has to be queued before the click.
    h.dialogs.openNames = { h.Path(QStringLiteral("other.vka")) };
    h.Get<QPushButton>(ctl::kAllInOneLoad)->click();
    QCOMPARE(Volume(h), 42);
    QCOMPARE(panel.CurrentText(), QStringLiteral("two")); // still the song
    QCOMPARE(panel.LoadedText(), QStringLiteral("Loaded: other.vka"));
    // The song is marked while it is still the current one, without a step away from it, so the
    // mark may appear a little later.
    QTRY_VERIFY(panel.List().item(1)->text().endsWith(QStringLiteral("*")));
    // The window goes on naming two.vka and not the file just loaded, which is also where Save
    // will write.
    QCOMPARE(h.Get<QLabel>(ctl::kAllInOneFileName)->text(), h.Path(QStringLiteral("two.vka")));
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[0].volume = 43; // and edited further
    }
    panel.Step(1);
    // Leaving and coming back must restore 43: not the 42 that was loaded, nor the 101 in two.vka.
    panel.Step(-1); // the edit stays with song two
    QCOMPARE(Volume(h), 43);
    h.Get<QPushButton>(ctl::kAllInOneSave)->click();
    MasterKeyboard two;
    LoadAllInOne(FileOf(h, "two.vka"), two);
    QCOMPARE(two.sections[0].volume, 43);
    MasterKeyboard untouched;
    LoadAllInOne(FileOf(h, "other.vka"), untouched);
    // The file that was loaded is only a source, and saving the song leaves it alone.
    QCOMPARE(untouched.sections[0].volume, 42);
    QVERIFY(!panel.List().item(1)->text().endsWith(QStringLiteral("*")));
    // Once saved, the song and its file agree again, so the note about the loaded file goes
    // together with the mark.
    QVERIFY(panel.LoadedText().isEmpty());
    QVERIFY(h.dialogs.boxes.empty());
}

// Supplies main and the application object. The .moc file is included after it because a class
// with Q_OBJECT declared in a .cpp file needs its generated code in the same file.
QTEST_MAIN(SetListPanelTest)
#include "SetListPanelTest.moc"

// The window as assistive technology reads it: every control named by its caption or label
// with the layer, section or group it belongs to, lists by their label and not their entry,
// sliders described with the value they stand at, and the set list reached from the keyboard.
#include "UiTestSupport.h"

#include <Accessibility.h>
#include <ConfigDialog.h>
#include <GroupFrame.h>
#include <SetListPanel.h>
#include <TrackBar.h>

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>

using namespace velkor;
using velkor::test::WindowHarness;

namespace {

QString Read(QWidget* widget, QAccessible::Text text)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible != nullptr ? accessible->text(text) : QStringLiteral("<no interface>");
}

QString NameOf(QWidget* widget) { return Read(widget, QAccessible::Name); }

// Keyboard focus needs an active window: without one QApplication::focusWidget() is null. A window
// that does not become active in time only brings a warning, and the checks that follow decide the
// result.
void Activate(WindowHarness& h)
{
    h.window->show();
    h.window->activateWindow();
    if (!QTest::qWaitForWindowActive(h.window.get()))
        qWarning("window not active");
}

// The mnemonic letter of a caption ("Section &1" is '1'); none without a single "&".
QChar Mnemonic(const QString& text)
{
    // Stops one short of the end so that text[i + 1] exists; a trailing "&" or an empty text
    // therefore has no mnemonic.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        // Lower case, so that "&S" and "&s" count as the same letter, as they do with Alt held.
        if (text[i + 1] != QLatin1Char('&'))
            return text[i + 1].toLower();
        // Steps over the second "&" of a literal "&&". In "Rock && &roll" the pair at 5 and 6 is
        // passed and the "&" at 8 gives 'r'; without the step the "&" at 6 would give the space
        // after it.
        ++i;
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order declared here, except that names_data is no test
// itself: it supplies the rows names() runs through. Tests that need a window build their own
// harness, so no value or focus carries over from one to the next.
class AccessibilityTest : public QObject {
    Q_OBJECT
private slots:
    void everyControlIsNamedOnce();
    void names_data();
    void names();
    void listsKeepTheirNameWhateverTheyShow();
    void captionsRead();
    void framesAreGroupsNamedByTheirCaption();
    void sliderDescriptionsFollowTheValue();
    void setListReachedByTabAndItsMnemonics();
};

// Walks the layout templates and not a list of its own, so a control added to either layout is
// checked without a change here.
void AccessibilityTest::everyControlIsNamedOnce()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    RecordingMidiService midi;
    ConfigDialog config(midi, ConfigChoice{});
    const std::pair<const DialogTemplate*, const DialogControls*> windows[] = {
        { &MainWindowTemplate(), &w.Controls() },
        { &ConfigDialog::Template(), &config.Controls() },
    };
    for (const auto& [layout, controls] : windows) {
        // One set for each window: a name must be unique within its window, but the main window
        // and the dialog may share one.
        QSet<QString> seen;
        for (const ControlSpec& control : layout->controls) {
            if (control.kind == ControlKind::Label || control.id == ctl::kStatic)
                continue;
            const QString name = NameOf(controls->Widget(control.id));
            QVERIFY2(!name.isEmpty(), qPrintable(QString::number(control.id)));
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen.insert(name);
        }
    }
}

// The tables count from 0 and the spoken names from 1: kLayerRows[2] is "layer 3", kSections[1] is
// "Section 2".
void AccessibilityTest::names_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("name");
    QTest::newRow("program of layer 3") << ctl::kLayerRows[2].program << "Program, layer 3";
    QTest::newRow("act box of layer 4") << ctl::kLayerRows[3].active << "Active, layer 4";
    QTest::newRow("bank of layer 1") << ctl::kLayerRows[0].bank << "Bank, layer 1";
    QTest::newRow("velocity of layer 2") << ctl::kLayerRows[1].velocity << "Velocity, layer 2";
    QTest::newRow("transposition of layer 1") << ctl::kLayerRows[0].transpose << "Transposition, layer 1";
    QTest::newRow("bend down of layer 1") << ctl::kLayerRows[0].bendDown << "Pitch bend down, layer 1";
    QTest::newRow("bend up of layer 4") << ctl::kLayerRows[3].bendUp << "Pitch bend up, layer 4";
    QTest::newRow("delay of layer 2") << ctl::kLayerRows[1].delay << "Delay, layer 2";
    QTest::newRow("name field") << ctl::kName << "Name";
    QTest::newRow("set") << ctl::kSet << "SET";
    // The group's caption follows the button's after a comma here, while "Clear" in the next row
    // is expected without one.
    QTest::newRow("instrument load") << ctl::kInstrumentLoad << "Load, Instrument";
    QTest::newRow("instrument clear") << ctl::kInstrumentClear << "Clear";
    QTest::newRow("all in one save") << ctl::kAllInOneSave << "Save, All in one";
    QTest::newRow("keyboard save as") << ctl::kKeyboardSaveAs << "SaveAs, MasterKeyboard";
    QTest::newRow("touch response") << ctl::kTouchResponse << "Touch response";
    QTest::newRow("velocity offset") << ctl::kVelocityOffset << "Velocity offset";
    QTest::newRow("section button") << ctl::kSections[1].select << "Section 2";
    QTest::newRow("on/off of section 1") << ctl::kSections[0].active << "On, section 1";
    QTest::newRow("sus of section 3") << ctl::kSections[2].sustain << "SUS, section 3";
    QTest::newRow("pb of section 2") << ctl::kSections[1].pitchBend << "PB, section 2";
    QTest::newRow("controllers through of section 1")
        << ctl::kSections[0].controllersThrough << "Controllers through, section 1";
    QTest::newRow("volume of section 2") << ctl::kSections[1].volume << "Volume, section 2";
    QTest::newRow("reverb of section 3") << ctl::kSections[2].reverb << "Reverb, section 3";
    QTest::newRow("chorus of section 1") << ctl::kSections[0].chorus << "Chorus, section 1";
    QTest::newRow("transposition of section 3") << ctl::kSections[2].transpose << "Transposition, section 3";
    QTest::newRow("pc keyboard") << ctl::kPlayPcKeyboard << "Play to PC keyb";
    QTest::newRow("reset") << ctl::kReset << "Reset";
    QTest::newRow("keyboard picture") << ctl::kKeyboardPicture << "Keyboard";
}

// Runs once for each row of names_data, each time with a fresh window.
void AccessibilityTest::names()
{
    QFETCH(int, id);
    QFETCH(QString, name);
    WindowHarness h;
    MainWindow& w = h.Start();
    QCOMPARE(NameOf(w.Controls().Widget(id)), name);
}

void AccessibilityTest::listsKeepTheirNameWhateverTheyShow()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    auto* list = h.Get<QComboBox>(ctl::kLayerRows[0].bendDown);
    // The entry is changed before the name is read, so a name taken from the entry shown would
    // fail below.
    list->setCurrentIndex(3); // "VolDw"
    QCOMPARE(NameOf(list), QStringLiteral("Pitch bend down, layer 1"));
    QVERIFY(!Read(list, QAccessible::Description).isEmpty()); // what the column does

    RecordingMidiService midi;
    ConfigChoice choice;
    choice.inSelection = 0;
    choice.outSelection = 0;
    ConfigDialog config(midi, choice);
    QCOMPARE(NameOf(config.InList()), QStringLiteral("MIDI IN device"));
    QCOMPARE(NameOf(config.OutList()), QStringLiteral("MIDI OUT device"));
    QCOMPARE(NameOf(config.Box(ConfigDialog::kBankSelect)), QStringLiteral("Bank selection (MSB,LSB)"));
    (void)w;
}

// Checks PlainCaption on bare strings, with no window: a single "&" and a closing colon go, and
// "&&" becomes one "&". A line break turns into a space between words ("to\nPC") but vanishes
// between single letters ("S\nE\nT").
void AccessibilityTest::captionsRead()
{
    QCOMPARE(PlainCaption(QStringLiteral("&Play to\nPC keyb")), QStringLiteral("Play to PC keyb"));
    QCOMPARE(PlainCaption(QStringLiteral("S\nE\nT")), QStringLiteral("SET"));
    QCOMPARE(PlainCaption(QStringLiteral("MIDI IN device:")), QStringLiteral("MIDI IN device"));
    QCOMPARE(PlainCaption(QStringLiteral("Rock && roll")), QStringLiteral("Rock & roll"));
}

void AccessibilityTest::framesAreGroupsNamedByTheirCaption()
{
    WindowHarness h;
    MainWindow& w = h.Open();
    QStringList names;
    for (GroupFrame* frame : w.findChildren<GroupFrame*>()) {
        QCOMPARE(QAccessible::queryAccessibleInterface(frame)->role(), QAccessible::Grouping);
        names.append(NameOf(frame));
    }
    // Sorted so that the comparison does not hang on the order of the object tree. The whole list
    // is compared, so an extra, missing or unnamed frame fails too.
    names.sort();
    // A section's frame has no caption: its section button names it.
    QCOMPARE(names,
        QStringList({ "All in one", "Instrument", "MasterKeyboard", "Section 1", "Section 2", "Section 3" }));
}

// Changes the value by a load, a key and the mouse in turn, reading the description anew after
// each, since a description set only once or only on a signal would go stale.
void AccessibilityTest::sliderDescriptionsFollowTheValue()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    auto* volume = h.Get<TrackBar>(ctl::kSections[0].volume);
    const auto description = [&] { return Read(volume, QAccessible::Description); };
    // The starting value is taken from the slider, so the test does not depend on what the default
    // is.
    QCOMPARE(description(), QStringLiteral("Volume of section 1: %1 (0 to 127)").arg(volume->value()));

    // A load: the record shown through ShowKeyboard, the slider's signals blocked.
    {
        // The braces release the engine before ShowKeyboard runs.
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[0].volume = 40;
    }
    // With signals blocked, a description that hung on valueChanged alone would still show the old
    // number here.
    w.Keyboard().ShowKeyboard();
    QCOMPARE(description(), QStringLiteral("Volume of section 1: 40 (0 to 127)"));
    QCOMPARE(volume->toolTip(), description());

    // The keyboard.
    Activate(h);
    volume->setFocus(Qt::TabFocusReason);
    // One step of the arrow key: 40 becomes 41.
    QTest::keyClick(volume, Qt::Key_Right);
    QCOMPARE(volume->value(), 41);
    QCOMPARE(description(), QStringLiteral("Volume of section 1: 41 (0 to 127)"));

    // The mouse: a click beside the thumb pages towards it.
    QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(volume->width() - 2, volume->height() / 2));
    // Only the direction is checked, since the size of a page is not this test's concern.
    QVERIFY(volume->value() > 41);
    QCOMPARE(description(), QStringLiteral("Volume of section 1: %1 (0 to 127)").arg(volume->value()));

    // The transposition slider stands upside down.
    auto* transpose = h.Get<TrackBar>(ctl::kSections[2].transpose);
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().sections[2].transpose = 7;
    }
    w.Keyboard().ShowKeyboard();
    // The text must give the record's 7 as "+7", whatever position the reversed slider holds for
    // it.
    QCOMPARE(Read(transpose, QAccessible::Description),
        QStringLiteral("Transposition of section 3: +7 semitones (-36 to +36)"));
}

void AccessibilityTest::setListReachedByTabAndItsMnemonics()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    Activate(h);
    QListWidget& songs = w.SetList().List();
    // Takes the first push button found in the panel; the name compared below confirms that it is
    // the expected one.
    auto* button = w.SetList().findChild<QPushButton*>();
    QVERIFY(button != nullptr);
    QCOMPARE(NameOf(&songs), QStringLiteral("Songs"));
    QCOMPARE(NameOf(button), QStringLiteral("Set list..."));

    // Round the tab chain once from the Reset button, the last control of the layout.
    w.Controls().Widget(ctl::kReset)->setFocus(Qt::TabFocusReason);
    QList<QWidget*> chain;
    // The empty chain lets the first pass run, when focus still stands on Reset; after that, focus
    // back on Reset ends the loop. The bound of 200 ends it if focus never returns there.
    for (int i = 0; i < 200 && (chain.isEmpty() || QApplication::focusWidget() != chain.front()); ++i) {
        chain.append(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(chain.contains(&songs));
    QVERIFY(chain.contains(button));
    // Both positions are counted from Reset, so this says Tab reaches the songs before the button.
    QVERIFY(chain.indexOf(button) > chain.indexOf(&songs));

    // Every mnemonic of the window is its own.
    QHash<QChar, QString> letters;
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        QString text;
        // A label's mnemonic acts only through its buddy, so a label without one leaves the text
        // empty and is passed over.
        if (auto* b = qobject_cast<QAbstractButton*>(widget))
            text = b->text();
        else if (auto* l = qobject_cast<QLabel*>(widget); l != nullptr && l->buddy() != nullptr)
            text = l->text();
        const QChar letter = Mnemonic(text);
        if (letter.isNull())
            continue;
        // On a clash the message gives both captions, the one stored first and the one just met.
        QVERIFY2(!letters.contains(letter),
            qPrintable(QStringLiteral("%1 and %2").arg(letters.value(letter), text)));
        letters.insert(letter, text);
    }
    // Lower case, as Mnemonic returns them; these are the two letters pressed below.
    QVERIFY(letters.contains(QLatin1Char('l')));
    QVERIFY(letters.contains(QLatin1Char('s')));

    // Alt+S goes to the songs, Alt+L opens the set-list dialog.
    w.Controls().Widget(ctl::kName)->setFocus(Qt::TabFocusReason);
    // Focus was put on the name field first, so finding it on the songs can only be the work of
    // Alt+S.
    QTest::keyClick(&w, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), &songs);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_L, Qt::AltModifier);
    // A mnemonic clicks as a button does when it is animated: after a moment.
    QTRY_COMPARE(h.dialogs.ran, QStringList{ QStringLiteral("Set list") });
}

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is declared in this source file and not in a header.
QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"

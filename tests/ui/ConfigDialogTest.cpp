// The configuration dialog and the configuration command: the layout of dialog 130, the
// two device lists, the check boxes and their values, and what OK does to the
// configuration, the editor and the devices.
#include "CommandFixture.h"

#include <ConfigDialog.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::CommandHarness;

namespace {

using Names = std::vector<std::string>;

// Reads the texts in index order, so comparing the result with an expected list checks both
// content and order. A list without entries gives an empty QStringList.
QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    return items;
}

// Builds a whole configuration file: the version line, the input name, the output name, then one
// line for each of the five options. Callers that pass their own options must supply all five
// lines with their newlines, as nothing is added after them.
QByteArray ConfigText(const char* in, const char* out, const char* options = "0\n0\n0\n0\n0\n")
{
    return QByteArray("VELKOR V1.23\n") + in + '\n' + out + '\n' + options;
}

// A window whose configuration file names the given devices, with the command run over it.
struct Fixture {
    // The defaults give one port of each kind, with the output in use and the input side on "Only
    // PC keyboard", which is entry 0 of the input list and not a port.
    explicit Fixture(const QByteArray& config = ConfigText("Only PC keyboard", "Test Out"),
        Names inputs = { "Test In" }, Names outputs = { "Test Out" })
        : h(config.constData(), std::move(inputs), std::move(outputs))
    {
    }

    // The user's part: edit changes the open dialog, then OK (or Cancel) is pressed.
    void Answer(std::function<void(ConfigDialog&)> edit, bool ok = true)
    {
        // The handler runs when the command opens its dialog, so Answer must come before Run. It
        // owns the edit function by move, while anything the edit captures by reference has to
        // live until Run returns.
        h.dialogs.onRun = [edit = std::move(edit), ok](QDialog& dialog) {
            auto& config = static_cast<ConfigDialog&>(dialog);
            // An empty function is allowed: Answer({}) means that the user presses the button
            // without touching anything.
            if (edit)
                edit(config);
            // The button is clicked instead of setting a result, so the choice passes through the
            // dialog's own handling of OK or Cancel, and the result handed back is the one the
            // dialog arrived at.
            config.Controls().Get<QPushButton>(ok ? ctl::kOk : ctl::kClose)->click();
            return config.result();
        };
    }
    void Run()
    {
        // Log and MIDI record are emptied first, so that what a test compares comes from this run
        // alone and not from the start of the window or an earlier run.
        h.log.clear();
        h.midi.Clear();
        RunConfiguration(h.engine, h.midi, h.window->Devices(), *h.spy, h.dialogs, changed);
    }
    // Returns a copy taken under the engine lock. Tests can compare it, or keep it as the state
    // before a run, without holding the lock while the command works.
    Config Stored()
    {
        return h.Locked([](Engine::Guard& e) { return e.Configuration(); });
    }

    CommandHarness h;
    // Handed to the command, which raises it when the configuration differs after OK. Tests may
    // set it beforehand to see that an earlier true survives.
    bool changed = false;
};

// First entry of every expected log here. After Cancel it is also the last one, since nothing
// follows the dialog.
const QString kRun = QStringLiteral("run Configuration");

} // namespace

class ConfigDialogTest : public QObject {
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void deviceLists_data();
    void deviceLists();
    void initialSelection_data();
    void initialSelection();
    void okTakesTheChoiceOver();
    void okWithoutChangeStillReopens();
    void cancelChangesNothing();
    void eachBoxIsItsOption_data();
    void eachBoxIsItsOption();
    void storedValueRule_data();
    void storedValueRule();
    void noOutputDevice();
    void undefinedInputStaysUndefined();
    void failedReopenKeepsTheChoice();
    void programNumbersFollowTheOption();
    void localControlFollowsTheNewValue();
    void onlyPcKeyboardClosesTheInput();
};

// Each row gives a control's id, its caption and its rectangle in dialog units, not pixels. The
// lists carry an empty caption, which is not compared.
void ConfigDialogTest::layout_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("units");
    QTest::newRow("MIDI IN list") << 1003 << "" << QRect(68, 2, 114, 66);
    QTest::newRow("MIDI OUT list") << 1004 << "" << QRect(68, 18, 114, 64);
    QTest::newRow("program numbers") << 1092 << "Program numbers 1 to 128 (instead 0 to 127)"
                                     << QRect(2, 33, 180, 10);
    QTest::newRow("bank selection") << 1086 << "Bank selection (MSB,LSB)" << QRect(2, 43, 100, 10);
    QTest::newRow("controllers") << 1094 << "All controller messages let through" << QRect(2, 53, 123, 10);
    QTest::newRow("local control") << 1093 << "Send local control off/on to MIDI OUT"
                                   << QRect(2, 63, 180, 10);
    QTest::newRow("last digit") << 1087 << "Accept only last digit from program change input msg"
                                << QRect(2, 73, 180, 10);
    QTest::newRow("OK") << 1 << "OK" << QRect(130, 87, 52, 14);
    QTest::newRow("Cancel") << 2 << "Cancel" << QRect(71, 87, 50, 14);
    // The two labels share one id, so that id cannot find them; layout() picks them by their text
    // instead.
    QTest::newRow("MIDI IN label") << -1 << "MIDI IN device:" << QRect(2, 2, 56, 8);
    QTest::newRow("MIDI OUT label") << -1 << "MIDI OUT device:" << QRect(2, 18, 59, 8);
}

void ConfigDialogTest::layout()
{
    QFETCH(int, id);
    QFETCH(QString, caption);
    QFETCH(QRect, units);
    RecordingMidiService midi;
    ConfigDialog dialog(midi, ConfigChoice{});
    // Dialog units depend on the font, so the expected pixels are worked out from this dialog's
    // own base units. Fixed pixel numbers would tie the test to one font setup.
    const DialogBaseUnits base = dialog.BaseUnits();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));
    QCOMPARE(dialog.size(), QSize(DialogX(184, base), DialogY(103, base)));

    const QRect expected = MapDialogRect(units.x(), units.y(), units.width(), units.height(), base);
    QWidget* widget = nullptr;
    if (id == ctl::kStatic) {
        // If no label has the caption, widget stays null and the QVERIFY below reports it before
        // anything is dereferenced.
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text() == caption)
                widget = label;
    } else {
        widget = dialog.findChild<QWidget*>(DialogControls::ObjectName(id));
    }
    QVERIFY(widget != nullptr);
    // Lists leave the test early: their height can't match the template, and they have no caption
    // or default state to check.
    if (auto* list = qobject_cast<QComboBox*>(widget)) {
        // The template's height is that of the opened list.
        QCOMPARE(list->geometry().topLeft(), expected.topLeft());
        QCOMPARE(list->width(), expected.width());
        QVERIFY(list->height() < expected.height());
        QCOMPARE(list->isEditable(), false);
        return;
    }
    QCOMPARE(widget->geometry(), expected);
    // Covers check boxes as well as push buttons. Labels need no such check, as their caption is
    // what found them.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), caption);
    // Exactly one of the two push buttons, OK, may be the default; the row for Cancel expects
    // false here.
    if (auto* push = qobject_cast<QPushButton*>(widget))
        QCOMPARE(push->isDefault(), id == ctl::kOk);
}

void ConfigDialogTest::deviceLists_data()
{
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QStringList>("outputs");
    QTest::addColumn<QStringList>("inItems");
    QTest::addColumn<QStringList>("outItems");
    // In the port layer's order, not sorted.
    QTest::newRow("two of each") << QStringList{ "Zeta keys", "Alpha keys" }
                                 << QStringList{ "Synth 2", "Synth 1" }
                                 << QStringList{ "Only PC keyboard", "Zeta keys", "Alpha keys" }
                                 << QStringList{ "Synth 2", "Synth 1" };
    QTest::newRow("no input") << QStringList{} << QStringList{ "Synth" } << QStringList{ "Only PC keyboard" }
                              << QStringList{ "Synth" };
    // One input exists in this row, yet the input list is expected without even its "Only PC
    // keyboard" entry: with no output port neither list is filled.
    QTest::newRow("no output: both empty")
        << QStringList{ "Keys" } << QStringList{} << QStringList{} << QStringList{};
}

void ConfigDialogTest::deviceLists()
{
    QFETCH(QStringList, inputs);
    QFETCH(QStringList, outputs);
    QFETCH(QStringList, inItems);
    QFETCH(QStringList, outItems);
    Names in, out;
    for (const QString& name : inputs)
        in.push_back(name.toStdString());
    for (const QString& name : outputs)
        out.push_back(name.toStdString());
    RecordingMidiService midi(in, out);
    ConfigChoice choice;
    // Both selections ask for entry 0. In the row without outputs there is no such entry, so the
    // lists must end at -1, which the last two checks look at.
    choice.inSelection = 0;
    choice.outSelection = 0;
    ConfigDialog dialog(midi, choice);
    QCOMPARE(Items(dialog.InList()), inItems);
    QCOMPARE(Items(dialog.OutList()), outItems);
    if (outputs.isEmpty()) {
        QCOMPARE(dialog.InList()->currentIndex(), -1);
        QCOMPARE(dialog.OutList()->currentIndex(), -1);
    }
}

// The input list has "Only PC keyboard" in front of the ports, so two inputs give entries 0 to 2,
// while two outputs give 0 and 1. "last of each" therefore means 2 and 1, that is "In 2" and "Out
// 2".
void ConfigDialogTest::initialSelection_data()
{
    QTest::addColumn<int>("inSelection");
    QTest::addColumn<int>("outSelection");
    QTest::addColumn<int>("inShown");
    QTest::addColumn<int>("outShown");
    QTest::newRow("PC keyboard, first output") << 0 << 0 << 0 << 0;
    QTest::newRow("last of each") << 2 << 1 << 2 << 1;
    QTest::newRow("undefined") << -1 << -1 << -1 << -1;
    // 3 and 2 are the first indexes past the end of each list. They must show nothing selected,
    // and not be pulled back to the last entry.
    QTest::newRow("beyond the lists") << 3 << 2 << -1 << -1;
}

void ConfigDialogTest::initialSelection()
{
    QFETCH(int, inSelection);
    QFETCH(int, outSelection);
    QFETCH(int, inShown);
    QFETCH(int, outShown);
    RecordingMidiService midi({ "In 1", "In 2" }, { "Out 1", "Out 2" });
    ConfigChoice choice;
    choice.inSelection = inSelection;
    choice.outSelection = outSelection;
    ConfigDialog dialog(midi, choice);
    QCOMPARE(dialog.InList()->currentIndex(), inShown);
    QCOMPARE(dialog.OutList()->currentIndex(), outShown);
}

void ConfigDialogTest::okTakesTheChoiceOver()
{
    Fixture f(
        ConfigText("Only PC keyboard", "Synth 1"), { "Zeta keys", "Alpha keys" }, { "Synth 2", "Synth 1" });
    // "Synth 1" is the second output port, so the name in the file has been turned into index 1.
    // This is the port that must be closed later.
    QCOMPARE(f.Stored().midiOutDevice, 1);
    // A QCOMPARE that fails in this lambda leaves only the lambda: the selections below it are
    // skipped, but OK is still pressed and the test goes on.
    f.Answer([](ConfigDialog& dialog) {
        QCOMPARE(dialog.InList()->currentIndex(), 0);
        QCOMPARE(dialog.OutList()->currentIndex(), 1);
        // Entry 2 of the input list is the second port, "Alpha keys", because entry 0 is the PC
        // keyboard. The output list has no such extra entry, so its 0 is the first port, "Synth
        // 2".
        dialog.InList()->setCurrentIndex(2);
        dialog.OutList()->setCurrentIndex(0);
    });
    f.Run();
    const Config config = f.Stored();
    QCOMPARE(config.midiInSelection, 2);
    QCOMPARE(GetText(config.midiInName), std::string_view("Alpha keys"));
    QCOMPARE(config.midiOutDevice, 0);
    QCOMPARE(GetText(config.midiOutName), std::string_view("Synth 2"));
    QVERIFY(f.changed);
    // The order matters: the editor is brought in line with the new configuration before the
    // sections are sent.
    QCOMPARE(f.h.log, (QStringList{ kRun, "UpdateBankFields", "ShowInstrument", "ApplyAllSections" }));
    // The old output closed, the chosen input and output open, every section sent to it.
    const auto entries = f.h.midi.Entries();
    QVERIFY(entries.size() >= 2);
    QCOMPARE(entries[0].kind, RecordingMidiService::Kind::Reset);
    // Port 1 is the old choice and port 0 the new one, so the first and the last entry together
    // show that the reset went to the old device and the sections to the new.
    QCOMPARE(entries[0].port, 1);
    QCOMPARE(entries[1].kind, RecordingMidiService::Kind::Close);
    QCOMPARE(f.h.midi.OpenInputs(), 1);
    QCOMPARE(f.h.midi.Bytes(), test::ApplyAllBytes(f.h.engine));
    QCOMPARE(entries.back().port, 0);
}

void ConfigDialogTest::okWithoutChangeStillReopens()
{
    // Run with the flag both ways: OK without an edit must neither raise a false flag nor clear a
    // true one that stands for earlier unsaved changes.
    for (const bool changedBefore : { false, true }) {
        Fixture f;
        f.changed = changedBefore;
        const Config before = f.Stored();
        f.Answer({});
        f.Run();
        QVERIFY(f.Stored() == before);
        QCOMPARE(f.changed, changedBefore);
        const auto entries = f.h.midi.Entries();
        QVERIFY(entries.size() >= 2);
        // Although nothing differs, the output is still reset, closed and given all the sections
        // again.
        QCOMPARE(entries[0].kind, RecordingMidiService::Kind::Reset);
        QCOMPARE(entries[1].kind, RecordingMidiService::Kind::Close);
        QCOMPARE(f.h.midi.Bytes(), test::ApplyAllBytes(f.h.engine));
    }
}

void ConfigDialogTest::cancelChangesNothing()
{
    Fixture f;
    const Config before = f.Stored();
    f.Answer(
        [](ConfigDialog& dialog) {
            // Both a list and a box are altered, so the test would notice if either edit reached
            // the configuration before OK.
            dialog.OutList()->setCurrentIndex(-1);
            dialog.Box(ConfigDialog::kBankSelect)->setChecked(true);
        },
        false);
    f.Run();
    QVERIFY(f.Stored() == before);
    QVERIFY(!f.changed);
    QCOMPARE(f.h.log, QStringList{ kRun });
    // No entry at all means that the devices were not even reset, and the output that was open
    // before is still open.
    QVERIFY(f.h.midi.Entries().empty());
    QVERIFY(f.h.window->Devices().OutputOpen());
}

// Pairs each box with its line in the file. The ids do not follow the line order: 1092 belongs to
// the third line and 1087 to the second, so the mapping has to be spelled out.
void ConfigDialogTest::eachBoxIsItsOption_data()
{
    QTest::addColumn<int>("box");
    QTest::addColumn<int>("line"); // of the option in the configuration file, 0 for the first
    QTest::newRow("bank selection") << ConfigDialog::kBankSelect << 0;
    QTest::newRow("last digit only") << ConfigDialog::kLastDigitOnly << 1;
    QTest::newRow("programs from one") << ConfigDialog::kProgramFromOne << 2;
    QTest::newRow("local control") << ConfigDialog::kLocalControl << 3;
    QTest::newRow("all controllers") << ConfigDialog::kAllControllersThrough << 4;
}

void ConfigDialogTest::eachBoxIsItsOption()
{
    QFETCH(int, box);
    QFETCH(int, line);
    QByteArray options;
    for (int i = 0; i < 5; ++i)
        options += i == line ? "1\n" : "0\n";
    Fixture f(ConfigText("Only PC keyboard", "Test Out", options.constData()));
    // Lists the options in the order of their lines in the file, so that index i here is line i of
    // the data table. It reads the configuration anew at each call and serves before and after the
    // run.
    const auto values = [&] {
        const Config c = f.Stored();
        return std::vector<int>{ c.bankSelect, c.lastDigitOnly, c.programFromOne, c.localControl,
            c.allControllersThrough };
    };
    std::vector<int> expected(5, 0);
    expected[std::size_t(line)] = 1;
    QCOMPARE(values(), expected);

    // Shown ticked alone; cleared on OK, only its option goes to 0.
    f.Answer([box](ConfigDialog& dialog) {
        // Checks all five boxes, not just the one in question; a box wired to a neighbour's option
        // would show up as a second tick or a missing one.
        for (int id : { 1086, 1087, 1092, 1093, 1094 })
            QCOMPARE(dialog.Box(id)->isChecked(), id == box);
        dialog.Box(box)->setChecked(false);
    });
    f.Run();
    QCOMPARE(values(), std::vector<int>(5, 0));
    QVERIFY(f.changed);
}

// The changed column follows from the numbers: it is true just where the value after OK differs
// from the stored one, as with 2 becoming 1, even though the user touched nothing.
void ConfigDialogTest::storedValueRule_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<int>("afterOk");
    QTest::addColumn<bool>("changed");
    QTest::newRow("0") << 0 << false << 0 << false;
    QTest::newRow("1") << 1 << true << 1 << false;
    // A two-state box shows 2 as ticked and gives 1 back.
    QTest::newRow("2") << 2 << true << 1 << true;
    QTest::newRow("3, outside 0 to 2") << 3 << false << 0 << true;
    QTest::newRow("-1") << -1 << false << 0 << true;
}

void ConfigDialogTest::storedValueRule()
{
    QFETCH(int, stored);
    QFETCH(bool, ticked);
    QFETCH(int, afterOk);
    QFETCH(bool, changed);
    // The tested value goes on the second line, which is lastDigitOnly; the others stay 0 and
    // cannot raise the changed flag.
    const QByteArray options = "0\n" + QByteArray::number(stored) + "\n0\n0\n0\n";
    Fixture f(ConfigText("Only PC keyboard", "Test Out", options.constData()));
    // The file's number is kept as it is when loaded, even outside 0 to 2. It is brought to 0 or 1
    // only by the dialog.
    QCOMPARE(f.Stored().lastDigitOnly, stored);
    bool shown = false;
    f.Answer(
        [&shown](ConfigDialog& dialog) { shown = dialog.Box(ConfigDialog::kLastDigitOnly)->isChecked(); });
    f.Run();
    QCOMPARE(shown, ticked);
    QCOMPARE(f.Stored().lastDigitOnly, afterOk);
    QCOMPARE(f.changed, changed);
}

void ConfigDialogTest::noOutputDevice()
{
    Fixture f(ConfigText("Only PC keyboard", "*UNDEFINED*"), { "Keys" }, {});
    f.Answer([](ConfigDialog& dialog) {
        QCOMPARE(dialog.InList()->count(), 0);
        QCOMPARE(dialog.OutList()->count(), 0);
    });
    f.Run();
    const Config config = f.Stored();
    // The configuration had the PC keyboard, entry 0, but OK reads an empty list and so takes over
    // -1 and the undefined name.
    QCOMPARE(config.midiInSelection, -1);
    QCOMPARE(GetText(config.midiInName), std::string_view("*UNDEFINED*"));
    QCOMPARE(config.midiOutDevice, -1);
    QCOMPARE(GetText(config.midiOutName), std::string_view("*UNDEFINED*"));
    QVERIFY(f.changed); // the input side went from 0 to -1
    // The message about the missing output comes after the editor is refreshed and does not stop
    // the command: the sections are applied afterwards.
    QCOMPARE(f.h.log,
        (QStringList{ kRun, "UpdateBankFields", "ShowInstrument", "box ERROR|MIDI OUT device isn't selected.",
            "ApplyAllSections" }));
    QCOMPARE(f.h.dialogs.icons, std::vector<UserDialogs::Icon>{ UserDialogs::Icon::Error });
}

void ConfigDialogTest::undefinedInputStaysUndefined()
{
    // "Gone keys" is not among the ports, so the stored input is -1 from the start. OK reads -1
    // back from the list, which is no change, and the flag stays false.
    Fixture f(ConfigText("Gone keys", "Test Out"));
    QCOMPARE(f.Stored().midiInSelection, -1);
    f.Answer([](ConfigDialog& dialog) {
        QCOMPARE(dialog.InList()->currentIndex(), -1);
        QCOMPARE(dialog.OutList()->currentIndex(), 0);
    });
    f.Run();
    QCOMPARE(f.Stored().midiInSelection, -1);
    QCOMPARE(GetText(f.Stored().midiInName), std::string_view("*UNDEFINED*"));
    QVERIFY(!f.changed);
    QVERIFY(f.h.window->Devices().OutputOpen());
}

void ConfigDialogTest::failedReopenKeepsTheChoice()
{
    Fixture f;
    auto* bank = f.h.Get<QLineEdit>(1090);
    QVERIFY(!bank->isEnabled());
    // Switched on only now, so the output was opened normally when the window started and just the
    // reopening after OK fails.
    f.h.midi.SetOutputFails(true);
    f.Answer([](ConfigDialog& dialog) { dialog.Box(ConfigDialog::kBankSelect)->setChecked(true); });
    f.Run();
    // The bank fields follow before the reopen, whose failure is shown; the sections are
    // sent all the same (nowhere, as no output is open).
    QCOMPARE(f.h.log,
        (QStringList{ kRun, "UpdateBankFields", "ShowInstrument",
            "box ERROR|Can't open selected MIDI OUT device.", "ApplyAllSections" }));
    QVERIFY(bank->isEnabled());
    // A failed open does not roll the configuration back: the new option stays and counts as a
    // change.
    QCOMPARE(f.Stored().bankSelect, 1);
    QVERIFY(f.changed);
    QVERIFY(!f.h.window->Devices().OutputOpen());
}

void ConfigDialogTest::programNumbersFollowTheOption()
{
    Fixture f;
    auto* program = f.h.Get<QLineEdit>(1044);
    QCOMPARE(program->text(), QStringLiteral("0"));
    f.Answer([](ConfigDialog& dialog) { dialog.Box(ConfigDialog::kProgramFromOne)->setChecked(true); });
    f.Run();
    // Only the display shifts by one. The record below still holds 0, so what is sent for this
    // program stays the same.
    QCOMPARE(program->text(), QStringLiteral("1"));
    QCOMPARE(
        f.h.Locked([](Engine::Guard& e) { return e.Keyboard().sections[0].instrument.layers[0].program; }),
        0);
}

void ConfigDialogTest::localControlFollowsTheNewValue()
{
    Fixture f;
    f.Answer([](ConfigDialog& dialog) { dialog.Box(ConfigDialog::kLocalControl)->setChecked(true); });
    f.Run();
    // The closing half already sees the new value: local control on, then off at opening.
    ByteList expected{ { 0xB0, 122, 127 }, { 0xB0, 122, 0 } };
    // Taken after the run, as these bytes depend on the engine's present state. The two local
    // control messages must stand in front of them.
    const ByteList sections = test::ApplyAllBytes(f.h.engine);
    expected.insert(expected.end(), sections.begin(), sections.end());
    QCOMPARE(f.h.midi.Bytes(), expected);

    // Run empties the MIDI record first, so the next comparison sees the second run alone. The
    // section bytes from above still serve, since only the option has changed.
    f.Answer([](ConfigDialog& dialog) { dialog.Box(ConfigDialog::kLocalControl)->setChecked(false); });
    f.Run();
    QCOMPARE(f.h.midi.Bytes(), sections); // neither is sent once it is off
}

void ConfigDialogTest::onlyPcKeyboardClosesTheInput()
{
    Fixture f(ConfigText("Test In", "Test Out"));
    // The named input has to be open at the start, or finding it closed at the end would prove
    // nothing.
    QVERIFY(f.h.window->Devices().InputOpen());
    f.Answer([](ConfigDialog& dialog) { dialog.InList()->setCurrentIndex(0); });
    f.Run();
    QVERIFY(!f.h.window->Devices().InputOpen());
    QCOMPARE(f.h.midi.OpenInputs(), 0);
    QCOMPARE(f.Stored().midiInSelection, 0);
    QCOMPARE(GetText(f.Stored().midiInName), std::string_view("Only PC keyboard"));
    QVERIFY(f.changed);
}

QTEST_MAIN(ConfigDialogTest)
#include "ConfigDialogTest.moc"

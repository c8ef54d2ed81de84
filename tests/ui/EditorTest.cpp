// The instrument editor through its widgets: text forms and clamps of each field, the
// events that commit, captures from MIDI redrawn in their fields, and writes from code
// that raise no edit events.
#include "UiTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::WindowHarness;

namespace {

using velkor::test::ApplyBytes;

// Types through key events, so the field's validator and its edit signals act as they do for a
// user; setText would get round both. Backspace clears the selection first, so an empty text
// leaves the field empty.
void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
}

// Names the part of the record a row looks at. The data table carries it as an int, which spares
// registering the enum with Qt's type system.
enum class Field { Program, Velocity, Transpose, Delay, Bank, NameLength };

// Reads from the first layer, apart from the name, whose length is returned after the switch. With
// no default branch, a compiler can warn when a new Field value is not handled.
int RecordValue(const Instrument& instrument, Field field)
{
    const Layer& layer = instrument.layers[0];
    switch (field) {
    case Field::Program:
        return layer.program;
    case Field::Velocity:
        return layer.velocity;
    case Field::Transpose:
        return layer.transpose;
    case Field::Delay:
        return layer.delay;
    case Field::Bank:
        return layer.bank;
    case Field::NameLength:
        break;
    }
    return static_cast<int>(GetText(instrument.name).size());
}

struct ShownWindow {
    // The window has to be shown and active before focus moves count, as several commits hang on a
    // field losing the focus. The bytes are cleared last, so those of the start and of the focus
    // change are not counted.
    ShownWindow()
    {
        window = &h.Start();
        window->show();
        window->activateWindow();
        exposed = QTest::qWaitForWindowExposed(window);
        // The name field has the focus now; leaving it would commit. Start from SET.
        h.Get<QPushButton>(ctl::kSet)->setFocus();
        QCoreApplication::processEvents();
        h.ClearBytes();
    }
    WindowHarness h;
    // Points at the window that h owns, so it is valid only as long as h lives.
    MainWindow* window;
    // A constructor cannot fail a test with QVERIFY, so the result is kept here and each test
    // checks it first.
    bool exposed = false;
};

} // namespace

class EditorTest : public QObject {
    Q_OBJECT
private slots:
    void textForms_data();
    void textForms();
    void digitsOnlyFieldsRefuseOtherCharacters();
    void commitEvents_data();
    void commitEvents();
    void actBoxCommitsAndResends();
    void bendListSelectionCommits();
    void bendValueOutsideTheListShowsNoItem();
    void disabledBankFieldsKeepTheirValues();
    void showingRaisesNoEditEvents();
    void captureCommitsTypedTextAndRedrawsItsField();
};

void EditorTest::textForms_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("programFromOne");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("shown");
    // Ids of the fields of layer 1, the layer that RecordValue reads.
    const int program = 1044, velocity = 1046, transpose = 1045, delay = 1073, bank = 1090;
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };
    row("program 007") << program << int(Field::Program) << "007" << false << 7 << "7";
    row("program 128 from 0") << program << int(Field::Program) << "128" << false << 127 << "127";
    row("program 0 from 1") << program << int(Field::Program) << "0" << true << 0 << "1";
    // With numbering from 1, text and record differ by one: "1" is stored as 0, and "0", below the
    // range, also ends at 0 and is shown as "1".
    row("program 1 from 1") << program << int(Field::Program) << "1" << true << 0 << "1";
    // At the upper end 129 is held to 128, stored as 127 and shown as "128".
    row("program 129 from 1") << program << int(Field::Program) << "129" << true << 127 << "128";
    row("program empty") << program << int(Field::Program) << "" << false << 0 << "0";
    // The number does not fit in an int, and must still end at the upper limit and not wrap to
    // some other value.
    row("program of 12 digits") << program << int(Field::Program) << "999999999999" << false << 127 << "127";
    row("velocity 300") << velocity << int(Field::Velocity) << "300" << false << 127 << "127";
    row("velocity 0") << velocity << int(Field::Velocity) << "0" << false << 0 << "0";
    row("transpose -200") << transpose << int(Field::Transpose) << "-200" << false << -127 << "-127";
    row("transpose +5") << transpose << int(Field::Transpose) << "+5" << false << 5 << "5";
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // -3x" gives -3. Text with no number at all gives 0.
    row("transpose with blanks") << transpose << int(Field::Transpose) << "  -3x" << false << -3 << "-3";
    row("transpose letters") << transpose << int(Field::Transpose) << "abc" << false << 0 << "0";
    row("delay 5000") << delay << int(Field::Delay) << "5000" << false << 1000 << "1000";
    // The first number goes in the low byte and the second in the high one, each held to 127:
    // "3,200" becomes 3 + 127 * 256 = 32515.
    row("bank 3,200") << bank << int(Field::Bank) << "3,200" << false << (3 | 127 << 8) << "3,127";
    row("bank with blanks") << bank << int(Field::Bank) << " 7 , 9" << false << (7 | 9 << 8) << "7,9";
    // A missing second number counts as 0, which the field then shows.
    row("bank 12") << bank << int(Field::Bank) << "12" << false << 12 << "12,0";
    row("bank letters") << bank << int(Field::Bank) << "xy" << false << 0 << "0,0";
    row("name of 300 characters") << int(ctl::kName) << int(Field::NameLength)
                                  << QString(300, QLatin1Char('n')) << false << 255
                                  << QString(255, QLatin1Char('n'));
}

void EditorTest::textForms()
{
    QFETCH(int, id);
    QFETCH(int, field);
    QFETCH(QString, typed);
    QFETCH(bool, programFromOne);
    QFETCH(int, stored);
    QFETCH(QString, shown);
    ShownWindow s;
    QVERIFY(s.exposed);
    {
        // The options are set under the lock, which ends with the block, before the editor is
        // called. bankSelect is switched on because the bank field is disabled without it and
        // could not be typed in.
        Engine::Guard locked = s.h.engine.Lock();
        locked.Configuration().programFromOne = programFromOne ? 1 : 0;
        locked.Configuration().bankSelect = 1;
    }
    s.window->Editor().UpdateBankFields();
    auto* edit = s.h.Get<QLineEdit>(id);
    Retype(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return); // SET, the default button
    {
        Engine::Guard locked = s.h.engine.Lock();
        QCOMPARE(RecordValue(locked.Keyboard().sections[0].instrument, Field(field)), stored);
    }
    // The field is rewritten after the commit, so the user sees the value that was stored and not
    // the one typed.
    QCOMPARE(edit->text(), shown);
    QCOMPARE(QApplication::focusWidget(), edit); // Enter leaves the focus in the field
}

void EditorTest::digitsOnlyFieldsRefuseOtherCharacters()
{
    ShownWindow s;
    QVERIFY(s.exposed);
    for (int id : { 1044, 1046, 1073 }) {
        auto* edit = s.h.Get<QLineEdit>(id);
        // The refused characters are dropped one by one as they are typed, while the digit between
        // them gets in.
        Retype(edit, QStringLiteral("a5-b+"));
        QCOMPARE(edit->text(), QStringLiteral("5"));
    }
    // Transpose can be negative, so its field has to let the minus sign through.
    auto* transpose = s.h.Get<QLineEdit>(1045);
    Retype(transpose, QStringLiteral("-4"));
    QCOMPARE(transpose->text(), QStringLiteral("-4"));
}

void EditorTest::commitEvents_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("applies");
    QTest::newRow("Enter presses SET") << "enter" << 1;
    QTest::newRow("Tab leaves the field") << "tab" << 1;
    // Two applies: the click first takes the focus from the field, which commits the new text, and
    // then presses SET, which commits again.
    QTest::newRow("clicking SET after typing") << "click" << 2;
    QTest::newRow("SET alone") << "set" << 1;
}

void EditorTest::commitEvents()
{
    QFETCH(QString, how);
    QFETCH(int, applies);
    ShownWindow s;
    QVERIFY(s.exposed);
    auto* velocity = s.h.Get<QLineEdit>(1046);
    auto* set = s.h.Get<QPushButton>(ctl::kSet);
    if (how == QLatin1String("set")) {
        QTest::mouseClick(set, Qt::LeftButton);
    } else {
        Retype(velocity, QStringLiteral("100"));
        if (how == QLatin1String("enter"))
            QTest::keyClick(velocity, Qt::Key_Return);
        else if (how == QLatin1String("tab"))
            QTest::keyClick(velocity, Qt::Key_Tab);
        else
            QTest::mouseClick(set, Qt::LeftButton);
    }
    // Worked out after the events, so it holds the bytes for the new velocity. It is then repeated
    // as often as the row expects the section to be sent.
    ByteList once = ApplyBytes(s.h.engine, 0);
    ByteList expected;
    for (int i = 0; i < applies; ++i)
        expected.insert(expected.end(), once.begin(), once.end());
    QCOMPARE(s.h.Bytes(), expected);
    // The "set" row types nothing, so there is no new velocity to look for.
    if (how != QLatin1String("set")) {
        Engine::Guard locked = s.h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].instrument.layers[0].velocity, 100);
    }
}

void EditorTest::actBoxCommitsAndResends()
{
    ShownWindow s;
    QVERIFY(s.exposed);
    QTest::mouseClick(s.h.Get<QCheckBox>(1049), Qt::LeftButton); // layer 2 on
    {
        Engine::Guard locked = s.h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].instrument.layers[1].active, 1);
    }
    const ByteList expected = ApplyBytes(s.h.engine, 0);
    QCOMPARE(s.h.Bytes(), expected);
    // Program 0 on channel 2 belongs to the layer just switched on. This guards against expected
    // and sent bytes agreeing while both lack the layer.
    QVERIFY(std::find(expected.begin(), expected.end(), std::vector<int>{ 0xC1, 0 }) != expected.end());
    s.h.ClearBytes();
    QTest::mouseClick(s.h.Get<QCheckBox>(1043), Qt::LeftButton); // layer 1 off
    // The lock is taken only after the click, since the commit needs the engine too.
    Engine::Guard locked = s.h.engine.Lock();
    QCOMPARE(locked.Keyboard().sections[0].instrument.layers[0].active, 0);
}

void EditorTest::bendListSelectionCommits()
{
    ShownWindow s;
    QVERIFY(s.exposed);
    auto* bendUp = s.h.Get<QComboBox>(1048);
    QCOMPARE(bendUp->count(), 6);
    QCOMPARE(bendUp->itemText(5), QStringLiteral("Vibrato"));
    QCOMPARE(bendUp->currentText(), QStringLiteral("PitchUp"));
    bendUp->setFocus();
    // The Down key picks the next item, as a user would, so the list reports a real selection.
    // PitchUp is item 2 and VolDw item 3, which is the number stored.
    QTest::keyClick(bendUp, Qt::Key_Down);
    QCOMPARE(bendUp->currentText(), QStringLiteral("VolDw"));
    {
        Engine::Guard locked = s.h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].instrument.layers[0].bendUp, 3);
    }
    QCOMPARE(s.h.Bytes(), ApplyBytes(s.h.engine, 0));
}

void EditorTest::bendValueOutsideTheListShowsNoItem()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    {
        Engine::Guard locked = h.engine.Lock();
        // The list has six items, 0 to 5, so 7 matches none of them.
        locked.Keyboard().sections[0].instrument.layers[2].bendDown = 7;
    }
    w.Editor().ShowInstrument();
    QCOMPARE(h.Get<QComboBox>(1059)->currentIndex(), -1);
    QTest::mouseClick(h.Get<QPushButton>(ctl::kSet), Qt::LeftButton);
    Engine::Guard locked = h.engine.Lock();
    // SET writes back what the list shows. With no item selected that is -1, so the 7 is not kept.
    QCOMPARE(locked.Keyboard().sections[0].instrument.layers[2].bendDown, -1);
}

void EditorTest::disabledBankFieldsKeepTheirValues()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    {
        Engine::Guard locked = h.engine.Lock();
        // Low byte 5 and high byte 3, hence the text "5,3" further down.
        locked.Keyboard().sections[0].instrument.layers[0].bank = 0x0305;
    }
    w.Editor().ShowInstrument();
    auto* bank = h.Get<QLineEdit>(1090);
    QVERIFY(!bank->isEnabled()); // bank selection is off
    QCOMPARE(bank->text(), QStringLiteral("5,3"));
    // SET reads the disabled field as well; the value has to come out of this unchanged and not as
    // 0.
    QTest::mouseClick(h.Get<QPushButton>(ctl::kSet), Qt::LeftButton);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[0].instrument.layers[0].bank, 0x0305);
        locked.Configuration().bankSelect = 1;
    }
    w.Editor().UpdateBankFields();
    QVERIFY(bank->isEnabled());
    QCOMPARE(bank->text(), QStringLiteral("5,3"));
}

void EditorTest::showingRaisesNoEditEvents()
{
    ShownWindow s;
    QVERIFY(s.exposed);
    // Copied after the edits below and compared at the end, so a commit set off by showing the
    // values would be noticed even if it sent nothing.
    Instrument before;
    {
        Engine::Guard locked = s.h.engine.Lock();
        Instrument& instrument = locked.Keyboard().sections[0].instrument;
        instrument.layers[1].active = 1;
        instrument.layers[1].bendUp = 5;
        SetText(instrument.name, "Organ");
        before = instrument;
    }
    s.window->Editor().ShowInstrument();
    // Item 5 is the last of the list; the box and the list both show values that were written
    // straight into the record.
    QCOMPARE(s.h.Get<QComboBox>(1054)->currentText(), QStringLiteral("Vibrato"));
    QVERIFY(s.h.Get<QCheckBox>(1049)->isChecked());
    QVERIFY(s.h.Bytes().empty());
    Engine::Guard locked = s.h.engine.Lock();
    QVERIFY(locked.Keyboard().sections[0].instrument == before);
}

void EditorTest::captureCommitsTypedTextAndRedrawsItsField()
{
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    auto* name = h.Get<QLineEdit>(ctl::kName);
    name->selectAll();
    // Typed but not committed: no Enter and no change of focus follows, so the name is still only
    // in the field when the MIDI input arrives.
    QTest::keyClicks(name, "Piano");
    // A program change on channel 1 and controller 7 on channel 14 (layer 2), as the
    // input thread delivers them.
    std::thread input([&] {
        h.window->Router().OnMidiInput(MakeMsg(0xC0, 5));
        h.window->Router().OnMidiInput(MakeMsg(0xBD, 7, 90));
    });
    input.join();
    {
        // Checked before any event is processed here: the typed name and both captured values are
        // already in the record when the input thread is done.
        Engine::Guard locked = h.engine.Lock();
        const Instrument& instrument = locked.Keyboard().sections[0].instrument;
        QCOMPARE(GetText(instrument.name), std::string_view("Piano"));
        QCOMPARE(instrument.layers[0].program, 5);
        QCOMPARE(instrument.layers[1].velocity, 90);
    }
    // The fields follow only once the event loop runs, which is why these two checks wait and
    // those on the record do not.
    QTRY_COMPARE(h.Get<QLineEdit>(1044)->text(), QStringLiteral("5"));
    QTRY_COMPARE(h.Get<QLineEdit>(1052)->text(), QStringLiteral("90"));
    // Redrawing the captured fields leaves the typed name in place.
    QCOMPARE(name->text(), QStringLiteral("Piano"));
    // The capture sent the section with its new program.
    const ByteList bytes = h.Bytes();
    QVERIFY(std::find(bytes.begin(), bytes.end(), std::vector<int>{ 0xC0, 5 }) != bytes.end());
}

QTEST_MAIN(EditorTest)
#include "EditorTest.moc"

// The section panels and the master keyboard's controls: what each handler stores and
// sends, the slider notifications, the transposition slider and ShowKeyboard's read-backs.
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::WindowHarness;

// Lets the expected MIDI messages be stored in a test-data column and fetched by QFETCH.
Q_DECLARE_METATYPE(velkor::test::ByteList)

namespace {

// Passed through the data table as an int and cast back in switches().
enum class Switch { Sustain, PitchBend, ControllersThrough };

// Maps a switch to the section field it controls, so one test body serves all three. The reference
// points into the section passed in, so it may be used only while the engine guard that gave
// access to the section is held.
std::int32_t& SwitchField(Section& section, Switch which)
{
    switch (which) {
    case Switch::Sustain:
        return section.sustainEnabled;
    case Switch::PitchBend:
        return section.pitchBendEnabled;
    case Switch::ControllersThrough:
        break;
    }
    return section.controllersThrough;
}

} // namespace

class SectionPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Most tests call Start() and then ClearBytes(), so that what the start itself sent is not
    // counted as the result of a click or key.
    void switches_data();
    void switches();
    void activeBoxResendsTheSectionWhenSwitchedOn();
    void mixSliders_data();
    void mixSliders();
    void pageClickBesideTheThumbSendsTwice();
    void transposition_data();
    void transposition();
    void velocityOffsetAndTouchResponse();
    void showKeyboardReadsBack_data();
    void showKeyboardReadsBack();
    void sectionButtonKeepsTheEditsOfTheSectionBefore();
};

void SectionPanelTest::switches_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("before");
    for (int s = 0; s < 3; ++s) {
        const ctl::SectionIds& ids = ctl::kSections[s];
        const QByteArray n = QByteArray::number(s + 1);
        QTest::newRow("SUS " + n) << s << ids.sustain << int(Switch::Sustain) << 1;
        QTest::newRow("PB " + n) << s << ids.pitchBend << int(Switch::PitchBend) << 1;
        // Unlike the other two switches, this one starts on only in the first section.
        QTest::newRow("Controllers through " + n)
            << s << ids.controllersThrough << int(Switch::ControllersThrough) << (s == 0 ? 1 : 0);
    }
}

void SectionPanelTest::switches()
{
    QFETCH(int, section);
    QFETCH(int, id);
    QFETCH(int, which);
    QFETCH(int, before);
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    auto* box = h.Get<QCheckBox>(id);
    QCOMPARE(box->isChecked(), before == 1);
    // Two clicks cover both directions and end at the starting value. The guard lives inside the
    // loop body, so it is released before the next click reaches the handler.
    for (int expected : { 1 - before, before }) {
        QTest::mouseClick(box, Qt::LeftButton);
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(SwitchField(locked.Keyboard().sections[section], Switch(which)), expected);
    }
    QVERIFY(h.Bytes().empty());
}

void SectionPanelTest::activeBoxResendsTheSectionWhenSwitchedOn()
{
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    auto* box = h.Get<QCheckBox>(1036);
    QTest::mouseClick(box, Qt::LeftButton);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[1].active, 1);
    }
    // Section 2 plays on channels 5 to 8; only layer 1 is active.
    const ByteList applied
        = { { 0xC5, 0 }, { 0xE5, 0, 64 }, { 0xB5, 7, 64 }, { 0xB5, 91, 0 }, { 0xB5, 93, 0 } };
    // Program change, pitch bend, then volume, reverb and chorus, in that order. The bend data 0,
    // 64 mean 64 * 128 = 8192, the centre of the 14-bit range.
    QCOMPARE(h.Bytes(), applied);
    h.ClearBytes();
    QTest::mouseClick(box, Qt::LeftButton);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[1].active, 0);
    }
    // Switching off only clears the field; no message goes out for it.
    QVERIFY(h.Bytes().empty());
}

void SectionPanelTest::mixSliders_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("key");
    QTest::addColumn<ByteList>("bytes");
    // Key press: one notification; key release: the closing one, with the same value.
    QTest::newRow("volume 1 up") << 1031 << int(Qt::Key_Right)
                                 << ByteList{ { 0xB0, 7, 65 }, { 0xB0, 7, 65 } };
    QTest::newRow("volume 1 down") << 1031 << int(Qt::Key_Left)
                                   << ByteList{ { 0xB0, 7, 63 }, { 0xB0, 7, 63 } };
    // A page is 25 steps: 64 + 25 = 89.
    QTest::newRow("volume 1 page") << 1031 << int(Qt::Key_PageUp)
                                   << ByteList{ { 0xB0, 7, 89 }, { 0xB0, 7, 89 } };
    QTest::newRow("reverb 1") << 1020 << int(Qt::Key_Right) << ByteList{ { 0xB0, 91, 1 }, { 0xB0, 91, 1 } };
    // A section that is switched off still sends its mix changes. The low half of the status byte
    // is the channel, here 0, 5 or 10 for the three sections.
    QTest::newRow("chorus 2, switched off")
        << 1025 << int(Qt::Key_Right) << ByteList{ { 0xB5, 93, 1 }, { 0xB5, 93, 1 } };
    QTest::newRow("volume 3, switched off")
        << 1033 << int(Qt::Key_End) << ByteList{ { 0xBA, 7, 127 }, { 0xBA, 7, 127 } };
    // At the end of the range the slider still notifies, and every notification sends.
    QTest::newRow("reverb 3 at its minimum")
        << 1029 << int(Qt::Key_Left) << ByteList{ { 0xBA, 91, 0 }, { 0xBA, 91, 0 } };
}

void SectionPanelTest::mixSliders()
{
    QFETCH(int, id);
    QFETCH(int, key);
    QFETCH(ByteList, bytes);
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    auto* slider = h.Get<QSlider>(id);
    QTest::keyClick(slider, Qt::Key(key));
    QCOMPARE(h.Bytes(), bytes);
    // Must name the section of every id in the data table. An id not listed here counts as section
    // 3, so a new row for another slider needs its own case.
    const int section = id == 1031 || id == 1020 ? 0 : (id == 1025 ? 1 : 2);
    const ByteList::value_type& last = bytes.back();
    Engine::Guard locked = h.engine.Lock();
    const Section& s = locked.Keyboard().sections[section];
    // The controller number of the last message picks the field: 7 is volume, 91 reverb and
    // anything else chorus. The stored value has to equal the one sent last.
    QCOMPARE(last[1] == 7 ? s.volume : last[1] == 91 ? s.reverb : s.chorus, last[2]);
}

void SectionPanelTest::pageClickBesideTheThumbSendsTwice()
{
    WindowHarness h;
    MainWindow& w = h.Start();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    h.ClearBytes();
    auto* slider = h.Get<QSlider>(1031);
    // The thumb starts at 64 of 127, near the middle, so a point three pixels from the right end
    // hits the groove beside it. The window is shown first so that the slider has its real width.
    const QPoint nearRightEnd(slider->width() - 3, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, {}, nearRightEnd);
    const ByteList bytes = h.Bytes();
    // How far such a click moves the thumb depends on the widget style, so the test asks for at
    // least two messages and a value above 64, not for exact bytes. The size check also has to
    // come before the index size() - 2 below.
    QVERIFY2(bytes.size() >= 2, qPrintable(QString::number(bytes.size())));
    QCOMPARE(bytes.back(), bytes[bytes.size() - 2]); // the closing notification repeats the value
    QCOMPARE(bytes.back()[1], 7);
    QVERIFY(bytes.back()[2] > 64);
}

// Slider value and transposition have opposite signs. Key_Up takes the slider from 0 to -1, which
// is stored as 1 and shown as "+1"; Home goes to the minimum, -36, and so gives +36. A page is 12
// semitones.
void SectionPanelTest::transposition_data()
{
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("transpose");
    QTest::addColumn<QString>("label");
    // The thumb moves up towards the minimum position, -36, which is +36 semitones.
    QTest::newRow("up one") << 0 << int(Qt::Key_Up) << 1 << "+1";
    QTest::newRow("down one") << 1 << int(Qt::Key_Down) << -1 << "-1";
    QTest::newRow("page up, one octave") << 2 << int(Qt::Key_PageUp) << 12 << "+12";
    QTest::newRow("page down") << 0 << int(Qt::Key_PageDown) << -12 << "-12";
    QTest::newRow("top") << 1 << int(Qt::Key_Home) << 36 << "+36";
    QTest::newRow("bottom") << 2 << int(Qt::Key_End) << -36 << "-36";
}

void SectionPanelTest::transposition()
{
    QFETCH(int, section);
    QFETCH(int, key);
    QFETCH(int, transpose);
    QFETCH(QString, label);
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    const ctl::SectionIds& ids = ctl::kSections[section];
    auto* slider = h.Get<QSlider>(ids.transpose);
    QTest::keyClick(slider, Qt::Key(key));
    QCOMPARE(slider->value(), -transpose);
    QCOMPARE(h.Get<QLabel>(ids.transposeValue)->text(), label);
    {
        Engine::Guard locked = h.engine.Lock();
        QCOMPARE(locked.Keyboard().sections[section].transpose, transpose);
    }
    // Transposition is only stored; moving the slider sends nothing, unlike the mix sliders.
    QVERIFY(h.Bytes().empty());
}

// Neither control sends anything: the offset and the touch response only change the keyboard's
// fields. Both start from their defaults, 64 and on.
void SectionPanelTest::velocityOffsetAndTouchResponse()
{
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    QCOMPARE(h.Get<QLabel>(ctl::kVelocityOffsetValue)->text(), QStringLiteral("64"));
    QTest::keyClick(h.Get<QSlider>(ctl::kVelocityOffset), Qt::Key_Right);
    QCOMPARE(h.Get<QLabel>(ctl::kVelocityOffsetValue)->text(), QStringLiteral("65"));
    QTest::mouseClick(h.Get<QCheckBox>(ctl::kTouchResponse), Qt::LeftButton);
    Engine::Guard locked = h.engine.Lock();
    QCOMPARE(locked.Keyboard().velocityOffset, 65);
    QCOMPARE(locked.Keyboard().touchResponse, 0);
    QVERIFY(h.Bytes().empty());
}

// ShowKeyboard() puts the fields into the controls and stores what the controls then hold, so
// values out of range are corrected in the engine too. The offset is limited to 1 to 127 and the
// transposition to -36 to 36; a touch response of 5 comes back as 0.
void SectionPanelTest::showKeyboardReadsBack_data()
{
    QTest::addColumn<int>("velocityOffset");
    QTest::addColumn<int>("transpose");
    QTest::addColumn<int>("volume");
    QTest::addColumn<int>("touchResponse");
    QTest::addColumn<int>("offsetAfter");
    QTest::addColumn<int>("transposeAfter");
    QTest::addColumn<QString>("transposeLabel");
    QTest::addColumn<int>("touchAfter");
    QTest::newRow("in range") << 100 << -5 << 90 << 1 << 100 << -5 << "-5" << 1;
    QTest::newRow("offset 0, transpose 40") << 0 << 40 << 64 << 0 << 1 << 36 << "+36" << 0;
    QTest::newRow("offset 200, transpose -50") << 200 << -50 << 200 << 1 << 127 << -36 << "-36" << 1;
    QTest::newRow("touch response 5") << 64 << 0 << -3 << 5 << 64 << 0 << "0" << 0;
}

void SectionPanelTest::showKeyboardReadsBack()
{
    QFETCH(int, velocityOffset);
    QFETCH(int, transpose);
    QFETCH(int, volume);
    QFETCH(int, touchResponse);
    QFETCH(int, offsetAfter);
    QFETCH(int, transposeAfter);
    QFETCH(QString, transposeLabel);
    QFETCH(int, touchAfter);
    WindowHarness h;
    MainWindow& w = h.Start();
    h.ClearBytes();
    {
        Engine::Guard locked = h.engine.Lock();
        locked.Keyboard().velocityOffset = velocityOffset;
        locked.Keyboard().touchResponse = touchResponse;
        locked.Keyboard().sections[1].transpose = transpose;
        locked.Keyboard().sections[1].volume = volume;
    }
    w.Keyboard().ShowKeyboard();
    QCOMPARE(h.Get<QSlider>(ctl::kVelocityOffset)->value(), offsetAfter);
    QCOMPARE(h.Get<QLabel>(ctl::kVelocityOffsetValue)->text(), QString::number(offsetAfter));
    QCOMPARE(h.Get<QLabel>(1079)->text(), transposeLabel);
    // The slider shows the volume limited to 0 to 127, while the field keeps its value: 200 shows
    // as 127 and stays 200, and -3 shows as 0 and stays -3.
    QCOMPARE(h.Get<QSlider>(1032)->value(), std::clamp(volume, 0, 127));
    Engine::Guard locked = h.engine.Lock();
    QCOMPARE(locked.Keyboard().velocityOffset, offsetAfter);
    QCOMPARE(locked.Keyboard().touchResponse, touchAfter);
    QCOMPARE(locked.Keyboard().sections[1].transpose, transposeAfter);
    QCOMPARE(locked.Keyboard().sections[1].volume, volume); // not read back
    // Setting the sliders from the program must not count as a move by the user, or merely showing
    // the keyboard would send volume messages.
    QVERIFY(h.Bytes().empty());
}

// The edit fields are shared by the sections, so a section button has to store their text in the
// old section before it shows the new one. The check that section 2 is still "Undefined" would
// catch the reverse order, where the typed name lands in the wrong section.
void SectionPanelTest::sectionButtonKeepsTheEditsOfTheSectionBefore()
{
    WindowHarness h;
    h.Start();
    h.ClearBytes();
    auto* name = h.Get<QLineEdit>(ctl::kName);
    name->selectAll();
    QTest::keyClicks(name, "Strings");
    // Typed at the end of the text, the digit makes a number beyond the MIDI range, which has to
    // be stored as 127.
    QTest::keyClicks(h.Get<QLineEdit>(1046), "9"); // velocity "127" becomes "1279"
    QTest::mouseClick(h.Get<QPushButton>(1017), Qt::LeftButton);
    {
        Engine::Guard locked = h.engine.Lock();
        // currentSection counts from 0, so 1 is the second section.
        QCOMPARE(locked.Keyboard().currentSection, 1);
        QCOMPARE(GetText(locked.Keyboard().sections[0].instrument.name), std::string_view("Strings"));
        QCOMPARE(locked.Keyboard().sections[0].instrument.layers[0].velocity, 127);
        QCOMPARE(GetText(locked.Keyboard().sections[1].instrument.name), std::string_view("Undefined"));
    }
    QCOMPARE(name->text(), QStringLiteral("Undefined"));
    QVERIFY(h.Bytes().empty()); // the switch itself sends nothing
    QTest::mouseClick(h.Get<QPushButton>(1016), Qt::LeftButton);
    QCOMPARE(name->text(), QStringLiteral("Strings"));
    // The field is filled again from the section, so it shows the stored 127 and not the text as
    // typed.
    QCOMPARE(h.Get<QLineEdit>(1046)->text(), QStringLiteral("127"));
}

QTEST_MAIN(SectionPanelTest)
#include "SectionPanelTest.moc"

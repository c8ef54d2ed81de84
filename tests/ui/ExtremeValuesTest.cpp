// Files may hold any 32-bit number in any field. Each numeric field of the instrument,
// keyboard and all-in-one files at the values that sit at the edges of a data byte and of
// 32 bits goes through a load, the window (section panels, editor, range strip, keyboard
// picture), a played note, wheel and pedal, and a save: nothing overflows (the sanitizer
// build stops at the first wrap), only MIDI data bytes leave, and the save writes back what
// the load read, apart from the three fields that the section panel pulls into its controls.
#include "CommandFixture.h"

#include <FileCommands.h>
#include <SectionPanel.h>

#include <AllInOneFile.h>
#include <InstrumentFile.h>
#include <KeyboardFile.h>

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <sstream>

using namespace velkor;
using velkor::test::CommandHarness;

namespace {

constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kValues[] = { 0, -1, 127, 128, kMax, kMin };

// Input from "Test In" on master-keyboard channel 1; bank select and programs from 1 on, so
// that the editor and the program sends do their arithmetic too.
const char* const kConfig = "VELKOR V1.23\nTest In\nTest Out\n1\n0\n1\n0\n1\n";

enum class Format { Instrument, Keyboard, AllInOne };

// One field of a file: where it is in the records (in every layer or section at once) and
// what the window leaves of a value it read.
struct Field {
    const char* name;
    bool keyboard; // a keyboard field, else an instrument (layer) field
    void (*set)(MasterKeyboard&, std::int32_t);
    std::int32_t (*shown)(std::int32_t) = [](std::int32_t v) { return v; };
};

template <std::int32_t Layer::*Member> void SetLayers(MasterKeyboard& k, std::int32_t v)
{
    for (Section& s : k.sections)
        for (Layer& l : s.instrument.layers)
            l.*Member = v;
}

template <std::int32_t Section::*Member> void SetSections(MasterKeyboard& k, std::int32_t v)
{
    for (Section& s : k.sections)
        s.*Member = v;
}

const Field kFields[] = {
    { "layer active", false, SetLayers<&Layer::active> },
    { "layer program", false, SetLayers<&Layer::program> },
    { "layer velocity", false, SetLayers<&Layer::velocity> },
    { "layer transpose", false, SetLayers<&Layer::transpose> },
    { "layer bendDown", false, SetLayers<&Layer::bendDown> },
    { "layer bendUp", false, SetLayers<&Layer::bendUp> },
    { "layer delay", false, SetLayers<&Layer::delay> },
    { "layer bank", false, SetLayers<&Layer::bank> },
    // The section panel reads these three back from its controls.
    { "touchResponse", true, [](MasterKeyboard& k, std::int32_t v) { k.touchResponse = v; },
        [](std::int32_t v) { return v == 1 ? 1 : 0; } },
    { "velocityOffset", true, [](MasterKeyboard& k, std::int32_t v) { k.velocityOffset = v; },
        [](std::int32_t v) { return std::clamp(v, 1, 127); } },
    { "section transpose", true, SetSections<&Section::transpose>,
        [](std::int32_t v) { return std::clamp(v, -36, 36); } },
    { "section lowKey", true, SetSections<&Section::lowKey> },
    { "section highKey", true, SetSections<&Section::highKey> },
    { "section active", true, SetSections<&Section::active> },
    { "section channel", true, SetSections<&Section::channel> },
    { "section volume", true, SetSections<&Section::volume> },
    { "section chorus", true, SetSections<&Section::chorus> },
    { "section reverb", true, SetSections<&Section::reverb> },
    { "section pitchBendEnabled", true, SetSections<&Section::pitchBendEnabled> },
    { "section sustainEnabled", true, SetSections<&Section::sustainEnabled> },
    { "section controllersThrough", true, SetSections<&Section::controllersThrough> },
};

// Every section and every layer on, over the whole keyboard: a played note reaches them all.
MasterKeyboard Everything()
{
    MasterKeyboard k;
    for (Section& s : k.sections) {
        s.active = 1;
        s.controllersThrough = 1;
        for (Layer& l : s.instrument.layers)
            l.active = 1;
    }
    return k;
}

QByteArray FileOf(Format format, const MasterKeyboard& k)
{
    std::ostringstream out(std::ios::binary);
    if (format == Format::Instrument)
        WriteInstrument(out, k.sections[0].instrument);
    else if (format == Format::Keyboard)
        WriteKeyboard(out, k);
    else
        WriteAllInOne(out, k);
    return QByteArray::fromStdString(out.str());
}

// What the master keyboard plays: a note, the wheel down, up and back, the pedal, pressure,
// the modulation wheel, and the note's release.
const ShortMsg kPlayed[] = {
    MakeMsg(0x90, 60, 100),
    MakeMsg(0xE0, 0, 0),
    MakeMsg(0xE0, 0, 127),
    MakeMsg(0xE0, 0, 64),
    MakeMsg(0xB0, 64, 127),
    MakeMsg(0xD0, 90),
    MakeMsg(0xB0, 1, 100),
    MakeMsg(0xB0, 64, 0),
    MakeMsg(0x80, 60, 0),
};

// Every message that left is a whole MIDI message: a status byte and data bytes of 0..127.
bool AllMidi(const test::ByteList& sent, QString& why)
{
    for (const std::vector<int>& msg : sent) {
        bool ok = !msg.empty() && msg[0] >= 0x80 && msg[0] <= 0xFF;
        for (std::size_t i = 1; ok && i < msg.size(); ++i)
            ok = msg[i] >= 0 && msg[i] <= 127;
        if (!ok) {
            why = QStringLiteral("message");
            for (int b : msg)
                why += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0'));
            return false;
        }
    }
    return true;
}

} // namespace

class ExtremeValuesTest : public QObject {
    Q_OBJECT
private slots:
    void loadShowPlaySave_data();
    void loadShowPlaySave();
};

void ExtremeValuesTest::loadShowPlaySave_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("field");
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        const Field& field = kFields[i];
        const Format format = field.keyboard ? Format::Keyboard : Format::Instrument;
        QTest::newRow(qPrintable(
            QStringLiteral("%1 file, %2").arg(field.keyboard ? "keyboard" : "instrument", field.name)))
            << int(format) << i;
        QTest::newRow(qPrintable(QStringLiteral("all-in-one file, %1").arg(field.name)))
            << int(Format::AllInOne) << i;
    }
}

void ExtremeValuesTest::loadShowPlaySave()
{
    QFETCH(int, format);
    QFETCH(int, field);
    const Format f = Format(format);
    const Field& what = kFields[field];
    CommandHarness h(kConfig);
    QCOMPARE(h.midi.OpenInputs(), 1);
    FileCommands& files = h.window->Files();
    const auto [load, save] = f == Format::Instrument
        ? std::pair(&FileCommands::InstrumentLoad, &FileCommands::InstrumentSave)
        : f == Format::Keyboard ? std::pair(&FileCommands::KeyboardLoad, &FileCommands::KeyboardSave)
                                : std::pair(&FileCommands::AllInOneLoad, &FileCommands::AllInOneSave);
    h.Locked([](Engine::Guard& e) {
        e.Keyboard() = Everything();
        return 0;
    });
    h.parts->ShowKeyboard();
    h.parts->ShowInstrument();
    h.midi.Clear();
    h.midi.Play(kPlayed[0]);
    // The note reaches 3 sections of 4 layers (played at once, or after the tick that held
    // the engine lock).
    QTRY_COMPARE(h.midi.MessageCount(), std::size_t(12));
    h.midi.Play(kPlayed[std::size(kPlayed) - 1]);

    for (const std::int32_t value : kValues) {
        const QString where = QStringLiteral("%1 = %2").arg(what.name).arg(value);
        MasterKeyboard written = Everything();
        what.set(written, value);
        const QString name = QStringLiteral("extreme%1").arg(value);
        h.WriteFile(name, FileOf(f, written));

        h.dialogs.files.push_back(h.Path(name));
        h.midi.Clear();
        (files.*load)(); // sends every section or the current one: programs, banks, wheel, mix
        QVERIFY2(h.log.filter(QStringLiteral("box ")).isEmpty(), qPrintable(where + ": " + h.log.join('|')));
        h.window->grab(); // the range strip, the keyboard picture and every control are drawn
        for (const ShortMsg msg : kPlayed)
            h.midi.Play(msg);
        h.window->grab(); // the held keys too
        QString why;
        QVERIFY2(AllMidi(h.midi.Bytes(), why), qPrintable(where + ": " + why));

        // The window shows what it holds, the transposition within its slider.
        const Section& shown = h.Locked([](Engine::Guard& e) { return e.Keyboard().sections[0]; });
        QCOMPARE(h.Get<QLabel>(ctl::kSections[0].transposeValue)->text(),
            SectionPanel::TransposeText(std::clamp(shown.transpose, -36, 36)));

        (files.*save)();
        QVERIFY2(h.log.filter(QStringLiteral("box ")).isEmpty(), qPrintable(where + ": " + h.log.join('|')));
        MasterKeyboard expected = written;
        if (what.keyboard && f != Format::Instrument)
            what.set(expected, what.shown(value));
        QVERIFY2(h.ReadFile(name) == FileOf(f, expected), qPrintable(where));
        h.log.clear();
    }
}

QTEST_MAIN(ExtremeValuesTest)
#include "ExtremeValuesTest.moc"

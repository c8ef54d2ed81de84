// The built-in synthesizer on a machine with no other MIDI OUT device: a first start offers
// it in the configuration dialog, and PC keys then sound through the whole chain (keys,
// router, sections, layers, synthesizer), rendered into a WAV file by FluidSynth's file
// driver and checked sample by sample.
#include "CommandFixture.h"

#include <BuiltInSynth.h>
#include <ConfigDialog.h>
#include <StatusStrip.h>
#include <WavFile.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

using namespace velkor;
using velkor::test::EventLog;
using velkor::test::ReadWav;
using velkor::test::RecordingDialogs;

namespace {

quint32 NativeScanCode(int scanCode)
{
#ifdef Q_OS_WIN
    return quint32(scanCode);
#else
    return quint32(scanCode + 8);
#endif
}

// A first start: no velkor.ini in the program's folder, outputs as given plus the synthesizer.
struct FirstStart {
    explicit FirstStart(std::vector<std::string> outputs)
        : ports({}, std::move(outputs))
        , midi(
              ports, BuiltInSynthOptions{ {}, "file", dir.filePath(QStringLiteral("out.wav")).toStdString() })
        , dialogs(log)
    {
        dialogs.onRun = [this](QDialog& dialog) {
            auto& config = static_cast<ConfigDialog&>(dialog);
            offered = config.OutList()->currentText();
            config.accept();
            return int(QDialog::Accepted);
        };
    }
    MainWindow& Start()
    {
        window = std::make_unique<MainWindow>(engine, midi, dialogs,
            CommandLine{ dir.filePath(QStringLiteral("velkor.ini")).toStdString(), {} });
        QElapsedTimer timer;
        timer.start();
        while ((!window->DeferredStartDone() || offered.isNull()) && timer.elapsed() < 5000)
            QCoreApplication::processEvents();
        return *window;
    }

    QTemporaryDir dir;
    Engine engine;
    RecordingMidiService ports;
    WithBuiltInSynth midi;
    EventLog log;
    RecordingDialogs dialogs;
    QString offered; // the MIDI OUT entry the configuration dialog showed chosen
    std::unique_ptr<MainWindow> window;
};

bool HaveSoundFont()
{
    for (const auto& path : DefaultSoundFonts())
        if (std::filesystem::exists(path))
            return true;
    return false;
}

} // namespace

class BuiltInSynthChainTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartOffersTheSynthesizerOnlyWhenItIsTheOnlyOutput_data()
    {
        QTest::addColumn<QStringList>("outputs");
        QTest::addColumn<QString>("offered");
        QTest::newRow("synthesizer alone") << QStringList{} << QString::fromUtf8(kBuiltInSynthName);
        QTest::newRow("beside a real output") << QStringList{ "JACK: module:in" } << QString();
    }
    void firstStartOffersTheSynthesizerOnlyWhenItIsTheOnlyOutput()
    {
        QFETCH(QStringList, outputs);
        QFETCH(QString, offered);
        std::vector<std::string> names;
        for (const QString& name : outputs)
            names.push_back(name.toStdString());
        FirstStart start(names);
        start.Start();
        QCOMPARE(start.offered, offered);
    }

    void pcKeysSoundThroughTheSynthesizer()
    {
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed");
        FirstStart start({});
        {
            Engine::Guard locked = start.engine.Lock();
            locked.keyboard.sections[0].instrument.layers[0].program = 73; // flute: a clear pitch
        }
        MainWindow& window = start.Start();
        QVERIFY(window.Devices().OutputOpen());
        QCOMPARE(window.Status().OutputText(), QStringLiteral("MIDI OUT: the built-in synthesizer playing"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = window.Controls().Get<QPushButton>(ctl::kPlayPcKeyboard);
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::qWait(400);

        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, {}, NativeScanCode(16), 0, 0, QStringLiteral("q"));
        QApplication::sendEvent(button, &press); // Q plays note 72
        QTest::qWait(700);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, {}, NativeScanCode(16), 0, 0, QStringLiteral("q"));
        QApplication::sendEvent(button, &release);
        QTest::qWait(1500);
        start.window.reset(); // closes the synthesizer, which finishes the file

        const auto wav = ReadWav(start.dir.filePath(QStringLiteral("out.wav")).toStdString());
        QVERIFY(wav.rate > 0);
        const std::size_t window10ms = static_cast<std::size_t>(wav.rate) / 100;
        const auto [onset, end] = wav.SoundingSpan();
        QVERIFY2(onset > window10ms * 20, "silence before the key");
        // Silent up to the note's attack (a flute swells for a few tens of milliseconds).
        QVERIFY2(wav.Rms(0, onset - window10ms * 10) < 0.001,
            qPrintable(QString::number(wav.Rms(0, onset - window10ms * 10))));
        const double sounding = static_cast<double>(end - onset) / wav.rate;
        QVERIFY2(sounding > 0.5, qPrintable(QString::number(sounding)));
        QVERIFY2(sounding < 1.6, "the sound ends after the release");
        QVERIFY(wav.Rms(wav.left.size() - window10ms * 20, wav.left.size()) < 0.001);
        const double pitch = wav.Pitch(onset + window10ms * 15, window10ms * 10);
        QVERIFY2(std::abs(pitch - 523.25) < 523.25 * 0.03, qPrintable(QString::number(pitch)));
    }
};

QTEST_MAIN(BuiltInSynthChainTest)
#include "BuiltInSynthChainTest.moc"

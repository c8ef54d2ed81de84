// The built-in synthesizer on a machine with no other MIDI OUT device: a first start offers
// it in the configuration dialog, and PC keys then sound through the whole chain (keys,
// router, sections, layers, synthesizer), rendered into a WAV file by FluidSynth's file
// driver and checked sample by sample.
#include "CommandFixture.h"

#include <BuiltInSynth.h>
#include <ConfigDialog.h>
#include <QtWaitFor.h>
#include <StatusStrip.h>
#include <WavFile.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

using namespace velkor;
using velkor::test::EventLog;
using velkor::test::ReadWav;
using velkor::test::ReadWavProgress;
using velkor::test::RecordingDialogs;
using velkor::test::WaitForEvents;
using velkor::test::WavProgress;
using namespace std::chrono_literals;

namespace {

quint32 NativeScanCode(int scanCode)
{
#ifdef Q_OS_WIN
    return quint32(scanCode);
#else
    return quint32(scanCode + 8);
#endif
}

// The built-in synthesizer as the window gets it, each message it is sent logged with the
// frames its file driver had written when it came. FluidSynth plays a message from its next
// block on, so that is where the message falls in the rendered audio, however late (in wall
// time) a busy machine let the driver or the test run.
class FramedSynth final : public MidiService {
public:
    FramedSynth(WithBuiltInSynth& inner, std::filesystem::path file)
        : inner_(inner)
        , file_(std::move(file))
    {
        log_.reserve(kCapacity);
    }

    int InputCount() const override { return inner_.InputCount(); }
    std::string InputName(int index) const override { return inner_.InputName(index); }
    int OutputCount() const override { return inner_.OutputCount(); }
    std::string OutputName(int index) const override { return inner_.OutputName(index); }
    std::unique_ptr<MidiIn> OpenInput(int index, MidiInputHandler& handler) override
    {
        return inner_.OpenInput(index, handler);
    }
    std::unique_ptr<MidiOut> OpenOutput(int index) override
    {
        std::unique_ptr<MidiOut> out = inner_.OpenOutput(index);
        auto* synth = dynamic_cast<BuiltInSynth*>(out.get());
        if (index != inner_.SynthIndex() || synth == nullptr)
            return out;
        return std::make_unique<Out>(std::move(out), *synth, *this);
    }
    void Watch(MidiDeviceListener* listener) override { inner_.Watch(listener); }
    std::string InputOpenError() const override { return inner_.InputOpenError(); }
    std::string OutputOpenError() const override { return inner_.OutputOpenError(); }

    // The synthesizer while it is open, or nullptr.
    BuiltInSynth* Synth() const { return synth_.load(); }
    // What the file driver has written so far.
    WavProgress Written() const { return ReadWavProgress(file_); }
    // The frame at which the first note-on (or note-off) of note came, if one did.
    std::optional<std::size_t> NoteFrame(int note, bool on) const
    {
        std::lock_guard lock(mutex_);
        for (const auto& [msg, frame] : log_) {
            const int kind = MsgStatus(msg) & 0xF0;
            const bool noteOn = kind == 0x90 && MsgData2(msg) > 0;
            const bool noteOff = kind == 0x80 || (kind == 0x90 && MsgData2(msg) == 0);
            if (MsgData1(msg) == note && (on ? noteOn : noteOff))
                return frame;
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kCapacity = 1 << 12;

    class Out final : public MidiOut {
    public:
        Out(std::unique_ptr<MidiOut> out, BuiltInSynth& synth, FramedSynth& owner)
            : out_(std::move(out))
            , owner_(owner)
        {
            owner_.synth_ = &synth;
        }
        ~Out() override { Out::Close(); }
        void Send(ShortMsg msg) noexcept override
        {
            const std::size_t frame = owner_.Written().frames;
            {
                std::lock_guard lock(owner_.mutex_);
                if (owner_.log_.size() < kCapacity)
                    owner_.log_.emplace_back(msg, frame);
            }
            out_->Send(msg);
        }
        void Reset() noexcept override { out_->Reset(); }
        void Close() noexcept override
        {
            owner_.synth_ = nullptr;
            out_->Close();
        }

    private:
        std::unique_ptr<MidiOut> out_;
        FramedSynth& owner_;
    };

    WithBuiltInSynth& inner_;
    std::filesystem::path file_;
    std::atomic<BuiltInSynth*> synth_{ nullptr };
    mutable std::mutex mutex_;
    std::vector<std::pair<ShortMsg, std::size_t>> log_;
};

// A first start: no velkor.ini in the program's folder, outputs as given plus the synthesizer.
struct FirstStart {
    explicit FirstStart(std::vector<std::string> outputs)
        : ports({}, std::move(outputs))
        , synth(ports, BuiltInSynthOptions{ {}, "file", File() })
        , midi(synth, File())
        , dialogs(log)
    {
        dialogs.onRun = [this](QDialog& dialog) {
            auto& config = static_cast<ConfigDialog&>(dialog);
            offered = config.OutList()->currentText();
            asked = true;
            config.accept();
            return int(QDialog::Accepted);
        };
    }
    std::filesystem::path File() const { return dir.filePath(QStringLiteral("out.wav")).toStdString(); }
    // Builds the window; whether its deferred start ran and the configuration dialog came.
    [[nodiscard]] bool Start()
    {
        window = std::make_unique<MainWindow>(engine, midi, dialogs,
            CommandLine{ dir.filePath(QStringLiteral("velkor.ini")).toStdString(), {} });
        return WaitForEvents([this] { return window->DeferredStartDone() && asked; }, 20s);
    }

    QTemporaryDir dir;
    Engine engine;
    RecordingMidiService ports;
    WithBuiltInSynth synth;
    FramedSynth midi;
    EventLog log;
    RecordingDialogs dialogs;
    bool asked = false; // the configuration dialog ran
    QString offered; // the MIDI OUT entry it showed chosen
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
        QVERIFY2(start.Start(), "the first start did not end with the configuration dialog");
        QCOMPARE(start.offered, offered);
    }

    // Q held for 0.7 s and let go, 0.4 s after the button was clicked; the rendered audio
    // is silent up to the key's frame, sounds the flute's C while held and is silent again
    // after the release. Every pause is counted in frames the synthesizer has rendered, so
    // the audio is the same on a machine too busy to keep up with the clock.
    void pcKeysSoundThroughTheSynthesizer()
    {
        if (!HaveSoundFont())
            QSKIP("no General MIDI SoundFont installed");
        FirstStart start({});
        {
            Engine::Guard locked = start.engine.Lock();
            locked.Keyboard().sections[0].instrument.layers[0].program = 73; // flute: a clear pitch
        }
        QVERIFY2(start.Start(), "the first start did not end with the configuration dialog");
        MainWindow& window = *start.window;
        QVERIFY(window.Devices().OutputOpen());
        QCOMPARE(window.Status().OutputText(), QStringLiteral("MIDI OUT: the built-in synthesizer playing"));
        BuiltInSynth* synth = start.midi.Synth();
        QVERIFY2(synth != nullptr, "the synthesizer is not the open output");
        QCOMPARE(QString::fromStdString(synth->AudioOutput()), QStringLiteral("file"));
        // Notes played while the SoundFont loads are dropped (BuiltInSynthTest shows it).
        QVERIFY2(synth->WaitReady(60s), "the SoundFont did not load");
        const int rate = start.midi.Written().rate;
        QVERIFY2(rate > 0, "the file driver wrote no header");
        const auto frames = [rate](double seconds) { return static_cast<std::size_t>(seconds * rate); };
        // Until the file holds frame, the window handling its events meanwhile.
        const auto renderUntil = [&start](std::size_t frame) {
            return WaitForEvents([&] { return start.midi.Written().frames >= frame; }, 30s);
        };
        const auto sentAt = [&start](int note, bool on, std::optional<std::size_t>& frame) {
            return WaitForEvents([&] { return (frame = start.midi.NoteFrame(note, on)).has_value(); }, 10s);
        };

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* button = window.Controls().Get<QPushButton>(ctl::kPlayPcKeyboard);
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY2(
            renderUntil(start.midi.Written().frames + frames(0.4)), "0.4 s after the click was not rendered");

        QKeyEvent press(QEvent::KeyPress, Qt::Key_Q, {}, NativeScanCode(16), 0, 0, QStringLiteral("q"));
        QApplication::sendEvent(button, &press); // Q plays note 72
        std::optional<std::size_t> pressed;
        QVERIFY2(sentAt(72, true, pressed), "Q sent no note-on to the synthesizer");
        QVERIFY2(renderUntil(*pressed + frames(0.7)), "0.7 s after the key was not rendered");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Q, {}, NativeScanCode(16), 0, 0, QStringLiteral("q"));
        QApplication::sendEvent(button, &release);
        std::optional<std::size_t> released;
        QVERIFY2(sentAt(72, false, released), "letting Q go sent no note-off to the synthesizer");
        QVERIFY2(renderUntil(*released + frames(1.5)), "1.5 s after the release was not rendered");
        start.window.reset(); // closes the synthesizer, which finishes the file

        const auto wav = ReadWav(start.File());
        // A failure keeps the rendered file to be listened to.
        struct KeepOnFailure {
            QTemporaryDir& dir;
            ~KeepOnFailure()
            {
                if (QTest::currentTestFailed()) {
                    dir.setAutoRemove(false);
                    qWarning("the rendered audio is kept in %s", qPrintable(dir.path()));
                }
            }
        } keep{ start.dir };
        QCOMPARE(wav.rate, rate);
        QVERIFY(wav.left.size() >= *released + frames(1.5));
        const std::size_t window10ms = static_cast<std::size_t>(wav.rate) / 100;
        const auto [onset, end] = wav.SoundingSpan();
        // What the file holds, for a failure: where it sounds, where the key came and went.
        const QString heard = QStringLiteral("sounding from frame %1 to %2 (RMS %3), the key at %4 to %5 "
                                             "of %6 frames")
                                  .arg(onset)
                                  .arg(end)
                                  .arg(wav.Rms(onset, end))
                                  .arg(*pressed)
                                  .arg(*released)
                                  .arg(wav.left.size());
        QVERIFY2(end > onset, qPrintable(QStringLiteral("nothing sounds: ") + heard));
        QVERIFY2(onset > window10ms * 20, qPrintable(QStringLiteral("no silence before the key: ") + heard));
        // Silent up to the key's frame (the onset's 10 ms window may begin a little before
        // it), and so up to the note's attack (a flute swells for a few tens of milliseconds).
        QVERIFY2(onset + window10ms > *pressed, qPrintable(heard));
        QVERIFY2(wav.Rms(0, *pressed) < 0.001, qPrintable(QString::number(wav.Rms(0, *pressed))));
        const double sounding = static_cast<double>(end - onset) / wav.rate;
        QVERIFY2(sounding > 0.5, qPrintable(QString::number(sounding)));
        const double afterRelease = (static_cast<double>(end) - static_cast<double>(*released)) / wav.rate;
        QVERIFY2(afterRelease < 0.9,
            qPrintable(QStringLiteral("the sound ends after the release, not %1 s later").arg(afterRelease)));
        QVERIFY(wav.Rms(wav.left.size() - window10ms * 20, wav.left.size()) < 0.001);
        const double pitch = wav.Pitch(onset + window10ms * 15, window10ms * 10);
        QVERIFY2(std::abs(pitch - 523.25) < 523.25 * 0.03, qPrintable(QString::number(pitch)));
    }
};

QTEST_MAIN(BuiltInSynthChainTest)
#include "BuiltInSynthChainTest.moc"

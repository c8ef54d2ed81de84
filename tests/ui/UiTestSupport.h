#pragma once

// Fixtures of the window tests: dialogs answered from a script, and a main window over the
// recording MIDI service with a configuration file of its own.

#include <ControlIds.h>
#include <DialogControls.h>
#include <InstrumentEditor.h>
#include <KeyboardPanel.h>
#include <MainWindow.h>
#include <UserDialogs.h>

#include <Engine.h>
#include <MessageSink.h>
#include <QtWaitFor.h>
#include <RecordingMidiPort.h>

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velkor::test {

// Recording is on by default, and a window given the user's settings starts it: every take
// a window test plays goes to a folder of the test program's own ($XDG_DATA_HOME/velkor/
// takes), removed at its end, never into the user's data folder.
struct TakesInTemporaryFolder {
    TakesInTemporaryFolder()
    {
        if (folder.isValid())
            qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    }
    QTemporaryDir folder;
};
inline const TakesInTemporaryFolder kTakesInTemporaryFolder;

// Every box the program showed or asked, in order; questions answered from `answers`
// (No when it runs out), file dialogs cancelled, modal dialogs answered with runResult.
class ScriptedDialogs final : public UserDialogs {
public:
    struct Box {
        QString caption;
        QString text;
        Icon icon;
        bool question;
        bool enterIsYes = false; // asked with AskYesFirst
    };

    bool Ask(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({ caption, text, Icon::Question, true });
        return NextAnswer();
    }
    bool AskYesFirst(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({ caption, text, Icon::Question, true, true });
        return NextAnswer();
    }
    // Answered from `choices` (Cancel when it runs out: nothing lost, the program stays).
    Choice AskSaveDiscard(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({ caption, text, Icon::Question, true, true });
        if (choices.empty())
            return Choice::Cancel;
        const Choice choice = choices.front();
        choices.pop_front();
        return choice;
    }
    bool NextAnswer()
    {
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Show(QWidget*, const QString& text, const QString& caption, Icon icon) override
    {
        boxes.push_back({ caption, text, icon, false });
    }
    // Answered from `openNames` (cancelled when it runs out).
    std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override
    {
        if (openNames.empty())
            return std::nullopt;
        QString name = openNames.front();
        openNames.pop_front();
        return name;
    }
    // Answered from `saveNames` (cancelled when it runs out).
    std::optional<QString> SaveFile(QWidget*, const QString& title, const QString&, const QString&) override
    {
        saveTitles.append(title);
        if (saveNames.empty())
            return std::nullopt;
        QString name = saveNames.front();
        saveNames.pop_front();
        return name;
    }
    int Run(QDialog& dialog) override
    {
        ran.push_back(dialog.windowTitle());
        return runResult;
    }

    QStringList Captions() const
    {
        QStringList captions;
        for (const Box& box : boxes)
            captions.append(box.caption);
        return captions;
    }

    std::deque<bool> answers;
    std::deque<Choice> choices;
    std::deque<QString> saveNames;
    std::deque<QString> openNames;
    QStringList saveTitles; // of the save dialogs asked
    std::vector<Box> boxes;
    QStringList ran; // titles of the modal dialogs run
    int runResult = QDialog::Rejected;
};

// The configuration that opens the recording service's output and no input.
inline const char* const kConfigWithOutput = "VELKOR V1.23\nOnly PC keyboard\nTest Out\n0\n0\n0\n0\n1\n";

// A main window as the program builds it, in a folder of its own that holds "velkor.ini"
// (when config is given) and the files a test writes.
class WindowHarness {
public:
    explicit WindowHarness(const char* config = kConfigWithOutput) { WriteFile("velkor.ini", config); }

    QString Path(const QString& name) const { return dir.filePath(name); }
    void WriteFile(const QString& name, const char* text) const
    {
        if (text == nullptr)
            return;
        QFile file(Path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

    // Builds the window with the folder's velkor.ini and the files named on the command line,
    // each one argument.
    MainWindow& Open(std::vector<std::string> files = {})
    {
        window = std::make_unique<MainWindow>(engine, midi, dialogs,
            CommandLine{ Path(QStringLiteral("velkor.ini")).toStdString(), std::move(files) });
        return *window;
    }
    // Builds it and runs the deferred start.
    MainWindow& Start(std::vector<std::string> files = {})
    {
        Open(std::move(files));
        RunDeferredStart();
        return *window;
    }
    void RunDeferredStart()
    {
        QVERIFY2(WaitForEvents([this] { return window->DeferredStartDone(); }, std::chrono::seconds(20)),
            "the deferred start did not end");
        QCoreApplication::processEvents();
    }

    template <class T> T* Get(int id) const { return window->Controls().Get<T>(id); }
    std::vector<std::vector<int>> Bytes() const { return midi.Bytes(); }
    void ClearBytes() { midi.Clear(); }

    QTemporaryDir dir;
    Engine engine;
    RecordingMidiService midi;
    ScriptedDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// Bytes of several messages, for comparing with Bytes().
using ByteList = std::vector<std::vector<int>>;

// What ApplySection of one section, or of all three, sends: worked out on the records.
class BytesSink final : public MessageSink {
public:
    void SendOrSchedule(ShortMsg msg, int) noexcept override { bytes.push_back(MessageBytes(msg)); }
    ByteList bytes;
};

inline ByteList ApplyBytes(Engine& engine, int section)
{
    BytesSink sink;
    Engine::Guard locked = engine.Lock();
    ApplySection(sink, locked.Keyboard().sections[section], locked.Configuration());
    return sink.bytes;
}

inline ByteList ApplyAllBytes(Engine& engine)
{
    BytesSink sink;
    Engine::Guard locked = engine.Lock();
    ApplyAllSections(sink, locked.Keyboard(), locked.Configuration());
    return sink.bytes;
}

} // namespace velkor::test

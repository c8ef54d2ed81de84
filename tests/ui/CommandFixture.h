#pragma once

// Fixtures of the command tests: one log of everything the commands asked of the user and
// of the window, in order; dialogs answered from a script; a main window over a recording
// MIDI service with ports of the test's choosing.

#include "UiTestSupport.h"

#include <CommandWindow.h>

#include <functional>

namespace velkor::test {

using EventLog = QStringList;

// Entries: "open <title>|<filter>", "save <title>|<filter>|<suggested name>", "ask
// <caption>|<text>", "box <caption>|<text>", "run <title>". File dialogs answer from
// `files` (a cancel when it runs out or holds nullopt), questions from `answers` (No when it
// runs out), modal dialogs with `onRun` (Rejected when unset).
class RecordingDialogs final : public UserDialogs {
public:
    explicit RecordingDialogs(EventLog& log)
        : log_(log)
    {
    }

    bool Ask(QWidget*, const QString& text, const QString& caption) override
    {
        log_.append(QStringLiteral("ask %1|%2").arg(caption, text));
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Show(QWidget*, const QString& text, const QString& caption, Icon icon) override
    {
        log_.append(QStringLiteral("box %1|%2").arg(caption, text));
        icons.push_back(icon);
    }
    std::optional<QString> OpenFile(QWidget*, const QString& title, const QString& filter) override
    {
        log_.append(QStringLiteral("open %1|%2").arg(title, filter));
        return NextFile();
    }
    std::optional<QString> SaveFile(
        QWidget*, const QString& title, const QString& filter, const QString& suggestedName) override
    {
        log_.append(QStringLiteral("save %1|%2|%3").arg(title, filter, suggestedName));
        return NextFile();
    }
    // The folder each file dialog opened in, in order; then answered as above.
    std::optional<QString> OpenFileIn(
        QWidget* owner, const QString& title, const QString& filter, const QString& folder) override
    {
        folders.append(folder);
        return OpenFile(owner, title, filter);
    }
    std::optional<QString> SaveFileIn(QWidget* owner, const QString& title, const QString& filter,
        const QString& suggestedName, const QString& folder) override
    {
        folders.append(folder);
        return SaveFile(owner, title, filter, suggestedName);
    }
    int Run(QDialog& dialog) override
    {
        log_.append(QStringLiteral("run %1").arg(dialog.windowTitle()));
        return onRun ? onRun(dialog) : int(QDialog::Rejected);
    }

    std::deque<std::optional<QString>> files;
    std::deque<bool> answers;
    std::function<int(QDialog&)> onRun;
    std::vector<Icon> icons;
    QStringList folders;

private:
    std::optional<QString> NextFile()
    {
        std::optional<QString> file;
        if (!files.empty()) {
            file.swap(files.front());
            files.pop_front();
        }
        return file;
    }

    EventLog& log_;
};

// The window's refresh and send steps, logged by name before they run.
class SpyWindow final : public CommandWindow {
public:
    SpyWindow(CommandWindow& inner, EventLog& log)
        : inner_(inner)
        , log_(log)
    {
    }

    QWidget* Owner() override { return inner_.Owner(); }
    void ShowInstrument() override { Run(QStringLiteral("ShowInstrument"), &CommandWindow::ShowInstrument); }
    void UpdateBankFields() override
    {
        Run(QStringLiteral("UpdateBankFields"), &CommandWindow::UpdateBankFields);
    }
    void ShowKeyboard() override { Run(QStringLiteral("ShowKeyboard"), &CommandWindow::ShowKeyboard); }
    void InvalidateRanges() override
    {
        Run(QStringLiteral("InvalidateRanges"), &CommandWindow::InvalidateRanges);
    }
    void ApplyCurrentSection() override
    {
        Run(QStringLiteral("ApplyCurrentSection"), &CommandWindow::ApplyCurrentSection);
    }
    void ApplyAllSections() override
    {
        Run(QStringLiteral("ApplyAllSections"), &CommandWindow::ApplyAllSections);
    }

private:
    void Run(const QString& name, void (CommandWindow::*step)())
    {
        log_.append(name);
        (inner_.*step)();
    }

    CommandWindow& inner_;
    EventLog& log_;
};

// A started main window (deferred start done) in a folder of its own, whose boxes and
// dialogs are logged, with a logged view of its refresh steps for commands run by a test.
class CommandHarness {
public:
    explicit CommandHarness(const char* config = kConfigWithOutput,
        std::vector<std::string> inputs = { "Test In" }, std::vector<std::string> outputs = { "Test Out" })
        : midi(std::move(inputs), std::move(outputs))
        , dialogs(log)
    {
        WriteFile(QStringLiteral("velkor.ini"), config);
        window = std::make_unique<MainWindow>(
            engine, midi, dialogs, CommandLine{ Path(QStringLiteral("velkor.ini")).toStdString(), {} });
        QVERIFY2(WaitForEvents([this] { return window->DeferredStartDone(); }, std::chrono::seconds(20)),
            "the deferred start did not end");
        // A failed start has posted the configuration command: it runs (and is cancelled) here.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        log.clear();
        dialogs.icons.clear();
        parts = std::make_unique<WindowParts>(
            *window, engine, window->Editor(), window->Keyboard(), [this] { window->InvalidateRanges(); });
        spy = std::make_unique<SpyWindow>(*parts, log);
        midi.Clear();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    void WriteFile(const QString& name, const QByteArray& bytes) const
    {
        QFile file(Path(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(bytes);
    }
    QByteArray ReadFile(const QString& name) const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    template <class T> T* Get(int id) const { return window->Controls().Get<T>(id); }

    // Record access under the engine lock.
    template <class F> auto Locked(F&& f)
    {
        Engine::Guard locked = engine.Lock();
        return f(locked);
    }

    QTemporaryDir dir;
    Engine engine;
    RecordingMidiService midi;
    EventLog log;
    RecordingDialogs dialogs; // the window's and the commands' boxes and dialogs
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<WindowParts> parts;
    std::unique_ptr<SpyWindow> spy;
};

} // namespace velkor::test

// The program: one window, run until the user closes it; one copy per user and JACK server.
#include "CommandLine.h"
#include "DialogStyle.h"
#include "FileCommands.h"
#include "MainWindow.h"
#include "ProgramOptions.h"
#include "SingleInstance.h"
#include "SystemMidi.h"
#include "TerminationSignals.h"
#include "UserDialogs.h"

#include <ConfigFile.h>
#include <Engine.h>
#include <Utf8Path.h>

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Hands the files to a copy that runs already: the exit status when this start ends here.
std::optional<int> HandToRunningCopy(velkor::SingleInstance& instance, const std::vector<std::string>& files)
{
    std::vector<std::string> absolute;
    absolute.reserve(files.size());
    for (const std::string& file : files)
        absolute.push_back(velkor::AbsoluteFileName(file));
    switch (instance.Claim(absolute)) {
    case velkor::SingleInstance::Start::First:
        return std::nullopt;
    case velkor::SingleInstance::Start::HandedOver:
        return 0;
    case velkor::SingleInstance::Start::Alone:
        std::fprintf(
            stderr, "velkor: runs without the check for another copy: %s\n", qPrintable(instance.Problem()));
        return std::nullopt;
    case velkor::SingleInstance::Start::Refused:
    case velkor::SingleInstance::Start::NoAnswer:
        break;
    }
    std::fprintf(stderr, "velkor: %s (--new-instance starts another copy)\n", qPrintable(instance.Problem()));
    return 1;
}

int RunWindow(velkor::CommandLine commandLine, velkor::SingleInstance& instance)
{
    velkor::Engine engine;
    const auto midi = velkor::CreateSystemMidiService();
    velkor::QtUserDialogs dialogs;
    velkor::TerminationSignals termination;
    velkor::MainWindow window(engine, *midi, dialogs, std::move(commandLine));
    // The file dialogs' folders, the set list last used and its footswitch bindings live
    // in the user's velkor.conf, beside the synthesizer's settings.
    if (const std::filesystem::path folder = velkor::UserSettingsFolder(); !folder.empty()) {
        window.Files().Folders().UseSettingsFile(folder / velkor::kSettingsFileName);
        window.UseUserSettings(folder / velkor::kSettingsFileName);
    }
    // A later start's files open here, as the command line's did.
    QObject::connect(&instance, &velkor::SingleInstance::filesReceived, &window,
        [&window](const std::vector<std::string>& files) {
            velkor::OpenInWindow(window, files,
                [&window](const std::vector<std::string>& opened) { window.OpenFiles(opened); });
        });
    // Once devices may be open, a termination signal ends the window without the Exit
    // question, so that they close; before and after that it ends the process at once.
    QObject::connect(
        &termination, &velkor::TerminationSignals::terminate, &window, [&window] { window.Terminate(); });
    QObject::connect(&window, &velkor::MainWindow::devicesOpening, &termination,
        &velkor::TerminationSignals::HandToEventLoop);
    QObject::connect(
        &window, &velkor::MainWindow::devicesClosed, &termination, &velkor::TerminationSignals::EndAtOnce);
    // The window has ended: a start from now on is a first one, not handed to this copy.
    QObject::connect(
        &window, &velkor::MainWindow::devicesClosed, &instance, &velkor::SingleInstance::StopListening);
    window.exec();
    return 0; // devices closed, then the tick thread stopped
}

} // namespace

int main(int argc, char** argv)
{
    // First of all: a termination signal must end the program even while the start is
    // still under way.
    velkor::TerminationSignals::Install();
    // Whatever opens a JACK client in this process (the port layer, FluidSynth's JACK audio
    // driver) must never start a JACK server of its own on the user's sound card.
    qputenv("JACK_NO_START_SERVER", "1");
    // --help, --version and unknown options are answered before anything needs a display,
    // and without a display the program says so instead of letting Qt abort it.
    const velkor::ProgramOptions early = velkor::ReadProgramOptions(argc, argv);
    if (early.action != velkor::StartAction::Run)
        return velkor::AnswerOption(early, argv[0]);
    if (!velkor::DisplayAvailable(early)) {
        std::fputs(velkor::kNoDisplayText, stderr);
        return 1;
    }
    QApplication app(argc, argv); // takes Qt's own options out of argv
    // The desktop knows the window by its launcher (the Wayland app id; on X11 the class is velkor).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velkor.Velkor"));
    QApplication::setStyle(new velkor::DialogStyle);
    const velkor::ProgramOptions options = velkor::ReadProgramOptions(velkor::ArgumentsAfterQt(argc, argv));

    velkor::SingleInstance instance(velkor::SingleInstance::DefaultName());
    if (!options.newInstance)
        if (const std::optional<int> status = HandToRunningCopy(instance, options.files))
            return *status;
    // The program's real folder decides where velkor.ini is: argv[0] need not name it.
    const std::filesystem::path programFolder
        = velkor::PathFromUtf8(QCoreApplication::applicationDirPath().toStdString());
    return RunWindow(
        velkor::CommandLine{ velkor::Utf8FromPath(velkor::ConfigFilePath(programFolder)), options.files },
        instance);
}

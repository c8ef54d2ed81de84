// The program: one window, run until the user closes it.
#include "CommandLine.h"
#include "DialogStyle.h"
#include "FileCommands.h"
#include "MainWindow.h"
#include "ProgramOptions.h"
#include "SystemMidi.h"
#include "TerminationSignals.h"
#include "UserDialogs.h"

#include <ConfigFile.h>
#include <Engine.h>

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // First of all: a termination signal must end the program even while the start is
    // still under way.
    velkor::TerminationSignals::Install();
    // Whatever opens a JACK client in this process (the port layer, FluidSynth's JACK audio
    // driver) must never start a JACK server of its own on the user's sound card.
    qputenv("JACK_NO_START_SERVER", "1");
    // --help, --version and unknown options are answered before anything needs a display.
    if (const velkor::ProgramOptions options = velkor::ReadProgramOptions(argc, argv);
        options.action != velkor::StartAction::Run)
        return velkor::AnswerOption(options, argv[0]);
    QApplication app(argc, argv);
    // The desktop knows the window by its launcher (the Wayland app id; on X11 the class is velkor).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velkor.Velkor"));
    QApplication::setStyle(new velkor::DialogStyle);

    // The command line as one text, program path first. The program's real path stands
    // first: argv[0] need not name the program's folder.
    std::vector<std::string> arguments{ QCoreApplication::applicationFilePath().toStdString() };
#ifdef Q_OS_WIN
    // argv is in the ANSI code page there; Qt has the command line as the system gave it.
    const QStringList given = QCoreApplication::arguments();
    for (qsizetype i = 1; i < given.size(); ++i)
        arguments.push_back(given[i].toStdString());
#else
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
#endif

    velkor::Engine engine;
    const auto midi = velkor::CreateSystemMidiService();
    velkor::QtUserDialogs dialogs;
    {
        velkor::TerminationSignals termination;
        velkor::MainWindow window(engine, *midi, dialogs, velkor::CommandLine::Join(arguments));
        // The file dialogs' folders, the set list last used and its footswitch bindings live
        // in the user's velkor.conf, beside the synthesizer's settings.
        if (const std::filesystem::path folder = velkor::UserSettingsFolder(); !folder.empty()) {
            window.Files().Folders().UseSettingsFile(folder / velkor::kSettingsFileName);
            window.UseUserSettings(folder / velkor::kSettingsFileName);
        }
        // Once devices may be open, a termination signal ends the window without the Exit
        // question, so that they close; before and after that it ends the process at once.
        QObject::connect(
            &termination, &velkor::TerminationSignals::terminate, &window, [&window] { window.Terminate(); });
        QObject::connect(&window, &velkor::MainWindow::devicesOpening, &termination,
            &velkor::TerminationSignals::HandToEventLoop);
        QObject::connect(&window, &velkor::MainWindow::devicesClosed, &termination,
            &velkor::TerminationSignals::EndAtOnce);
        window.exec();
    } // devices closed, then the tick thread stopped
    return 0;
}

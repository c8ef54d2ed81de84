// Saves pictures of the windows as they look on this display: main.png (after the
// deferred start), about.png, playing.png (the PC keyboard playing), exit.png (the Exit
// question), setlist.png (the set-list dialog), tooltip.png (the PC keyboard button's tip),
// and config.png when the deferred start opens the configuration dialog, into
// the folder given; the other arguments are passed on as the
// program's command line. VELKOR_SCREENSHOT_PALETTE=dark or light pictures the windows
// under that desktop palette. Questions are answered No, messages are printed, dialogs are
// pictured and cancelled.
#include "AboutBox.h"
#include "CommandLine.h"
#include "ControlIds.h"
#include "DialogStyle.h"
#include "MainWindow.h"
#include "SamplePalettes.h"
#include "SetListDialog.h"
#include "SystemMidi.h"
#include "UserDialogs.h"

#include <ConfigFile.h>
#include <Engine.h>
#include <Utf8Path.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QToolTip>

#include <cstdio>

namespace {

class QuietDialogs final : public velkor::UserDialogs {
public:
    explicit QuietDialogs(const QDir& dir)
        : dir_(dir)
    {
    }
    bool Ask(QWidget*, const QString& text, const QString& caption) override
    {
        std::fprintf(stderr, "[%s] %s -> No\n", qPrintable(caption), qPrintable(text));
        return false;
    }
    void Show(QWidget*, const QString& text, const QString& caption, Icon) override
    {
        std::fprintf(stderr, "[%s] %s\n", qPrintable(caption), qPrintable(text));
    }
    std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    std::optional<QString> SaveFile(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    int Run(QDialog& dialog) override
    {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(dir_.filePath(QStringLiteral("config.png")));
        return QDialog::Rejected;
    }

private:
    QDir dir_;
};

// Shows a window, lets it paint and saves its picture as NAME in the folder.
bool Picture(QWidget& widget, const QDir& dir, const char* name)
{
    widget.show();
    QCoreApplication::processEvents();
    return widget.grab().save(dir.filePath(QString::fromUtf8(name)));
}

// The About box, an Exit question, the set-list dialog and the PC keyboard button's tip.
bool PictureDialogs(velkor::MainWindow& window, velkor::UserDialogs& dialogs, const QDir& dir)
{
    velkor::AboutBox about(&window);
    bool ok = Picture(about, dir, "about.png");
    about.hide();

    // A question as the program asks it, in the window's font.
    const auto exit = velkor::QuestionBox(
        &window, QString::fromUtf8(velkor::MainWindow::kExitQuestion), QStringLiteral("Exit"));
    ok = Picture(*exit, dir, "exit.png") && ok;
    exit->hide();

    velkor::SetListDialog setList(dialogs, QString(), {}, velkor::SetListControls{}, &window);
    ok = Picture(setList, dir, "setlist.png") && ok;
    setList.hide();

    QWidget* play = window.Controls().Widget(velkor::ctl::kPlayPcKeyboard);
    QToolTip::showText(play->mapToGlobal(QPoint(4, 4)), play->toolTip(), play);
    QCoreApplication::processEvents();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible())
            ok = widget->grab().save(dir.filePath(QStringLiteral("tooltip.png"))) && ok;
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setStyle(new velkor::DialogStyle);
    if (const QString palette = qEnvironmentVariable("VELKOR_SCREENSHOT_PALETTE"); !palette.isEmpty())
        QApplication::setPalette(velkor::SamplePalette(palette));
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [FILE...]\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    dir.mkpath(QStringLiteral("."));
    velkor::CommandLine commandLine;
    commandLine.configPath = velkor::Utf8FromPath(
        velkor::ConfigFilePath(velkor::PathFromUtf8(QCoreApplication::applicationDirPath().toStdString())));
    for (int i = 2; i < argc; ++i)
        commandLine.files.emplace_back(argv[i]);

    velkor::Engine engine;
    const auto midi = velkor::CreateSystemMidiService();
    QuietDialogs dialogs(dir);
    velkor::MainWindow window(engine, *midi, dialogs, std::move(commandLine));
    window.show();
    while (!window.DeferredStartDone())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents(); // a failed start's configuration dialog
    bool ok = window.grab().save(dir.filePath(QStringLiteral("main.png")));

    // The PC keyboard playing: its button lit.
    window.activateWindow();
    window.Controls().Widget(velkor::ctl::kPlayPcKeyboard)->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    ok = window.grab().save(dir.filePath(QStringLiteral("playing.png"))) && ok;

    ok = PictureDialogs(window, dialogs, dir) && ok;
    return ok ? 0 : 1;
}

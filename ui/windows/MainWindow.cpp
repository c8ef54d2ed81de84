#include "MainWindow.h"

#include "AboutBox.h"
#include "ActivityPacer.h"
#include "CommandWindow.h"
#include "ConfigDialog.h"
#include "ControlIds.h"
#include "ControlLearn.h"
#include "FileCommands.h"
#include "HeldKeysView.h"
#include "InstrumentEditor.h"
#include "KeyboardGeometry.h"
#include "KeyboardPanel.h"
#include "NamedFiles.h"
#include "PcKeyboardHook.h"
#include "Resources.h"
#include "SetListPanel.h"
#include "StatusStrip.h"
#include "TakesControl.h"
#include "ToolTips.h"
#include "UserDialogs.h"

#ifdef VELKOR_HAVE_FLUIDSYNTH
#include <BuiltInSynth.h>
#endif
#include <ConfigFile.h>
#include <Engine.h>
#include <FileError.h>
#include <Utf8Path.h>

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <mutex>
#include <optional>

namespace velkor {
namespace {

QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

MainWindow::MainWindow(
    Engine& engine, MidiService& midi, UserDialogs& dialogs, CommandLine commandLine, QWidget* parent)
    : QDialog(parent,
        Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
            | Qt::WindowCloseButtonHint)
    , engine_(engine)
    , midi_(midi)
    , dialogs_(dialogs)
    , core_(engine, midi, *this)
    , commandLine_(std::move(commandLine))
    , configPath_(commandLine_.configPath)
{
    const QSize specified = BuildControls();
    BuildParts(specified);
    SetInitialValues();
    ConnectCommands();
    LoadStartFiles(commandLine_.files);

    keyboardPanel_->ShowKeyboard();
    editor_->ShowInstrument();
    InvalidateRanges();

    core_.Start();
    // The window is painted before the devices open: shown by the time the loop runs, it
    // waits for its first paint (or a second, when it is never exposed).
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible() || painted_) {
                DeferredStart();
                return;
            }
            startAfterPaint_ = true;
            QTimer::singleShot(kPaintWaitMs, this, &MainWindow::DeferredStart);
        },
        Qt::QueuedConnection);
}

QSize MainWindow::BuildControls()
{
    setFont(LoadDialogFont());
    base_ = MeasureBaseUnits(font());
    const DialogTemplate& layout = MainWindowTemplate();
    setWindowTitle(QString::fromUtf8(layout.caption));
    controls_.Build(*this, layout, base_);
    // The set list stands right of the specified layout, which keeps its size, and the
    // status strip runs below both.
    const QSize specified = DialogControls::WindowSize(layout, base_);
    specified_ = specified;
    status_ = new StatusStrip(core_.Devices(), engine_.Scheduler(), base_, this);
    status_->setGeometry(
        0, specified.height(), specified.width() + SetListPanel::kWidth, StatusStrip::Height(base_));
    setFixedSize(BaseWindowSize());

    icon_ = ProgramIcon();
    setWindowIcon(icon_);

    // The picture takes the bitmap's own size; the range strip stands in the gap above
    // it, level with "Range:", its x at the picture's left edge so that every bar's ends
    // stand over the keys they name.
    auto* picture = controls_.Get<QLabel>(ctl::kKeyboardPicture);
    picture->setPixmap(QPixmap::fromImage(KeyboardPicture(devicePixelRatioF())));
    picture->resize(keys::kPictureWidth, keys::kPictureHeight);
    ranges_.SetOrigin(QPoint(picture->x(), picture->y() - RangeDisplay::kHeight));
    // The held keys are marked over the picture.
    heldKeys_ = new HeldKeysView(engine_.Notes(), this);
    heldKeys_->setAccessibleName(QStringLiteral("Held keys"));
    heldKeys_->setGeometry(picture->geometry());

    return specified;
}

void MainWindow::BuildParts(const QSize& specified)
{
    editor_ = std::make_unique<InstrumentEditor>(controls_, engine_, core_.Editor());
    connect(&mailbox_, &OwnerMailbox::resetRequested, this, [this] { core_.RunReset(); });
    connect(
        &mailbox_, &OwnerMailbox::fieldChanged, this, [this](int control) { editor_->RedrawField(control); });
    connect(&mailbox_, &OwnerMailbox::editorChanged, this, [this] { editor_->RedrawAll(); });
    connect(&mailbox_, &OwnerMailbox::devicesChanged, this, [this] {
        if (core_.Reconnect()) // once the window has ended nothing opens again
            pacer_->LookNow();
    });
    SectionPanel::Hooks hooks{ [this](int section) { SelectSection(section); },
        [this] { InvalidateRanges(); } };
    keyboardPanel_ = std::make_unique<KeyboardPanel>(controls_, engine_, hooks, nullptr);
    keyboardPanel_->SetRanges();
    parts_ = std::make_unique<WindowParts>(
        *this, engine_, *editor_, *keyboardPanel_, [this] { InvalidateRanges(); });
    files_ = std::make_unique<FileCommands>(engine_, *parts_, dialogs_);
    files_->Connect(controls_);
    setListPanel_ = std::make_unique<SetListPanel>(engine_, core_.SetList(), *parts_, dialogs_, this);
    setListPanel_->setGeometry(specified.width(), 0, SetListPanel::kWidth, specified.height());
    setListPanel_->setBaseSize(SetListPanel::kWidth, specified.height()); // the names grow from here
    setListPanel_->UseStatusField(status_->AddField(QStringLiteral("setListStatus")));
    connect(setListPanel_.get(), &SetListPanel::largeViewToggled, this, &MainWindow::UseLargeView);
    files_->OnAllInOneSaved([this](const MasterKeyboard& saved) { setListPanel_->AllInOneSaved(saved); });
    files_->OnAllInOneLoad([this] { return setListPanel_->SongPlaying(); },
        [this](const QString& file) { setListPanel_->LoadedIntoSong(file); });
    connect(&mailbox_, &OwnerMailbox::setListChanged, this, [this] { setListPanel_->AfterMidiStep(); });
    BuildControlLearn();
    // The play path wakes the window through the mailbox; it looks at what it shows.
    pacer_ = std::make_unique<ActivityPacer>(mailbox_, [this] {
        const bool keys = heldKeys_->Refresh();
        const bool strip = status_->Refresh();
        const bool drops = ShowDrops();
        setListPanel_->RefreshLiveMark();
        if (heldKeys_->AnyHeld())
            status_->EndPlayHint(); // the first note has been played
        return keys || strip || drops;
    });
    pacer_->WatchUserInput();
    core_.Devices().Activity().AttachWaker(&mailbox_);
    drops_ = status_->AddField(QStringLiteral("dropStatus"));
    takes_ = std::make_unique<TakesControl>(status_->AddField(QStringLiteral("takesStatus")));
    setListPanel_->AddButton(takes_->MakeButton(setListPanel_.get()));
    // A switch marks the take as soon as the panel shows the new song.
    connect(setListPanel_.get(), &SetListPanel::songShown, takes_.get(), [this] { ShowTakesSong(); });
    connect(status_, &StatusStrip::refreshed, takes_.get(), [this] {
        ShowTakesSong();
        takes_->Refresh();
    });
}

void MainWindow::SetInitialValues()
{
    engine_.Locked([&](Engine::Guard& locked) {
        locked.Keyboard().currentSection = 0;
        core_.Editor().Bind(&locked.Keyboard().sections[0].instrument);
        locked.Configuration().SetInitialValues();
    });
    keyboardPanel_->CheckSectionButton(0);
    configChanged_ = false;
}

void MainWindow::ConnectCommands()
{
    connect(controls_.Get<QPushButton>(ctl::kClose), &QPushButton::clicked, this, &MainWindow::reject);
    connect(controls_.Get<QPushButton>(ctl::kAbout), &QPushButton::clicked, this, &MainWindow::ShowAbout);
    connect(controls_.Get<QPushButton>(ctl::kConfiguration), &QPushButton::clicked, this,
        &MainWindow::OpenConfiguration);
    connect(controls_.Get<QPushButton>(ctl::kReset), &QPushButton::clicked, this, [this] {
        core_.RunReset();
        pacer_->LookNow();
    });
    auto* play = controls_.Get<QPushButton>(ctl::kPlayPcKeyboard);
    connect(play, &QPushButton::clicked, play, [this, play] {
        play->setFocus(Qt::OtherFocusReason);
        pcKeyboardHook_->Refresh();
    });
    pcKeyboardHook_ = std::make_unique<PcKeyboardHook>(core_.PcKeys(), *play);
    connect(
        pcKeyboardHook_.get(), &PcKeyboardHook::activeChanged, this, &MainWindow::pcKeyboardActiveChanged);
    // While the PC keyboard plays the strip says so, and what ends it.
    QLabel* playing = status_->PcKeyboardLine();
    connect(pcKeyboardHook_.get(), &PcKeyboardHook::activeChanged, playing, [playing](bool active) {
        playing->setText(active ? QString::fromLatin1(PcKeyboardHook::kActiveText) : QString());
        playing->setVisible(active);
    });
    tips_ = std::make_unique<WindowTips>(controls_);
}

MainWindow::~MainWindow()
{
    core_.Stop(); // no news may reach a window that is going
}

void MainWindow::ShowFileError(const std::string& text, const std::string& file)
{
    dialogs_.Show(this, FileCommands::ErrorText(text, ToQString(file)), QStringLiteral("ERROR"),
        UserDialogs::Icon::Error);
}

void MainWindow::LoadStartFiles(const std::vector<std::string>& files)
{
    OpenNamedFiles(*files_, *setListPanel_, files,
        [this](std::string_view text, const std::string& file) { ShowFileError(std::string(text), file); });
}

void MainWindow::OpenFiles(const std::vector<std::string>& files)
{
    if (terminating_ || devicesClosed_)
        return;
    // As a click on a Load button does, the field being edited is committed first; the focus
    // then stays off the editor while the loads show their boxes, since leaving a field
    // commits what it shows, the instrument from before the load.
    editor_->CommitInstrument();
    setFocus(Qt::OtherFocusReason);
    LoadStartFiles(files);
    keyboardPanel_->ShowKeyboard();
    editor_->ShowInstrument();
    InvalidateRanges();
    // Before the deferred start has run, it sends every section itself.
    if (deferredStartDone_)
        parts_->ApplyAllSections();
}

std::optional<MainWindow::StartNotice> MainWindow::LoadConfiguration()
{
    Config config;
    engine_.Locked([&](Engine::Guard& locked) { config = locked.Configuration(); });
    std::optional<StartNotice> notice;
    try {
        // No file yet is a first start, greeted as a file with the first-start marker is.
        if (ConfigFileMissing(PathFromUtf8(configPath_)))
            throw ConfigError(ConfigProblem::FirstStart);
        LoadConfig(PathFromUtf8(configPath_), config, midi_);
    } catch (const ConfigError& e) {
        const StartNotice::Kind kind
            = e.IsInformation() ? StartNotice::Kind::Welcome : StartNotice::Kind::ConfigError;
        notice = StartNotice{ kind, e.what(), e.IsInformation() || !e.FileOpened() };
        core_.Devices().ExpectMissing(e.MissingInput(), e.MissingOutput()); // waited for by name
        if (!e.FileOpened())
            return notice;
    }
    configChanged_ = false;
    engine_.Locked([&](Engine::Guard& locked) { locked.Configuration() = config; });
    return notice;
}

std::optional<MainWindow::StartNotice> MainWindow::OpenStartDevices()
{
    try {
        core_.OpenDevices();
    } catch (const DeviceError& e) {
        return StartNotice{ StartNotice::Kind::DeviceError, e.what(), false };
    }
    return std::nullopt;
}

void MainWindow::AskForDevices(const StartNotice& notice)
{
    // A first start (no configuration yet) on a machine whose only MIDI OUT device is
    // the built-in synthesizer: offer it, so that OK gives a playing instrument.
#ifdef VELKOR_HAVE_FLUIDSYNTH
    if (notice.firstStart && midi_.OutputCount() == 1 && midi_.OutputName(0) == kBuiltInSynthName)
        preselectOutput_ = 0;
#endif
    switch (notice.kind) {
    case StartNotice::Kind::Welcome:
        dialogs_.Show(
            this, ToQString(notice.text), QStringLiteral("Welcome"), UserDialogs::Icon::Information);
        break;
    case StartNotice::Kind::ConfigError: // a text about velkor.ini names it
    case StartNotice::Kind::DeviceError:
        dialogs_.Show(this,
            FileCommands::ErrorText(notice.text,
                notice.kind == StartNotice::Kind::ConfigError ? ToQString(configPath_) : QString()),
            QStringLiteral("Configuration"), UserDialogs::Icon::Error);
        break;
    }
    QMetaObject::invokeMethod(this, &MainWindow::OpenConfiguration, Qt::QueuedConnection);
}

void MainWindow::DeferredStart()
{
    if (deferredStartDone_)
        return;
    deferredStartDone_ = true;
    std::optional<StartNotice> notice = LoadConfiguration();
    emit devicesOpening();
    // After a configuration problem the devices stay closed until the user has chosen.
    if (!notice)
        notice = OpenStartDevices();
    else if (core_.Devices().ExpectsMissing())
        OpenStartDevices(); // but the device that is there opens; its text is in the notice
    if (notice && notice->firstStart)
        status_->OfferPlayHint(); // until the first note, once an output plays
    if (notice)
        AskForDevices(*notice);
    editor_->ShowInstrument();
    editor_->UpdateBankFields();
    parts_->ApplyAllSections();
    // From now on devices that go are waited for and come back by themselves.
    core_.Watch();
    pacer_->LookNow();
}

void MainWindow::OpenConfiguration()
{
    if (terminating_)
        return;
    const int preselect = preselectOutput_;
    preselectOutput_ = -1;
    RunConfiguration(engine_, midi_, core_.Devices(), *parts_, dialogs_, configChanged_, preselect);
    pacer_->LookNow();
}

void MainWindow::ShowAbout()
{
    AboutBox box(this);
    dialogs_.Run(box);
}

void MainWindow::SelectSection(int section)
{
    editor_->SelectSection(section);
    InvalidateRanges();
}

void MainWindow::InvalidateRanges()
{
    RangeState state;
    engine_.Locked([&](Engine::Guard& locked) { state = RangeState::Of(locked.Keyboard()); });
    controls_.Widget(ctl::kKeyboardPicture)->setToolTip(RangeDisplay::Describe(state));
    ranges_.Invalidate(*this);
}

void MainWindow::reject()
{
    if (!dialogs_.Ask(this, QString::fromUtf8(kExitQuestion), QStringLiteral("Exit")))
        return;
    // A changed set list and edited songs are named, and kept on Cancel.
    if (!setListPanel_->ConfirmExit())
        return;
    if (configChanged_
        && dialogs_.AskYesFirst(
            this, QStringLiteral("Configuration has been changed. Save?"), QStringLiteral("Save config"))) {
        Config config;
        engine_.Locked([&](Engine::Guard& locked) { config = locked.Configuration(); });
        try {
            SaveConfig(PathFromUtf8(configPath_), config);
            configChanged_ = false;
        } catch (const FileError& e) {
            ShowFileError(e.what(), configPath_);
        }
    }
    QDialog::reject();
}

void MainWindow::Terminate()
{
    terminating_ = true;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog != this && dialog->isVisible())
            dialog->reject();
    }
    done(QDialog::Rejected);
}

void MainWindow::done(int result)
{
    QDialog::done(result);
    // The window is hidden: its devices close before the window goes, the tick thread
    // stops only when the window object is destroyed.
    devicesClosed_ = true;
    core_.CloseDevices();
    emit devicesClosed();
}

bool MainWindow::PcKeyboardActive() const noexcept { return pcKeyboardHook_->Active(); }

void MainWindow::RequestReset() noexcept { mailbox_.PostReset(); }

void MainWindow::RedrawField(int control) noexcept { mailbox_.PostField(control); }

void MainWindow::RedrawEditor() noexcept { mailbox_.PostEditor(); }

void MainWindow::DevicesChanged() noexcept { mailbox_.PostDevices(); }

void MainWindow::SetListChanged() noexcept { mailbox_.PostSetList(); }

void MainWindow::ControlsChanged() noexcept { mailbox_.PostControls(); }

void MainWindow::UseUserSettings(const std::filesystem::path& path)
{
    // What the user names is what plays: a set list remembered from the last run does not
    // replace the files named on the command line.
    setListPanel_->UseSettings(path, commandLine_.files.empty());
    learn_->UseSettings(path);
    if (TakeRecorder* takes = takes_->Start(path)) {
        core_.RecordTakes(takes);
        ShowTakesSong(); // the first take names what plays
    }
    keyboardPanel_->ShowKeyboard();
    editor_->ShowInstrument();
}

void MainWindow::ShowError(std::string_view text)
{
    dialogs_.Show(this, ToQString(text), QStringLiteral("ERROR"), UserDialogs::Icon::Error);
}

QSize MainWindow::BaseWindowSize() const noexcept
{
    return specified_ + QSize(SetListPanel::kWidth, StatusStrip::Height(base_));
}

void MainWindow::SetWindowSize(QSize size)
{
    // The window keeps a fixed size, only another one: no sizing border, as specified.
    setFixedSize(size.expandedTo(BaseWindowSize()));
}

void MainWindow::UseLargeView(bool on)
{
    if (on) {
        normalGeometry_ = geometry();
        const QRect area = screen() != nullptr ? screen()->availableGeometry() : QRect(QPoint(), size());
        const QSize frame = frameGeometry().size() - size();
        SetWindowSize(area.size() - frame);
        move(area.topLeft());
    } else {
        SetWindowSize(BaseWindowSize());
        if (normalGeometry_.isValid())
            move(normalGeometry_.topLeft());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event)
{
    // The specified controls keep their places and sizes; the set list and the status strip
    // take whatever the window has more.
    const int strip = StatusStrip::Height(base_);
    const int panelHeight = std::max(specified_.height(), height() - strip);
    status_->setGeometry(0, panelHeight, width(), strip);
    if (setListPanel_)
        setListPanel_->setGeometry(specified_.width(), 0, width() - specified_.width(), panelHeight);
    QDialog::resizeEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* event)
{
    RangeState state;
    engine_.Locked([&](Engine::Guard& locked) { state = RangeState::Of(locked.Keyboard()); });
    QPainter painter(this);
    ranges_.Paint(painter, state, palette().color(QPalette::Window));
    QDialog::paintEvent(event);
    if (!painted_) {
        painted_ = true;
        if (startAfterPaint_) // after this paint has reached the screen
            QMetaObject::invokeMethod(this, &MainWindow::DeferredStart, Qt::QueuedConnection);
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const QRect picture = controls_.Widget(ctl::kKeyboardPicture)->geometry();
    const bool left = event->button() == Qt::LeftButton;
    if ((left || event->button() == Qt::RightButton) && picture.contains(point)) {
        const QPoint at = point - picture.topLeft();
        const int note = keys::KeyAtPoint(at.x(), at.y());
        engine_.Locked([&](Engine::Guard& locked) {
            if (left)
                SetLowKeyAt(locked.Keyboard(), note);
            else
                SetHighKeyAt(locked.Keyboard(), note);
        });
        InvalidateRanges();
    }
    QDialog::mousePressEvent(event);
}

void MainWindow::ShowTakesSong()
{
    std::vector<std::string> files;
    if (const QString setList = setListPanel_->FilePath(); !setList.isEmpty())
        files.push_back(setList.toStdString());
    engine_.Locked([&](const Engine::Guard& locked) {
        const MasterKeyboard& keyboard = locked.Keyboard();
        for (const std::string_view file :
            { GetText(keyboard.allInOneFileName), GetText(keyboard.keyboardFileName) })
            if (!file.empty())
                files.emplace_back(file);
        for (const Section& section : keyboard.sections)
            if (const std::string_view file = GetText(section.instrument.fileName); !file.empty())
                files.emplace_back(file);
    });
    takes_->SongIs(setListPanel_->CurrentText(), std::move(files));
}

bool MainWindow::ShowDrops()
{
    const std::uint64_t dropped = midi_.DroppedMessages();
    if (dropped == dropsShown_)
        return false;
    dropsShown_ = dropped;
    QString text = tr("Messages lost: %1").arg(dropped);
    if (const std::string error = midi_.LastPortError(); !error.empty())
        text += QStringLiteral(" (") + QString::fromStdString(error).section(QLatin1Char('\n'), -1)
            + QLatin1Char(')');
    drops_->setText(text);
    drops_->setToolTip(text);
    drops_->setVisible(dropped != 0);
    return true;
}

} // namespace velkor

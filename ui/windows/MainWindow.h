#pragma once

#include "CommandLine.h"
#include "DialogControls.h"
#include "OwnerMailbox.h"
#include "RangeDisplay.h"

#include <Core.h>
#include <OwnerRequests.h>

#include <QDialog>
#include <QIcon>
#include <QLabel>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velkor {

class ActivityPacer;
class ControlLearn;
class Engine;
class FileCommands;
class HeldKeysView;
class InstrumentEditor;
class KeyboardPanel;
class MidiService;
class PcKeyboardHook;
class StatusStrip;
class TakesControl;
class SetListPanel;
class UserDialogs;
class WindowTips;
class WindowParts;

// The program's one window (dialog 102): the instrument editor, the master keyboard's
// controls and section panels, the range strip over the keyboard picture, and the frame
// that starts and ends the program. It holds the core (the router, device control, the set
// list, the bindings, the editor's field model and the PC keyboard) and shows it; the
// engine, the MIDI service and the dialogs are handed in.
class MainWindow final : public QDialog, public OwnerRequests {
    Q_OBJECT
public:
    // How long a shown window waits for its first paint before the deferred start runs anyway.
    static constexpr int kPaintWaitMs = 1000;
    static constexpr const char* kExitQuestion
        = "Exit from program?\n\n(Warning: Changes of Instruments, "
          "MasterKeyboard\nor 'All in one' settings isn't saved automaticaly.)";

    // Sets the window up as far as it goes without the configuration: the controls, the
    // range strip's place, slider ranges, section 1 current, the configuration defaults,
    // the files named on the command line, the keyboard and the instrument shown, the tick
    // thread started. The deferred start (configuration file and devices) follows once the
    // event loop runs, after the window's first paint when it is shown by then.
    MainWindow(Engine& engine, MidiService& midi, UserDialogs& dialogs, CommandLine commandLine,
        QWidget* parent = nullptr);
    ~MainWindow() override; // devices closed (if still open), then the tick thread stopped

    const DialogControls& Controls() const noexcept { return controls_; }
    DialogBaseUnits BaseUnits() const noexcept { return base_; }
    const RangeDisplay& Ranges() const noexcept { return ranges_; }
    const std::string& ConfigPath() const noexcept { return configPath_; }
    bool ConfigChanged() const noexcept { return configChanged_; }
    void SetConfigChanged(bool changed) noexcept { configChanged_ = changed; }
    Core& GetCore() noexcept { return core_; }
    DeviceControl& Devices() noexcept { return core_.Devices(); }
    InputRouter& Router() noexcept { return core_.Router(); }
    ControlLearn& Learn() noexcept { return *learn_; }
    InstrumentEditor& Editor() noexcept { return *editor_; }
    KeyboardPanel& Keyboard() noexcept { return *keyboardPanel_; }
    StatusStrip& Status() noexcept { return *status_; }
    HeldKeysView& HeldKeys() noexcept { return *heldKeys_; }
    FileCommands& Files() noexcept { return *files_; }
    bool DeferredStartDone() const noexcept { return deferredStartDone_; }
    bool FirstPaintDone() const noexcept { return painted_; }
    // What wakes the strip, the held keys and the set list's mark when the play path moved.
    ActivityPacer& Pacer() noexcept { return *pacer_; }
    // The PC keyboard plays (button 1081 is lit); a status line can show
    // PcKeyboardHook::kActiveText while it does.
    bool PcKeyboardActive() const noexcept;
    SetListPanel& SetList() noexcept { return *setListPanel_; }
    TakesControl& Takes() noexcept { return *takes_; }
    // The user's velkor.conf (set-list bindings, the set list last used); none by default.
    // The set list last used is opened again only when the command line named no file.
    void UseUserSettings(const std::filesystem::path& path);
    // Files handed over while the program runs (a second start): opened as the command
    // line's are, then shown and every section sent.
    void OpenFiles(const std::vector<std::string>& files);

    // Command 101: configuration file, devices, then every section's settings sent.
    void DeferredStart();
    // Command 1001: the configuration dialog; on OK the devices are reopened and every
    // section is sent again.
    void OpenConfiguration();
    void ShowAbout();
    void SelectSection(int section);
    void InvalidateRanges();

    // The window's size: at least the specified layout with the set list and the status
    // strip (the size it opens with); what it has more goes to the set list and the strip.
    QSize BaseWindowSize() const noexcept;
    void SetWindowSize(QSize size);
    // The window fills the screen's free area, or goes back to its size and place.
    void UseLargeView(bool on);

    // Closing by any way (Close, Esc, the close box) asks "Exit", then names a changed set
    // list and edited songs (Save, Discard or Cancel) and, when the configuration changed,
    // asks "Save config".
    void reject() override;
    void done(int result) override;
    // Ends the program without the Exit question (a termination signal): every box or
    // dialog still open is cancelled first, so that the window's modal loop can end.
    void Terminate();

    // OwnerRequests: called on the MIDI input thread, they queue the work for this thread.
    void RequestReset() noexcept override;
    void RedrawField(int control) noexcept override;
    void RedrawEditor() noexcept override;
    void DevicesChanged() noexcept override;
    void SetListChanged() noexcept override;
    void ControlsChanged() noexcept override;
    void ShowError(std::string_view text) override;

signals:
    // The deferred start is about to open the devices: from here on the program must end
    // through its event loop, which closes them.
    void devicesOpening();
    // The window has ended and its devices are closed: nothing is left that an end must close.
    void devicesClosed();
    // The PC keyboard started or stopped playing.
    void pcKeyboardActiveChanged(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The song and the state's files, for the take being recorded.
    void ShowTakesSong();
    // The messages the ports lost, and the latest port failure, in the strip's news
    // place while any were lost; true when that changed.
    bool ShowDrops();
    // What the deferred start tells the user before it opens the configuration dialog.
    struct StartNotice {
        enum class Kind {
            Welcome, // information: nothing is set up yet
            ConfigError, // velkor.ini cannot be used; the box names the file
            DeviceError, // a device did not open
        };
        Kind kind;
        std::string text; // shown unchanged
        bool firstStart; // no configuration to go by: none yet, or one that cannot be read
    };

    // The constructor's steps, in order.
    // The controls of dialog 102 at their places, the window's size and icon, the keyboard
    // picture with the range strip's place. The size of the dialog layout, which the set
    // list stands right of.
    QSize BuildControls();
    // The editor, the section panels, the file commands and the set list, and what the
    // input thread's requests start in them.
    void BuildParts(const QSize& specified);
    // The bindings of the controls to the keyboard: their menus, and what the router's news redraws.
    void BuildControlLearn();
    // Section 1 current and shown in the editor, the configuration's initial values.
    void SetInitialValues();
    // The window's own buttons: Close, About, Configuration, Reset and the PC keyboard's;
    // the tool tips.
    void ConnectCommands();
    // The files named on the command line.
    void LoadStartFiles(const std::vector<std::string>& files);
    // velkor.ini into the engine's configuration; its problem, if any.
    std::optional<StartNotice> LoadConfiguration();
    std::optional<StartNotice> OpenStartDevices();
    // Shows the notice, then opens the configuration dialog so that the devices can be chosen.
    void AskForDevices(const StartNotice& notice);
    // A file's failure: its text, then the file's path.
    void ShowFileError(const std::string& text, const std::string& file);

    Engine& engine_;
    MidiService& midi_;
    UserDialogs& dialogs_;
    DialogBaseUnits base_;
    QSize specified_; // the dialog layout's own size; its controls never move
    QRect normalGeometry_; // where the window was before the large view
    DialogControls controls_;
    OwnerMailbox mailbox_; // the input thread's requests, carried over without allocating
    Core core_; // the requests it makes of the window arrive through the mailbox
    std::unique_ptr<InstrumentEditor> editor_;
    std::unique_ptr<KeyboardPanel> keyboardPanel_;
    std::unique_ptr<WindowParts> parts_; // what the file and configuration commands refresh
    std::unique_ptr<FileCommands> files_;
    std::unique_ptr<PcKeyboardHook> pcKeyboardHook_;
    StatusStrip* status_ = nullptr; // a child widget: below the dialog layout
    HeldKeysView* heldKeys_ = nullptr; // a child widget: over the keyboard picture
    std::unique_ptr<SetListPanel> setListPanel_;
    QLabel* drops_ = nullptr; // the strip's field for lost messages
    std::uint64_t dropsShown_ = 0;
    std::unique_ptr<TakesControl> takes_; // every take kept (UseUserSettings starts it)
    std::unique_ptr<WindowTips> tips_;
    std::unique_ptr<ControlLearn> learn_; // the context menus of the bindable controls
    std::unique_ptr<ActivityPacer> pacer_;
    RangeDisplay ranges_;
    QIcon icon_;
    CommandLine commandLine_;
    std::string configPath_;
    bool configChanged_ = false;
    bool deferredStartDone_ = false;
    bool painted_ = false; // the window has been painted once
    bool startAfterPaint_ = false; // the first paint posts the deferred start
    int preselectOutput_ = -1; // MIDI OUT entry the next configuration dialog offers
    bool terminating_ = false;
    bool devicesClosed_ = false; // done(): devices that come back are left closed
};

} // namespace velkor

#pragma once

#include <ControlBindings.h>
#include <SetListPlayer.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <array>
#include <filesystem>
#include <functional>

class QFrame;
class QMenu;
class QWidget;

namespace velkor {

class DialogControls;
class UserDialogs;

// The window's side of the controls bound to the keyboard: the context menu of every
// bindable control ("Learn MIDI control", "Forget MIDI control", "MIDI controls..."), the
// control that waits for a controller, the tooltips that name the bindings, the marks of
// faders that have not caught up, and velkor.conf [controls]. The bindings themselves live
// in ControlBindings, under the engine lock, where the router reads them.
class ControlLearn final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kLearnText = "Learn MIDI control";
    static constexpr const char* kForgetText = "Forget MIDI control";
    static constexpr const char* kDialogText = "MIDI controls...";
    static constexpr int kRefreshMs = 33; // the window follows at most 30 times a second

    struct Hooks {
        std::function<void()> showSections; // redraw the section panels from the records
        std::function<SetListControls()> setListControls; // under the engine lock
    };

    ControlLearn(const DialogControls& controls, Engine& engine, ControlBindings& bindings,
        UserDialogs& dialogs, QWidget* window, Hooks hooks);
    ~ControlLearn() override;

    // Reads the bindings of velkor.conf at path (empty: none kept) and says which lines
    // were skipped.
    void UseSettings(const std::filesystem::path& path);

    // The widget of a bindable control; nullptr when the window has none.
    QWidget* WidgetOf(int control) const;
    // The bindable control of a widget, or ControlBindings::kNone.
    int ControlOfWidget(const QObject* widget) const;

    void StartLearn(int control); // a second Learn of the same control cancels
    void CancelLearn();
    void Forget(int control);
    int Learning() const;

    // The menu a right click opens on control (the caller owns it).
    QMenu* MenuFor(int control, QWidget* parent);
    // What the tooltip adds: "MIDI: CC 7 on channel 1", the fader's position, the wait.
    QString BindingTip(int control) const;

    // The router changed something (any thread reached the mailbox; here on the UI thread).
    void OnControlsChanged();
    // Carries out what waited for the next refresh at once (tests).
    void RefreshNow() { Refresh(); }

    void OpenDialog();
    // The records changed elsewhere (a set-list switch): mark the faders left behind.
    void ShowPendingSoon();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refresh();
    void Save();
    void ShowWaiting();
    void ShowPending();

    const DialogControls& controls_;
    Engine& engine_;
    ControlBindings& bindings_;
    UserDialogs& dialogs_;
    QWidget* window_;
    Hooks hooks_;
    std::filesystem::path path_;
    QTimer refresh_;
    std::uint32_t seen_ = 0; // ControlBindings::Changes() at the last refresh
    int learning_ = ControlBindings::kNone; // as the window last showed it
    QFrame* waiting_ = nullptr; // drawn around the control that waits
    std::array<QPointer<QFrame>, kBindableCount> pending_{}; // where a fader stands
};

} // namespace velkor

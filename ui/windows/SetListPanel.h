#pragma once

#include "SetListDialog.h"

#include <SetListPlayer.h>
#include <SetListSettings.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QListWidget;
class QPushButton;
class QShortcut;

namespace velkor {

class CommandWindow;
class Engine;
class FittedLabel;
class UserDialogs;

// The set list beside the main window's specified layout: the current song's name and the
// next one's, large enough to read from a metre away, the position ("3/12"), why the current
// song could not be loaded, the entries (a click switches; failed ones marked "!", edited
// ones "*"), and the buttons that open the set-list dialog and the large view. PageDown and
// PageUp anywhere in the window step to the next and previous song while a set list is
// open, also while the PC keyboard plays (they are no note keys); without one they reach
// the control that has the focus.
//
// Names are wrapped and cut with an ellipsis to fit; they grow with the panel, whose base
// size (QWidget::baseSize) is the size it has in the window as specified.
//
// Files are read and parsed here, outside the engine lock; the switch itself is the
// player's, under the lock.
class SetListPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 230; // pixels added to the window's right
    static constexpr int kCurrentPixels = 30; // the current song's name
    static constexpr int kNextPixels = 24; // the next song's name and the position
    static constexpr int kCurrentLines = 3; // a longer name is cut with an ellipsis
    static constexpr int kNextLines = 2;
    static constexpr double kMaxScale = 4.0; // how far the names grow with the panel

    // The keys are the window's: parent is the main window.
    SetListPanel(
        Engine& engine, SetListPlayer& player, CommandWindow& window, UserDialogs& dialogs, QWidget* parent);

    // velkor.conf: the MIDI bindings taken over at once; the set list last used opened
    // (unless openRemembered is false) unless one is open already, which is then remembered
    // instead. Empty: none, and nothing is remembered.
    void UseSettings(const std::filesystem::path& path, bool openRemembered = true);
    // A field of the status strip that names a song that could not be loaded while it is
    // current; hidden otherwise.
    void UseStatusField(QLabel* field);
    // What holds a controller the set-list dialog would take (see SetListDialog).
    void UseControllerHolder(SetListDialog::ControllerHolder holder) { holder_ = std::move(holder); }
    // Another button beside the panel's own (the panel's layout takes it).
    void AddButton(QWidget* button);

    // Reads the set list and every entry, then plays its first entry. Entries that could
    // not be loaded are named in one box. False (after an error box) when the set list
    // itself could not be read; the open one stays then.
    bool Open(const std::filesystem::path& path);
    void Step(int delta);
    void SelectEntry(int index);
    // The router switched (or stepped onto a failed entry): redraw.
    void AfterMidiStep();
    void RunDialog();
    // What the dialog's OK hands over: entries it kept (a row's source) keep their states,
    // edits included; new ones are read, or share the state of an entry of the same file.
    // Asks first when modified entries would be dropped, and for a file name when the list
    // has none. savedLines: what the file at path holds, when known.
    void ApplyDialog(const QString& path, const std::vector<SetListDialog::Row>& rows,
        SetListControls controls, std::optional<std::vector<SetListLine>> savedLines = std::nullopt);
    // An all-in-one file was saved from the window.
    void AllInOneSaved(const MasterKeyboard& state);
    // Whether a song of the set list plays: a Load all in one is then an edit of it.
    bool SongPlaying() const;
    // file was loaded into the song that plays.
    void LoadedIntoSong(const QString& file);

    // The set list differs from its file, or has none yet.
    bool Unsaved() const;
    // The songs whose state differs from their file, as "2. Name", each file once.
    QStringList EditedSongs() const;
    // At exit: names what would be lost and asks Save, Discard or Cancel. True when the
    // program may end (nothing unsaved, saved, or discarded).
    bool ConfirmExit();

    const QString& FilePath() const noexcept { return file_; }
    QString CurrentText() const;
    QString NextText() const;
    QString PositionText() const;
    QString ReasonText() const;
    QString LoadedText() const;
    QListWidget& List() const noexcept { return *list_; }
    FittedLabel& CurrentLabel() const noexcept { return *current_; }
    FittedLabel& NextLabel() const noexcept { return *next_; }
    FittedLabel& ReasonLabel() const noexcept { return *reason_; }
    QLabel& PositionLabel() const noexcept { return *position_; }
    QPushButton& LargeViewButton() const noexcept { return *large_; }
    const SetListPlayer& Player() const noexcept { return player_; } // read under the engine lock
    // Marks the live entry changed (or not) as the records stand now. The window calls it
    // when the play path or the user may have changed them; the panel runs no timer.
    void RefreshLiveMark();

signals:
    // The large-view button was toggled: the window fills the screen, or goes back.
    void largeViewToggled(bool on);
    // The panel shows what plays now (after a step, a selection or a change of the list).
    void songShown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildWidgets();
    void BuildLayout();
    void BuildKeys(QWidget* window);
    void Install(std::vector<SetListEntry>& entries, const QString& file, int live, int position);
    static void AddFailure(QStringList& failed, const SetListEntry& entry);
    // One box naming every song that could not be loaded; none when all were.
    void ShowFailures(const QStringList& failed);
    void AfterStep(SetListPlayer::Step step);
    void Refresh();
    void RefreshNames(int position, int count, const QStringList& names, const std::vector<bool>& loaded);
    void RefreshReason();
    void KeepCurrentVisible();
    void ApplyScale();
    void Remember();
    QString ItemText(const SetListEntry& entry, int index, bool modified) const;
    std::vector<SetListLine> CurrentLines() const;
    // Takes the dialog's bindings; asks before modified songs that no row keeps are dropped.
    bool MayDrop(const std::vector<SetListDialog::Row>& rows, SetListControls controls);
    // live and position of the old entries become those of the new ones (kNone when gone).
    static void MapPlaying(const std::vector<SetListDialog::Row>& rows, const std::vector<SetListEntry>& old,
        const std::vector<SetListEntry>& entries, int& live, int& position);
    // The new entries for the dialog's rows, built from the old ones and the files.
    std::vector<SetListEntry> BuildEntries(const QString& path, const std::vector<SetListDialog::Row>& rows,
        std::vector<SetListEntry>& old, QStringList& failed) const;
    // Writes the set list to its file, asking for a name when it has none. False when
    // cancelled or failed (after its box).
    bool SaveList();
    // Writes every edited song into its own file. False when one failed (after its box).
    bool SaveEditedSongs();

    Engine& engine_;
    SetListPlayer& player_;
    CommandWindow& window_;
    UserDialogs& dialogs_;
    std::filesystem::path settingsPath_;
    SetListSettings settings_;
    QString file_;
    std::optional<std::vector<SetListLine>> savedLines_; // what file_ holds, when known
    QString loadedFrom_; // the file last loaded into the song at loadedPosition_, until it is saved
    int loadedPosition_ = SetListPlayer::kNone;
    std::uint32_t shownChanges_ = 0;
    QLabel* position_ = nullptr;
    FittedLabel* current_ = nullptr;
    FittedLabel* reason_ = nullptr;
    FittedLabel* loaded_ = nullptr;
    QLabel* nextCaption_ = nullptr;
    FittedLabel* next_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* edit_ = nullptr;
    QPushButton* large_ = nullptr;
    QHBoxLayout* buttons_ = nullptr; // the buttons under the list of songs
    QShortcut* keys_[2] = {};
    QLabel* statusField_ = nullptr;
    SetListDialog::ControllerHolder holder_;
};

} // namespace velkor

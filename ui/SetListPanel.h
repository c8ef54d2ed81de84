#pragma once

#include "SetListDialog.h"

#include <SetListPlayer.h>
#include <SetListSettings.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <filesystem>

class QLabel;
class QListWidget;
class QPushButton;

namespace velkor {

class CommandWindow;
class Engine;
class UserDialogs;

// The set list beside the main window's specified layout: the current song's name and the
// next one's, large enough to read from a metre away, the position ("3/12"), the entries
// (a click switches; failed ones marked "!", edited ones "*"), and the button that opens
// the set-list dialog. PageDown and PageUp anywhere in the window step to the next and
// previous song, also while the PC keyboard plays (they are no note keys).
//
// Files are read and parsed here, outside the engine lock; the switch itself is the
// player's, under the lock.
class SetListPanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 230; // pixels added to the window's right
    static constexpr int kCurrentPixels = 30; // the current song's name
    static constexpr int kNextPixels = 24; // the next song's name and the position

    // The keys are the window's: parent is the main window.
    SetListPanel(
        Engine& engine, SetListPlayer& player, CommandWindow& window, UserDialogs& dialogs, QWidget* parent);

    // velkor.conf: the MIDI bindings taken over at once; the set list last used opened
    // unless one is open already, which is then remembered instead. Empty: none, and
    // nothing is remembered.
    void UseSettings(const std::filesystem::path& path);

    // Reads the set list and every entry, then plays its first entry. Entries that could
    // not be loaded are named in one box. False (after an error box) when the set list
    // itself could not be read; the open one stays then.
    bool Open(const std::filesystem::path& path);
    void Step(int delta);
    void SelectEntry(int index);
    // The router switched (or stepped onto a failed entry): redraw, show its error.
    void AfterMidiStep();
    void RunDialog();
    // What the dialog's OK hands over: entries it kept (a row's source) keep their states,
    // edits included; new ones are read. Asks first when modified entries would be dropped.
    void ApplyDialog(
        const QString& path, const std::vector<SetListDialog::Row>& rows, SetListControls controls);
    // An all-in-one file was saved from the window.
    void AllInOneSaved(const MasterKeyboard& state);

    const QString& FilePath() const noexcept { return file_; }
    QString CurrentText() const;
    QString NextText() const;
    QString PositionText() const;
    QListWidget& List() const noexcept { return *list_; }
    QLabel& CurrentLabel() const noexcept { return *current_; }
    QLabel& NextLabel() const noexcept { return *next_; }
    QLabel& PositionLabel() const noexcept { return *position_; }
    const SetListPlayer& Player() const noexcept { return player_; } // read under the engine lock
    // Marks the live entry changed (or not) as the records stand now. The window calls it
    // when the play path or the user may have changed them; the panel runs no timer.
    void RefreshLiveMark();

private:
    void Install(std::vector<SetListEntry>& entries, const QString& file, int live, int position);
    static void AddFailure(QStringList& failed, const SetListEntry& entry);
    // One box naming every song that could not be loaded; none when all were.
    void ShowFailures(const QStringList& failed);
    void AfterStep(SetListPlayer::Step step);
    void Refresh();
    void Remember();
    QString ItemText(const SetListEntry& entry, int index, bool modified) const;

    Engine& engine_;
    SetListPlayer& player_;
    CommandWindow& window_;
    UserDialogs& dialogs_;
    std::filesystem::path settingsPath_;
    SetListSettings settings_;
    QString file_;
    std::uint32_t shownChanges_ = 0;
    QLabel* position_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* next_ = nullptr;
    QListWidget* list_ = nullptr;
    QPushButton* edit_ = nullptr;
};

} // namespace velkor

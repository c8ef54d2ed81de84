/*
 * Shows the player's set list and carries out the user's changes to it. Loading happens first,
 * without the engine lock; Install then swaps the finished entries into the player and redraws.
 * Step, SelectEntry and AfterMidiStep each get a step result under the lock and pass it to
 * AfterStep after releasing it, which refreshes the window and reports a failed song. The player
 * is shared with the MIDI side, so it is touched only under the lock, and shownChanges_ holds the
 * change count last dealt with here.
 */
#include "SetListPanel.h"

#include "CommandWindow.h"
#include "FileCommands.h"
#include "SetListDialog.h"
#include "UserDialogs.h"

#include <Engine.h>
#include <FileAccess.h>
#include <FileError.h>
#include <SetListFile.h>
#include <Utf8Path.h>

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include <mutex>

namespace velkor {
namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path PathOf(const QString& text)
{
    // The bytes need a name of their own: the string_view points into them and they must outlive
    // the call.
    const QByteArray bytes = text.toUtf8();
    return PathFromText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QLabel* Big(int pixels, bool bold)
{
    // Created without a parent; adding the label to the panel's layout gives it one, and with it
    // an owner.
    auto* label = new QLabel;
    // The family is set too, or the window's dialog font would be inherited: a bitmap font
    // there ("MS Sans Serif") has no size above a few points and would be drawn at 13 px.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setPixelSize(pixels);
    font.setBold(bold);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

} // namespace

SetListPanel::SetListPanel(
    Engine& engine, SetListPlayer& player, CommandWindow& window, UserDialogs& dialogs, QWidget* parent)
    : QWidget(parent)
    , engine_(engine)
    , player_(player)
    , window_(window)
    , dialogs_(dialogs)
{
    position_ = Big(kNextPixels, false);
    current_ = Big(kCurrentPixels, true);
    next_ = Big(kNextPixels, false);
    list_ = new QListWidget;
    // Clicks switch without taking the focus: the PC keyboard keeps playing.
    list_->setFocusPolicy(Qt::NoFocus);
    // itemClicked comes from the mouse only, so the setCurrentRow in Refresh does not switch
    // songs.
    connect(list_, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { SelectEntry(list_->row(item)); });
    edit_ = new QPushButton(QStringLiteral("Set list..."));
    edit_->setFocusPolicy(Qt::NoFocus);
    edit_->setAutoDefault(false);
    connect(edit_, &QPushButton::clicked, this, &SetListPanel::RunDialog);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(position_);
    layout->addWidget(current_);
    layout->addWidget(new QLabel(QStringLiteral("Next:")));
    layout->addWidget(next_);
    layout->addWidget(list_, 1);
    layout->addWidget(edit_);

    // Window shortcuts come before the widgets' own key handling, the PC keyboard's too.
    const std::pair<Qt::Key, int> keys[] = { { Qt::Key_PageDown, 1 }, { Qt::Key_PageUp, -1 } };
    for (const auto& [key, delta] : keys) {
        // The shortcut belongs to the main window, so it works wherever the focus is in it. The
        // connection names the panel as its context and therefore ends with the panel.
        auto* shortcut = new QShortcut(QKeySequence(key), parent != nullptr ? parent : this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false); // a held key is one step
        // The init capture is needed because a lambda cannot capture a structured binding by its
        // plain name before C++20.
        connect(shortcut, &QShortcut::activated, this, [this, delta = delta] { Step(delta); });
    }
    Refresh();
}

// The controls go to the player before anything is opened, because Open ends in Remember, which
// reads them back from the player. In the other order the player's earlier controls would
// overwrite the ones just loaded.
void SetListPanel::UseSettings(const std::filesystem::path& path)
{
    settingsPath_ = path;
    settings_ = path.empty() ? SetListSettings() : LoadSetListSettings(path);
    {
        Engine::Guard locked = engine_.Lock();
        player_.SetControls(locked, settings_.controls);
    }
    if (!file_.isEmpty())
        Remember();
    else if (!settings_.file.empty())
        Open(PathFromUtf8(settings_.file));
}

// Collects what is worth keeping from where it lives, the file name from the panel and the
// controls from the player, and saves it after the lock is released, so that disk access does not
// hold up the engine.
void SetListPanel::Remember()
{
    settings_.file = file_.toStdString();
    {
        Engine::Guard locked = engine_.Lock();
        settings_.controls = player_.Controls();
    }
    // Not remembering is no reason to stop the show: the set list stays open.
    if (!settingsPath_.empty())
        SaveSetListSettings(settingsPath_, settings_);
}

bool SetListPanel::Open(const std::filesystem::path& path)
{
    std::vector<SetListEntry> entries;
    try {
        // Both loads finish before the player is touched, so a FileError leaves the open set list
        // as it was.
        entries = LoadSetListEntries(path, LoadSetList(path));
    } catch (const FileError& e) {
        dialogs_.Show(window(), FileCommands::ErrorText(e.what(), Text(Utf8FromPath(path))),
            QStringLiteral("ERROR"), UserDialogs::Icon::Error);
        return false;
    }
    QStringList failed;
    for (const SetListEntry& entry : entries)
        AddFailure(failed, entry);
    // The path is made absolute so that the remembered name still fits when the program starts in
    // another folder. With kNone twice, no entry counts as live or current until SelectEntry(0)
    // below.
    Install(entries, Text(Utf8FromPath(std::filesystem::absolute(path))), SetListPlayer::kNone,
        SetListPlayer::kNone);
    ShowFailures(failed);
    SelectEntry(0);
    Remember();
    return true;
}

void SetListPanel::AddFailure(QStringList& failed, const SetListEntry& entry)
{
    if (!entry.Loaded())
        failed.append(QStringLiteral("%1: %2").arg(Text(entry.ShownName()), Text(entry.error)));
}

void SetListPanel::ShowFailures(const QStringList& failed)
{
    if (!failed.isEmpty())
        dialogs_.Show(window(),
            QStringLiteral("These songs of the set list could not be loaded:\n\n")
                + failed.join(QLatin1Char('\n')),
            QStringLiteral("Set list"), UserDialogs::Icon::Error);
}

// Swaps entries with the player's list; live and position are indexes into the new one. Refresh
// takes the lock itself, so it runs after the guard's scope has ended.
void SetListPanel::Install(std::vector<SetListEntry>& entries, const QString& file, int live, int position)
{
    {
        Engine::Guard locked = engine_.Lock();
        player_.Replace(locked, entries, live, position);
        // Noting the count here keeps AfterMidiStep from taking this replacement for a step made
        // by MIDI.
        shownChanges_ = player_.Changes();
    }
    file_ = file;
    Refresh();
    // entries now holds the old set list: freed here, outside the lock.
}

// A positive delta goes to the next song, anything else to the previous one. AfterStep locks again
// and may open a box, so it is called once the guard is gone.
void SetListPanel::Step(int delta)
{
    SetListPlayer::Step step = SetListPlayer::Step::Unchanged;
    {
        Engine::Guard locked = engine_.Lock();
        step = delta > 0 ? player_.Next(locked) : player_.Previous(locked);
        shownChanges_ = player_.Changes();
    }
    AfterStep(step);
}

void SetListPanel::SelectEntry(int index)
{
    SetListPlayer::Step step = SetListPlayer::Step::Unchanged;
    {
        Engine::Guard locked = engine_.Lock();
        step = player_.Select(locked, index);
        shownChanges_ = player_.Changes();
    }
    AfterStep(step);
}

// Moves nothing itself; it finds out whether the player moved since the panel last looked. An
// equal count means no news, as after a step the panel made and already showed. Otherwise position
// and live tell the outcome: both 3 is a switch, while position 3 with live still 2 means that
// entry 3 failed and song 2 goes on.
void SetListPanel::AfterMidiStep()
{
    SetListPlayer::Step step = SetListPlayer::Step::Unchanged;
    {
        Engine::Guard locked = engine_.Lock();
        if (player_.Changes() != shownChanges_)
            step = player_.Position() == player_.Live() ? SetListPlayer::Step::Switched
                                                        : SetListPlayer::Step::Failed;
        shownChanges_ = player_.Changes();
    }
    AfterStep(step);
}

// A failed step is redrawn too, since the position shown may have moved onto the failed entry.
void SetListPanel::AfterStep(SetListPlayer::Step step)
{
    if (step == SetListPlayer::Step::Unchanged)
        return;
    window_.ShowKeyboard();
    window_.ShowInstrument();
    window_.InvalidateRanges();
    Refresh();
    if (step != SetListPlayer::Step::Failed)
        return;
    // The text is copied under the lock and shown after it, so the engine is not held up while the
    // box waits for the user.
    QString error;
    {
        Engine::Guard locked = engine_.Lock();
        const int position = player_.Position();
        if (position >= 0)
            error = QStringLiteral("%1: %2").arg(
                Text(player_.At(position).ShownName()), Text(player_.At(position).error));
    }
    dialogs_.Show(window(), error, QStringLiteral("ERROR"), UserDialogs::Icon::Error);
}

// Index 0 reads "1. Name". The failure mark wins: an entry that did not load gets no "*", whatever
// modified says. Refresh and RefreshLiveMark both build their texts here, which lets the latter
// compare them.
QString SetListPanel::ItemText(const SetListEntry& entry, int index, bool modified) const
{
    QString text = QStringLiteral("%1. %2").arg(index + 1).arg(Text(entry.ShownName()));
    if (!entry.Loaded())
        text += QStringLiteral("  !");
    else if (modified)
        text += QStringLiteral("  *");
    return text;
}

// Copies all it needs as strings in one locked pass, then fills the widgets without the lock. No
// reference to an entry outlives the guard, as the list may be replaced afterwards.
void SetListPanel::Refresh()
{
    QStringList items;
    QStringList names;
    QStringList tips;
    int position = SetListPlayer::kNone;
    int count = 0;
    {
        Engine::Guard locked = engine_.Lock();
        count = player_.Count();
        position = player_.Position();
        for (int i = 0; i < count; ++i) {
            const SetListEntry& entry = player_.At(i);
            items.append(ItemText(entry, i, player_.Modified(locked, i)));
            names.append(Text(entry.ShownName()));
            tips.append(entry.Loaded() ? Text(entry.file)
                                       : Text(entry.file) + QStringLiteral("\n") + Text(entry.error));
        }
    }
    // Clearing also loses the current row, which is why it is set again below.
    list_->clear();
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(items[i], list_);
        item->setToolTip(tips[i]);
    }
    if (position >= 0)
        list_->setCurrentRow(position);
    // Indexes outside the list give an empty name. With 12 songs and position 2 the labels read
    // "3/12", names[2] and names[3]; at position 11 the next name is empty.
    const auto name = [&](int i) { return i >= 0 && i < count ? names[i] : QString(); };
    // No current song (the one that played was removed from the list): "-/12".
    const QString at = position >= 0 ? QString::number(position + 1) : QStringLiteral("-");
    position_->setText(count == 0 ? QString() : QStringLiteral("%1/%2").arg(at).arg(count));
    current_->setText(count == 0 ? QStringLiteral("No set list") : name(position));
    next_->setText(name(position + 1));
}

void SetListPanel::RefreshLiveMark()
{
    int live = SetListPlayer::kNone;
    QString text;
    {
        Engine::Guard locked = engine_.Lock();
        live = player_.Live();
        if (live != SetListPlayer::kNone)
            text = ItemText(player_.At(live), live, player_.Modified(locked, live));
    }
    // The widget may still show an older list than the player holds, hence the check against its
    // own count. An unchanged text is not set again, which keeps frequent calls cheap.
    if (live >= 0 && live < list_->count() && list_->item(live)->text() != text)
        list_->item(live)->setText(text);
}

void SetListPanel::AllInOneSaved(const MasterKeyboard& state)
{
    {
        Engine::Guard locked = engine_.Lock();
        player_.MarkSaved(locked, state, GetText(state.allInOneFileName));
    }
    Refresh();
}

QString SetListPanel::CurrentText() const { return current_->text(); }
QString SetListPanel::NextText() const { return next_->text(); }
QString SetListPanel::PositionText() const { return position_->text(); }

void SetListPanel::RunDialog()
{
    std::vector<SetListDialog::Row> rows;
    SetListControls controls;
    {
        Engine::Guard locked = engine_.Lock();
        controls = player_.Controls();
        // Each row carries its index in the player's list as its source, by which ApplyDialog
        // finds the entry again after rows were moved or removed.
        for (int i = 0; i < player_.Count(); ++i)
            rows.push_back({ { player_.At(i).file, player_.At(i).name }, i });
    }
    SetListDialog dialog(dialogs_, file_, std::move(rows), controls, window());
    if (dialogs_.Run(dialog) != QDialog::Accepted)
        return;
    ApplyDialog(dialog.Path(), dialog.Rows(), dialog.Controls());
}

// Works in two rounds. The first takes over the controls and counts the modified entries that no
// row refers to, asking before they are lost. The second takes the old list out of the player,
// builds the new one from moved and freshly loaded entries, and installs it.
void SetListPanel::ApplyDialog(
    const QString& path, const std::vector<SetListDialog::Row>& rows, SetListControls controls)
{
    std::vector<bool> kept;
    int dropped = 0;
    {
        Engine::Guard locked = engine_.Lock();
        player_.SetControls(locked, controls);
        kept.assign(static_cast<std::size_t>(player_.Count()), false);
        // A source outside the player's list marks a new row, which keeps nothing.
        for (const SetListDialog::Row& row : rows)
            if (row.source >= 0 && row.source < player_.Count())
                kept[static_cast<std::size_t>(row.source)] = true;
        for (int i = 0; i < player_.Count(); ++i)
            dropped += !kept[static_cast<std::size_t>(i)] && player_.Modified(locked, i) ? 1 : 0;
    }
    if (dropped > 0
        && !dialogs_.Ask(window(),
            QStringLiteral("%1 removed songs have unsaved changes. Drop them?").arg(dropped),
            QStringLiteral("Set list"))) {
        // The controls have already gone to the player, so they are saved even though the list
        // stays as it was.
        Remember();
        return;
    }

    // The old entries come out under the lock (a swap), the new list is built outside it.
    std::vector<SetListEntry> old;
    int oldLive = SetListPlayer::kNone;
    int oldPosition = SetListPlayer::kNone;
    {
        Engine::Guard locked = engine_.Lock();
        // StoreLive and the two reads must come before Replace, which takes the entries away and
        // resets both indexes to kNone.
        player_.StoreLive(locked);
        oldLive = player_.Live();
        oldPosition = player_.Position();
        // old is empty here, so the player holds an empty list until Install, however long the
        // files below take to load.
        player_.Replace(locked, old, SetListPlayer::kNone, SetListPlayer::kNone);
    }
    const std::filesystem::path listPath = PathOf(path);
    std::vector<SetListEntry> entries;
    int live = SetListPlayer::kNone;
    int position = SetListPlayer::kNone;
    bool keptAny = false;
    QStringList failed;
    for (const SetListDialog::Row& row : rows) {
        const int index = static_cast<int>(entries.size());
        if (row.source >= 0 && row.source < static_cast<int>(old.size())) {
            // Moving the entry keeps its state and edits without reading the file again; only the
            // name comes from the dialog.
            entries.push_back(std::move(old[static_cast<std::size_t>(row.source)]));
            entries.back().name = row.line.name;
            // Old indexes become new ones: if oldLive is 1 and the rows' sources are 3, new, 1,
            // live becomes 2. If that row was removed, live stays kNone.
            live = row.source == oldLive ? index : live;
            position = row.source == oldPosition ? index : position;
            keptAny = true;
        } else {
            entries.push_back(LoadSetListEntry(listPath, row.line));
            AddFailure(failed, entries.back());
        }
    }
    Install(entries, path, live, position);
    ShowFailures(failed);
    // Another set list altogether (the dialog opened one, or started anew): it starts at its
    // first song, as opening it does. Otherwise the song that plays stays.
    if (!keptAny)
        SelectEntry(0);
    // Comes after Install, which sets the file_ that is remembered here.
    Remember();
}

} // namespace velkor

#include "SetListPanel.h"

#include "CommandWindow.h"
#include "DialogUnits.h"
#include "FileCommands.h"
#include "FittedLabel.h"
#include "SetListDialog.h"
#include "UserDialogs.h"

#include <AllInOneFile.h>
#include <Engine.h>
#include <FileAccess.h>
#include <FileError.h>
#include <RecordPath.h>
#include <SetListFile.h>
#include <Utf8Path.h>

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace velkor {
namespace {

constexpr int kListRows = 3; // the list keeps room for this many rows, the current one among them
constexpr int kNotePixels = 13; // the reason a song failed, the file loaded into it

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::filesystem::path PathOf(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return PathFromText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// The dialogs' family at a size of its own, set whole, or the window's dialog font would be
// inherited: a bitmap font there ("MS Sans Serif") has no size above 13 px, so its scalable
// stand-in takes its place.
QFont Outline(int pixels, bool bold) { return LoadDisplayFont(std::max(1, pixels), bold); }

FittedLabel* Big(int pixels, bool bold, int lines)
{
    auto* label = new FittedLabel(lines);
    label->setFont(Outline(pixels, bold));
    return label;
}

int Scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

// Rows as wide as the list, never wider: a long name ends in an ellipsis instead of a
// scroll bar that hides the row's mark.
class RowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return { 1, QStyledItemDelegate::sizeHint(option, index).height() };
    }
};

// Only a change is set: every font change lays the panel out again.
void UseFont(QWidget& widget, const QFont& font)
{
    if (widget.font() != font)
        widget.setFont(font);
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
    BuildWidgets();
    BuildKeys(parent != nullptr ? parent : this);
    ApplyScale();
    Refresh();
}

void SetListPanel::BuildWidgets()
{
    setAccessibleName(QStringLiteral("Set list"));
    position_ = new QLabel;
    position_->setFont(Outline(kNextPixels, false));
    current_ = Big(kCurrentPixels, true, kCurrentLines);
    reason_ = Big(kNotePixels, true, 2);
    reason_->setForegroundRole(QPalette::BrightText);
    QPalette warning = reason_->palette();
    warning.setColor(QPalette::BrightText, QColor(0xC0, 0x10, 0x10));
    reason_->setPalette(warning);
    reason_->hide();
    loaded_ = Big(kNotePixels, false, 1);
    loaded_->hide();
    next_ = Big(kNextPixels, false, kNextLines);
    list_ = new QListWidget;
    // Clicks switch without taking the focus: the PC keyboard keeps playing. Tab and the
    // mnemonic reach it.
    list_->setFocusPolicy(Qt::TabFocus);
    list_->setAccessibleName(QStringLiteral("Songs"));
    // Cut in the middle, so that a long name keeps its end and the row its mark.
    list_->setTextElideMode(Qt::ElideMiddle);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new RowDelegate(list_));
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemClicked, this,
        [this](QListWidgetItem* item) { SelectEntry(list_->row(item)); });
    edit_ = new QPushButton(QStringLiteral("Set &list..."));
    edit_->setFocusPolicy(Qt::TabFocus);
    edit_->setAutoDefault(false);
    connect(edit_, &QPushButton::clicked, this, &SetListPanel::RunDialog);
    large_ = new QPushButton(QStringLiteral("Large view"));
    large_->setCheckable(true);
    large_->setFocusPolicy(Qt::TabFocus);
    large_->setAutoDefault(false);
    large_->setToolTip(QStringLiteral("The window fills the screen, the names grow with it (F11)"));
    connect(large_, &QPushButton::toggled, this, &SetListPanel::largeViewToggled);
    BuildLayout();
}

void SetListPanel::BuildLayout()
{
    auto* buttons = new QHBoxLayout;
    buttons_ = buttons;
    buttons->addWidget(edit_, 1);
    buttons->addWidget(large_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(position_);
    layout->addWidget(current_);
    layout->addWidget(reason_);
    layout->addWidget(loaded_);
    nextCaption_ = new QLabel(QStringLiteral("Next:"));
    layout->addWidget(nextCaption_);
    layout->addWidget(next_);
    auto* songs = new QLabel(QStringLiteral("&Songs:"));
    songs->setBuddy(list_);
    layout->addWidget(songs);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
}

void SetListPanel::AddButton(QWidget* button) { buttons_->addWidget(button); }

void SetListPanel::BuildKeys(QWidget* window)
{
    // Window shortcuts come before the widgets' own key handling, the PC keyboard's too.
    // They are enabled only while a set list is open (Refresh).
    const std::pair<Qt::Key, int> keys[] = { { Qt::Key_PageDown, 1 }, { Qt::Key_PageUp, -1 } };
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        auto* shortcut = new QShortcut(QKeySequence(keys[i].first), window);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false); // a held key is one step
        connect(shortcut, &QShortcut::activated, this, [this, delta = keys[i].second] { Step(delta); });
        keys_[i] = shortcut;
    }
    auto* large = new QShortcut(QKeySequence(Qt::Key_F11), window);
    large->setContext(Qt::WindowShortcut);
    connect(large, &QShortcut::activated, large_, &QPushButton::toggle);
}

void SetListPanel::UseSettings(const std::filesystem::path& path, bool openRemembered)
{
    settingsPath_ = path;
    settings_ = path.empty() ? SetListSettings() : LoadSetListSettings(path);
    engine_.Locked([&](Engine::Guard& locked) { player_.SetControls(locked, settings_.controls); });
    if (!file_.isEmpty())
        Remember();
    else if (openRemembered && !settings_.file.empty())
        Open(PathFromUtf8(settings_.file));
}

void SetListPanel::UseStatusField(QLabel* field)
{
    statusField_ = field;
    RefreshReason();
}

void SetListPanel::Remember()
{
    settings_.file = file_.toStdString();
    engine_.Locked([&](Engine::Guard&) { settings_.controls = player_.Controls(); });
    // Not remembering is no reason to stop the show: the set list stays open.
    if (!settingsPath_.empty())
        SaveSetListSettings(settingsPath_, settings_);
}

bool SetListPanel::Open(const std::filesystem::path& path)
{
    std::vector<SetListLine> lines;
    std::vector<SetListEntry> entries;
    try {
        lines = LoadSetList(path);
        entries = LoadSetListEntries(path, lines);
    } catch (const FileError& e) {
        dialogs_.Show(window(), FileCommands::ErrorText(e.what(), Text(Utf8FromPath(path))),
            QStringLiteral("ERROR"), UserDialogs::Icon::Error);
        return false;
    }
    QStringList failed;
    for (const SetListEntry& entry : entries)
        AddFailure(failed, entry);
    Install(entries, Text(Utf8FromPath(std::filesystem::absolute(path))), SetListPlayer::kNone,
        SetListPlayer::kNone);
    savedLines_ = std::move(lines);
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

void SetListPanel::Install(std::vector<SetListEntry>& entries, const QString& file, int live, int position)
{
    engine_.Locked([&](Engine::Guard& locked) {
        player_.Replace(locked, entries, live, position);
        shownChanges_ = player_.Changes();
    });
    file_ = file;
    savedLines_.reset();
    loadedPosition_ = SetListPlayer::kNone;
    Refresh();
    // entries now holds the old set list: freed here, outside the lock.
}

void SetListPanel::Step(int delta)
{
    SetListPlayer::Step step = SetListPlayer::Step::Unchanged;
    engine_.Locked([&](Engine::Guard& locked) {
        step = delta > 0 ? player_.Next(locked) : player_.Previous(locked);
        shownChanges_ = player_.Changes();
    });
    AfterStep(step);
}

void SetListPanel::SelectEntry(int index)
{
    SetListPlayer::Step step = SetListPlayer::Step::Unchanged;
    engine_.Locked([&](Engine::Guard& locked) {
        step = player_.Select(locked, index);
        shownChanges_ = player_.Changes();
    });
    AfterStep(step);
}

void SetListPanel::AfterMidiStep()
{
    SetListPlayer::Step step = SetListPlayer::Step::Unchanged;
    engine_.Locked([&](Engine::Guard&) {
        if (player_.Changes() != shownChanges_)
            step = player_.Position() == player_.Live() ? SetListPlayer::Step::Switched
                                                        : SetListPlayer::Step::Failed;
        shownChanges_ = player_.Changes();
    });
    AfterStep(step);
}

// A song that could not be loaded never stops the show with a box: its reason stands in the
// panel and the status strip, the song before it plays on, and the next step goes on.
void SetListPanel::AfterStep(SetListPlayer::Step step)
{
    if (step == SetListPlayer::Step::Unchanged)
        return;
    window_.ShowKeyboard();
    window_.ShowInstrument();
    window_.InvalidateRanges();
    Refresh();
}

QString SetListPanel::ItemText(const SetListEntry& entry, int index, bool modified) const
{
    QString text = QStringLiteral("%1. %2").arg(index + 1).arg(Text(entry.ShownName()));
    if (!entry.Loaded())
        text += QStringLiteral("  !");
    else if (modified)
        text += QStringLiteral("  *");
    return text;
}

void SetListPanel::Refresh()
{
    QStringList items;
    QStringList names;
    QStringList tips;
    std::vector<bool> loaded;
    int position = SetListPlayer::kNone;
    int count = 0;
    engine_.Locked([&](Engine::Guard& locked) {
        count = player_.Count();
        position = player_.Position();
        for (int i = 0; i < count; ++i) {
            const SetListEntry& entry = player_.At(i);
            items.append(ItemText(entry, i, player_.Modified(locked, i)));
            names.append(Text(entry.ShownName()));
            loaded.push_back(entry.Loaded());
            tips.append(entry.Loaded() ? Text(entry.file)
                                       : Text(entry.file) + QStringLiteral("\n") + Text(entry.error));
        }
    });
    list_->clear();
    for (int i = 0; i < count; ++i) {
        auto* item = new QListWidgetItem(items[i], list_);
        item->setToolTip(tips[i]);
    }
    if (position >= 0)
        list_->setCurrentRow(position);
    for (QShortcut* key : keys_)
        key->setEnabled(count > 0);
    RefreshNames(position, count, names, loaded);
    RefreshReason();
    KeepCurrentVisible();
    emit songShown();
}

void SetListPanel::RefreshNames(
    int position, int count, const QStringList& names, const std::vector<bool>& loaded)
{
    const auto name = [&](int i) { return i >= 0 && i < count ? names[i] : QString(); };
    // No current song (the one that played was removed from the list): "-/12".
    const QString at = position >= 0 ? QString::number(position + 1) : QStringLiteral("-");
    position_->setText(count == 0 ? QString() : QStringLiteral("%1/%2").arg(at).arg(count));
    current_->setText(count == 0 ? QStringLiteral("No set list") : name(position));
    current_->setToolTip(name(position)); // the whole name, where it had to be cut
    const int next = position + 1;
    const bool nextFailed = next >= 0 && next < count && !loaded[static_cast<std::size_t>(next)];
    // The mark stays with the name's last part (a no-break space), never on a line of its own.
    next_->setText(name(next) + (nextFailed ? QStringLiteral("\u00A0!") : QString()));
    next_->setToolTip(nextFailed ? QStringLiteral("This song could not be loaded") : QString());
}

// Why the current song could not be loaded and which one plays instead; the file last
// loaded into the song that plays.
void SetListPanel::RefreshReason()
{
    int position = SetListPlayer::kNone;
    int live = SetListPlayer::kNone;
    std::string error; // of the current entry; empty when it loaded
    std::string playing; // the name of the song that plays instead
    {
        // Only copied under the lock; the texts are built after it.
        engine_.Locked([&](Engine::Guard&) {
            position = player_.Position();
            live = player_.Live();
            if (position >= 0)
                error = player_.At(position).error;
            if (live >= 0)
                playing = player_.At(live).ShownName();
        });
    }
    QString reason;
    QString strip;
    if (!error.empty()) {
        reason = QStringLiteral("Not loaded: %1").arg(Text(error));
        if (live >= 0)
            reason += QStringLiteral(" \u2013 %1 plays on").arg(Text(playing));
        strip = QStringLiteral("Song %1 not loaded: %2").arg(position + 1).arg(Text(error));
    }
    const QString loaded = position >= 0 && position == loadedPosition_ && live == position
        ? QStringLiteral("Loaded: %1").arg(QFileInfo(loadedFrom_).fileName())
        : QString();
    reason_->setText(reason);
    reason_->setToolTip(reason);
    reason_->setVisible(!reason.isEmpty());
    loaded_->setText(loaded);
    loaded_->setToolTip(loadedFrom_);
    loaded_->setVisible(!loaded.isEmpty());
    if (statusField_ != nullptr) {
        statusField_->setText(strip);
        statusField_->setToolTip(strip);
        statusField_->setVisible(!strip.isEmpty());
    }
}

void SetListPanel::RefreshLiveMark()
{
    int live = SetListPlayer::kNone;
    QString text;
    engine_.Locked([&](Engine::Guard& locked) {
        live = player_.Live();
        if (live != SetListPlayer::kNone)
            text = ItemText(player_.At(live), live, player_.Modified(locked, live));
    });
    if (live >= 0 && live < list_->count() && list_->item(live)->text() != text)
        list_->item(live)->setText(text);
}

void SetListPanel::KeepCurrentVisible()
{
    if (QListWidgetItem* item = list_->currentItem())
        list_->scrollToItem(item, QAbstractItemView::EnsureVisible);
}

// The names grow with the panel, as far as both its width and its height allow.
void SetListPanel::ApplyScale()
{
    const QSize base = baseSize();
    double scale = 1.0;
    if (base.width() > 0 && base.height() > 0)
        scale = std::min(
            static_cast<double>(width()) / base.width(), static_cast<double>(height()) / base.height());
    scale = std::clamp(scale, 1.0, kMaxScale);
    UseFont(*position_, Outline(Scaled(kNextPixels, scale), false));
    UseFont(*current_, Outline(Scaled(kCurrentPixels, scale), true));
    UseFont(*next_, Outline(Scaled(kNextPixels, scale), false));
    UseFont(*reason_, Outline(Scaled(kNotePixels, scale), true));
    UseFont(*loaded_, Outline(Scaled(kNotePixels, scale), false));
    if (scale > 1.0)
        UseFont(*nextCaption_, Outline(Scaled(kNotePixels, scale), false));
    else if (nextCaption_->testAttribute(Qt::WA_SetFont))
        nextCaption_->setFont(QFont());
    // The rows keep the window's font until the panel grows.
    if (scale > 1.0)
        UseFont(*list_, Outline(Scaled(kNotePixels, scale), false));
    else if (list_->testAttribute(Qt::WA_SetFont))
        list_->setFont(QFont());
    list_->setMinimumHeight(kListRows * list_->fontMetrics().height() + 2 * list_->frameWidth() + 4);
}

void SetListPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ApplyScale();
}

bool SetListPanel::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list_ && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, &SetListPanel::KeepCurrentVisible, Qt::QueuedConnection);
    return QWidget::eventFilter(watched, event);
}

void SetListPanel::AllInOneSaved(const MasterKeyboard& state)
{
    loadedPosition_ = SetListPlayer::kNone; // what was loaded is the song's own now
    // The record holds a name cut to 255 bytes; the song's entry holds the whole path.
    const std::string_view kept = GetText(state.allInOneFileName);
    const auto whole = RecordPathOf(kept);
    const std::string file = whole ? Utf8FromPath(*whole) : std::string(kept);
    engine_.Locked([&](Engine::Guard& locked) { player_.MarkSaved(locked, state, file); });
    Refresh();
}

bool SetListPanel::SongPlaying() const
{
    return engine_.Locked([&](const Engine::Guard&) { return player_.Live() != SetListPlayer::kNone; });
}

void SetListPanel::LoadedIntoSong(const QString& file)
{
    engine_.Locked([&](Engine::Guard&) { loadedPosition_ = player_.Live(); });
    loadedFrom_ = file;
    Refresh();
}

QString SetListPanel::CurrentText() const { return current_->text(); }
QString SetListPanel::NextText() const { return next_->text(); }
QString SetListPanel::PositionText() const { return position_->text(); }
QString SetListPanel::ReasonText() const { return reason_->isVisibleTo(this) ? reason_->text() : QString(); }
QString SetListPanel::LoadedText() const { return loaded_->isVisibleTo(this) ? loaded_->text() : QString(); }

void SetListPanel::RunDialog()
{
    std::vector<SetListDialog::Row> rows;
    SetListControls controls;
    engine_.Locked([&](Engine::Guard&) {
        controls = player_.Controls();
        for (int i = 0; i < player_.Count(); ++i)
            rows.push_back({ { player_.At(i).file, player_.At(i).name }, i });
    });
    SetListDialog dialog(dialogs_, file_, std::move(rows), controls, window());
    dialog.SetSavedLines(savedLines_);
    dialog.SetControllerHolder(holder_);
    if (dialogs_.Run(dialog) != QDialog::Accepted)
        return;
    ApplyDialog(dialog.Path(), dialog.Rows(), dialog.Controls(), dialog.SavedLines());
}

bool SetListPanel::MayDrop(const std::vector<SetListDialog::Row>& rows, SetListControls controls)
{
    int dropped = 0;
    engine_.Locked([&](Engine::Guard& locked) {
        player_.SetControls(locked, controls);
        // A song stays while a row of its file does, whichever entry it was.
        const auto listed = [&](const std::string& file) {
            return std::any_of(rows.begin(), rows.end(),
                [&](const SetListDialog::Row& row) { return row.line.file == file; });
        };
        for (int i = 0; i < player_.Count(); ++i)
            dropped += player_.SongOf(i) == i && player_.Modified(locked, i) && !listed(player_.At(i).file)
                ? 1
                : 0;
    });
    return dropped == 0
        || dialogs_.Ask(window(),
            QStringLiteral("%1 removed songs have unsaved changes. Drop them?").arg(dropped),
            QStringLiteral("Set list"));
}

void SetListPanel::ApplyDialog(const QString& path, const std::vector<SetListDialog::Row>& rows,
    SetListControls controls, std::optional<std::vector<SetListLine>> savedLines)
{
    if (!MayDrop(rows, controls)) {
        Remember();
        return;
    }
    if (!savedLines && path == file_)
        savedLines = savedLines_; // the dialog knew nothing new about the file

    // The old entries come out under the lock (a swap), the new list is built outside it.
    std::vector<SetListEntry> old;
    int live = SetListPlayer::kNone;
    int position = SetListPlayer::kNone;
    engine_.Locked([&](Engine::Guard& locked) {
        player_.StoreLive(locked);
        live = player_.Live();
        position = player_.Position();
        player_.Replace(locked, old, SetListPlayer::kNone, SetListPlayer::kNone);
    });
    UnshareStates(old); // every kept entry takes the state it plays along
    QStringList failed;
    std::vector<SetListEntry> entries = BuildEntries(path, rows, old, failed);
    const bool keptAny = std::any_of(rows.begin(), rows.end(), [&](const SetListDialog::Row& row) {
        return row.source >= 0 && row.source < static_cast<int>(old.size());
    });
    MapPlaying(rows, old, entries, live, position);
    Install(entries, path, live, position);
    savedLines_ = std::move(savedLines);
    ShowFailures(failed);
    // Another set list altogether (the dialog opened one, or started anew): it starts at its
    // first song, as opening it does. Otherwise the song that plays stays.
    if (!keptAny)
        SelectEntry(0);
    // A new list is named now, so that it is there again at the next start.
    if (file_.isEmpty() && !rows.empty())
        SaveList();
    Remember();
}

void SetListPanel::MapPlaying(const std::vector<SetListDialog::Row>& rows,
    const std::vector<SetListEntry>& old, const std::vector<SetListEntry>& entries, int& live, int& position)
{
    const int oldLive = live;
    const int oldPosition = position;
    live = position = SetListPlayer::kNone;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        live = rows[i].source >= 0 && rows[i].source == oldLive ? static_cast<int>(i) : live;
        position = rows[i].source >= 0 && rows[i].source == oldPosition ? static_cast<int>(i) : position;
    }
    // The entry that played removed, another of its file kept: that one is the records' song.
    if (live == SetListPlayer::kNone && oldLive >= 0 && oldLive < static_cast<int>(old.size())) {
        for (std::size_t i = 0; i < entries.size() && live == SetListPlayer::kNone; ++i)
            if (entries[i].Loaded() && entries[i].file == old[static_cast<std::size_t>(oldLive)].file)
                live = static_cast<int>(i);
    }
}

std::vector<SetListEntry> SetListPanel::BuildEntries(const QString& path,
    const std::vector<SetListDialog::Row>& rows, std::vector<SetListEntry>& old, QStringList& failed) const
{
    const std::filesystem::path listPath = PathOf(path);
    std::vector<SetListEntry> entries;
    entries.reserve(rows.size());
    for (const SetListDialog::Row& row : rows) {
        if (row.source >= 0 && row.source < static_cast<int>(old.size())) {
            entries.push_back(old[static_cast<std::size_t>(row.source)]);
            entries.back().name = row.line.name;
            continue;
        }
        // A file the list already holds is the same song, edits and all: not read again.
        const auto same = std::find_if(old.begin(), old.end(),
            [&](const SetListEntry& e) { return e.Loaded() && e.file == row.line.file; });
        if (same != old.end()) {
            entries.push_back(*same);
            entries.back().name = row.line.name;
            continue;
        }
        entries.push_back(LoadSetListEntry(listPath, row.line));
        AddFailure(failed, entries.back());
    }
    ShareStates(entries);
    return entries;
}

std::vector<SetListLine> SetListPanel::CurrentLines() const
{
    std::vector<SetListLine> lines;
    engine_.Locked([&](const Engine::Guard&) {
        lines.reserve(static_cast<std::size_t>(player_.Count()));
        for (int i = 0; i < player_.Count(); ++i)
            lines.push_back({ player_.At(i).file, player_.At(i).name });
    });
    return lines;
}

bool SetListPanel::Unsaved() const
{
    const std::vector<SetListLine> lines = CurrentLines();
    if (lines.empty())
        return false;
    return file_.isEmpty() || !savedLines_ || *savedLines_ != lines;
}

QStringList SetListPanel::EditedSongs() const
{
    QStringList songs;
    engine_.Locked([&](Engine::Guard& locked) {
        for (int i = 0; i < player_.Count(); ++i)
            if (player_.SongOf(i) == i && player_.Modified(locked, i))
                songs.append(QStringLiteral("%1. %2").arg(i + 1).arg(Text(player_.At(i).ShownName())));
    });
    return songs;
}

bool SetListPanel::ConfirmExit()
{
    const bool list = Unsaved();
    const QStringList songs = EditedSongs();
    if (!list && songs.isEmpty())
        return true;
    QString text;
    if (list)
        text = file_.isEmpty()
            ? QStringLiteral("The set list has never been saved.\n\n")
            : QStringLiteral("The set list has been changed:\n%1\n\n").arg(QFileInfo(file_).fileName());
    if (!songs.isEmpty())
        text += QStringLiteral("These songs have unsaved changes:\n") + songs.join(QLatin1Char('\n'))
            + QStringLiteral("\n\n");
    text += QStringLiteral("Save them before the program ends?");
    switch (dialogs_.AskSaveDiscard(window(), text, QStringLiteral("Set list"))) {
    case UserDialogs::Choice::Discard:
        return true;
    case UserDialogs::Choice::Cancel:
        return false;
    case UserDialogs::Choice::Save:
        break;
    }
    // A save that fails or is cancelled keeps the program running: nothing is lost.
    return (!list || SaveList()) && (songs.isEmpty() || SaveEditedSongs());
}

bool SetListPanel::SaveList()
{
    QString path = file_;
    if (path.isEmpty()) {
        const auto chosen = dialogs_.SaveFileIn(window(), QStringLiteral("Save set list"),
            QString::fromUtf8(SetListDialog::kSetListFilter), QString(), QString());
        if (!chosen)
            return false;
        path = chosen->endsWith(QStringLiteral(".vks"), Qt::CaseInsensitive)
            ? *chosen
            : *chosen + QStringLiteral(".vks");
    }
    std::vector<SetListLine> lines = CurrentLines();
    try {
        SaveSetList(PathOf(path), lines);
    } catch (const FileError& e) {
        dialogs_.Show(window(), FileCommands::ErrorText(e.what(), path), QStringLiteral("ERROR"),
            UserDialogs::Icon::Error);
        return false;
    }
    file_ = path;
    savedLines_ = std::move(lines);
    Remember();
    return true;
}

bool SetListPanel::SaveEditedSongs()
{
    std::vector<std::pair<std::string, MasterKeyboard>> songs;
    engine_.Locked([&](Engine::Guard& locked) {
        player_.StoreLive(locked);
        for (int i = 0; i < player_.Count(); ++i)
            if (player_.SongOf(i) == i && player_.Modified(locked, i))
                songs.emplace_back(player_.At(i).file, player_.At(i).state);
    });
    bool allSaved = true;
    for (auto& [file, state] : songs) {
        try {
            SaveAllInOne(PathFromUtf8(file), state); // the song's own file, whatever the record names
        } catch (const FileError& e) {
            dialogs_.Show(window(), FileCommands::ErrorText(e.what(), Text(file)), QStringLiteral("ERROR"),
                UserDialogs::Icon::Error);
            allSaved = false;
            continue;
        }
        engine_.Locked([&, &file = file, &state = state](Engine::Guard& locked) {
            player_.MarkSaved(locked, state, file);
            const int live = player_.Live();
            if (live != SetListPlayer::kNone && player_.At(player_.SongOf(live)).file == file)
                locked.Keyboard().allInOneFileName = state.allInOneFileName;
        });
    }
    loadedPosition_ = SetListPlayer::kNone;
    Refresh();
    return allSaved;
}

} // namespace velkor

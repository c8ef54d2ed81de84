/*
 * Carries out the load, save and clear buttons for instrument, keyboard and all-in-one files. File
 * work is done on a copy of the master keyboard, and the engine lock is held only to take the copy
 * and to put results back. The three kinds share Save, SaveAs and AfterSave, steered by a
 * SaveGroup that holds what differs between them. Loads go through the Read functions, which
 * LoadStartFile uses too. A button's load then refreshes the window, reports a failure and applies
 * the sections, in that order.
 */
#include "FileCommands.h"

#include "CommandWindow.h"
#include "ControlIds.h"
#include "DialogControls.h"
#include "UserDialogs.h"

#include <AllInOneFile.h>
#include <Engine.h>
#include <FileAccess.h>
#include <FileError.h>
#include <InstrumentFile.h>
#include <KeyboardFile.h>
#include <RecordPath.h>
#include <Utf8Path.h>

#include <QDir>
#include <QPushButton>

#include <mutex>
#include <optional>

namespace velkor {
namespace {

// Kept in lower case: WithExtension lowers the letters of the path but not these.
constexpr std::string_view kInstrumentExtension = ".vki";
constexpr std::string_view kKeyboardExtension = ".vkk";
constexpr std::string_view kAllInOneExtension = ".vka";
constexpr std::size_t kMaxNameChars = 255;

// A path chosen in a file dialog, as the file functions and the records' name fields
// take it (UTF-8).
std::filesystem::path PathOf(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    return PathFromText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Runs a file operation; the failure text it throws, or nothing.
template <class F> std::optional<std::string> Attempt(F&& operation)
{
    // Only FileError becomes a text; any other exception passes through to the caller.
    try {
        operation();
        return std::nullopt;
    } catch (const FileError& e) {
        return std::string(e.what());
    }
}

// A record's file-name text (UTF-8) as the error box shows it.
template <std::size_t N> QString TextOf(const std::array<char, N>& field)
{
    const std::string_view text = GetText(field);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The file a record's file name stands for, as an error box names it: the whole path where
// the record keeps only its first 255 bytes.
QString FileOf(const NameText& field)
{
    const std::optional<std::filesystem::path> path = RecordPathOf(GetText(field));
    // Without a known path the field's own text is the best name there is.
    if (!path)
        return TextOf(field);
    const std::string text = Utf8FromPath(*path);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

char AsciiLower(char16_t c) noexcept
{
    return static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + 'a' : c);
}

} // namespace

FileCommands::FileCommands(Engine& engine, CommandWindow& window, UserDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , window_(window)
    , dialogs_(dialogs)
{
}

void FileCommands::Connect(const DialogControls& controls)
{
    const std::pair<int, void (FileCommands::*)()> buttons[] = {
        { ctl::kInstrumentLoad, &FileCommands::InstrumentLoad },
        { ctl::kInstrumentSave, &FileCommands::InstrumentSave },
        { ctl::kInstrumentSaveAs, &FileCommands::InstrumentSaveAs },
        { ctl::kInstrumentClear, &FileCommands::InstrumentClear },
        { ctl::kKeyboardLoad, &FileCommands::KeyboardLoad },
        { ctl::kKeyboardSave, &FileCommands::KeyboardSave },
        { ctl::kKeyboardSaveAs, &FileCommands::KeyboardSaveAs },
        { ctl::kAllInOneLoad, &FileCommands::AllInOneLoad },
        { ctl::kAllInOneSave, &FileCommands::AllInOneSave },
        { ctl::kAllInOneSaveAs, &FileCommands::AllInOneSaveAs },
    };
    // A button the window does not have is skipped, and its command is then not reachable by a
    // click.
    for (const auto& [id, command] : buttons) {
        if (auto* button = controls.Get<QPushButton>(id))
            connect(button, &QPushButton::clicked, this, [this, command = command] { (this->*command)(); });
    }
}

QString FileCommands::WithExtension(const QString& path, std::string_view extension)
{
    // Compared in ASCII only, so that no other script's case folding can match.
    const auto n = static_cast<qsizetype>(extension.size());
    // A path shorter than the extension starts as no match, which also keeps the index below from
    // going negative. With ".vka", "song.VKA" stays as it is, "song" becomes "song.vka" and
    // "song.txt" becomes "song.txt.vka".
    bool matches = path.size() >= n;
    for (qsizetype i = 0; matches && i < n; ++i)
        matches = AsciiLower(path[path.size() - n + i].unicode()) == extension[static_cast<std::size_t>(i)];
    if (matches)
        return path;
    return path + QString::fromLatin1(extension.data(), n);
}

QString FileCommands::SuggestedFileName(std::string_view instrumentName)
{
    QString suggestion;
    // The limit counts bytes of the name before any are dropped. "Grand Piano 2!" gives
    // "Grand_Piano_2", and a name with no usable character gives an empty suggestion.
    for (const char c : instrumentName.substr(0, kMaxNameChars)) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            suggestion += QLatin1Char(c);
        else if (c == ' ')
            suggestion += QLatin1Char('_');
        // Everything else, every byte of a non-ASCII character included, is dropped.
    }
    return suggestion;
}

QString FileCommands::ErrorText(std::string_view text, const QString& path)
{
    QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Without a path the message is the bare text, with no blank lines after it.
    if (!path.isEmpty())
        message += QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    return message;
}

void FileCommands::ReportError(const std::string& text, const QString& path)
{
    dialogs_.Show(window_.Owner(), ErrorText(text, path), QStringLiteral("ERROR"), UserDialogs::Icon::Error);
}

std::optional<QString> FileCommands::OpenDialog(FileFolders::Kind kind, const char* title, const char* filter)
{
    auto chosen = dialogs_.OpenFileIn(
        window_.Owner(), QString::fromUtf8(title), QString::fromUtf8(filter), folders_.Folder(kind));
    // The folder is remembered as soon as a file is chosen, even if reading it fails later; a
    // cancelled dialog changes nothing.
    if (chosen)
        folders_.Remember(kind, *chosen);
    return chosen;
}

std::optional<QString> FileCommands::SaveDialog(
    FileFolders::Kind kind, const char* title, const char* filter, const QString& suggestion)
{
    auto chosen = dialogs_.SaveFileIn(window_.Owner(), QString::fromUtf8(title), QString::fromUtf8(filter),
        suggestion, folders_.Folder(kind));
    // Remembers the path as chosen, before SaveAs adds an extension.
    if (chosen)
        folders_.Remember(kind, *chosen);
    return chosen;
}

// A save group: the record's file-name field, its two saves, and what follows a save. Every record is reached
// through a copy of the master keyboard; an instrument is the current section's.
struct FileCommands::SaveGroup {
    FileFolders::Kind kind;
    const char* title;
    const char* filter;
    std::string_view extension;
    // Returns a writable reference because SaveAs uses it on both the copy and the live record, to
    // carry the new name across.
    NameText& (*fileName)(MasterKeyboard&);
    // Both saves have to report a failure as FileError, the one exception that Attempt turns into
    // a message.
    void (*save)(const MasterKeyboard&); // to the file the record names
    void (*saveAs)(const std::filesystem::path&, MasterKeyboard&); // names the record, then writes
    QString (*suggestion)(const MasterKeyboard&); // the name a SaveAs dialog offers
    void (CommandWindow::*refresh)();
    bool announced; // a written file is announced through OnAllInOneSaved
};

const FileCommands::SaveGroup FileCommands::kInstrumentGroup{ FileFolders::Kind::Instrument,
    kSaveInstrumentTitle, kInstrumentFilter, kInstrumentExtension,
    [](MasterKeyboard& k) -> NameText& { return k.CurrentSection().instrument.fileName; },
    [](const MasterKeyboard& k) { SaveInstrument(k.CurrentSection().instrument); },
    [](const std::filesystem::path& path, MasterKeyboard& k) {
        SaveInstrument(path, k.CurrentSection().instrument);
    },
    [](const MasterKeyboard& k) {
        const Instrument& instrument = k.CurrentSection().instrument;
        // A name is offered only while the instrument has no file yet, made from the instrument's
        // own name.
        return GetText(instrument.fileName).empty() ? SuggestedFileName(GetText(instrument.name)) : QString();
    },
    &CommandWindow::ShowInstrument, false };

const FileCommands::SaveGroup FileCommands::kKeyboardGroup{ FileFolders::Kind::Keyboard, kSaveKeyboardTitle,
    kKeyboardFilter, kKeyboardExtension, [](MasterKeyboard& k) -> NameText& { return k.keyboardFileName; },
    [](const MasterKeyboard& k) { SaveKeyboard(k); },
    [](const std::filesystem::path& path, MasterKeyboard& k) { SaveKeyboard(path, k); },
    [](const MasterKeyboard&) { return QString(); }, &CommandWindow::ShowKeyboard, false };

// The one group that is announced, so a successful save of this kind reaches allInOneSaved_.
const FileCommands::SaveGroup FileCommands::kAllInOneGroup{ FileFolders::Kind::AllInOne, kSaveAllInOneTitle,
    kAllInOneSaveFilter, kAllInOneExtension,
    [](MasterKeyboard& k) -> NameText& { return k.allInOneFileName; },
    [](const MasterKeyboard& k) { SaveAllInOne(k); },
    [](const std::filesystem::path& path, MasterKeyboard& k) { SaveAllInOne(path, k); },
    [](const MasterKeyboard&) { return QString(); }, &CommandWindow::ShowKeyboard, true };

MasterKeyboard FileCommands::KeyboardCopy()
{
    // The copy lets the slow file work run without the lock, and its parts all date from the same
    // moment.
    return engine_.Locked([&](const Engine::Guard& locked) { return locked.Keyboard(); });
}

void FileCommands::Save(const SaveGroup& group)
{
    MasterKeyboard keyboard = KeyboardCopy();
    // A record that was never tied to a file has nowhere to go, so the user is asked. The test and
    // the write use the same copy, so the name and the contents belong together.
    if (GetText(group.fileName(keyboard)).empty()) {
        SaveAs(group);
        return;
    }
    const auto error = Attempt([&] { group.save(keyboard); });
    AfterSave(group, keyboard, error, FileOf(group.fileName(keyboard)));
}

void FileCommands::SaveAs(const SaveGroup& group)
{
    // This copy serves only the suggested name.
    const auto chosen = SaveDialog(group.kind, group.title, group.filter, group.suggestion(KeyboardCopy()));
    if (!chosen)
        return;
    const QString name = WithExtension(*chosen, group.extension);
    // The record written is the one at the dialog's end. The new name is kept even when the
    // file cannot be written: the next Save uses it.
    MasterKeyboard keyboard = KeyboardCopy();
    const auto error = Attempt([&] { group.saveAs(PathOf(name), keyboard); });
    // Only the name goes back to the live record. Copying the whole keyboard would undo changes
    // made there while the file was being written.
    engine_.Locked(
        [&](Engine::Guard& locked) { group.fileName(locked.Keyboard()) = group.fileName(keyboard); });
    AfterSave(group, keyboard, error, name);
}

void FileCommands::AfterSave(const SaveGroup& group, const MasterKeyboard& written,
    const std::optional<std::string>& error, const QString& file)
{
    (window_.*group.refresh)();
    // The announcement gets the record as written, not the live one, which may have moved on. A
    // failed save is reported and not announced.
    if (error)
        ReportError(*error, file);
    else if (group.announced && allInOneSaved_)
        allInOneSaved_(written);
}

int FileCommands::CurrentSectionIndex()
{
    return engine_.Locked([&](const Engine::Guard& locked) {
        // CurrentSection() refers to an element of sections, so the distance from the array's
        // start is the index: the third section gives 2.
        return static_cast<int>(&locked.Keyboard().CurrentSection() - locked.Keyboard().sections.data());
    });
}

std::optional<std::string> FileCommands::ReadInstrumentFile(int section, const std::filesystem::path& path)
{
    // The section must be a valid index. Fixing it here keeps the result in that section even if
    // another one becomes current during the read.
    const auto index = static_cast<std::size_t>(section);
    Instrument instrument;
    engine_.Locked([&](Engine::Guard& locked) { instrument = locked.Keyboard().sections[index].instrument; });
    // The instrument is put back below whether or not this fails, so the live record then holds
    // whatever the failed read left in it.
    auto error = Attempt([&] { LoadInstrument(path, instrument); });
    engine_.Locked([&](Engine::Guard& locked) {
        // LeaveState comes before the replacement, while the old instrument is still in place, and
        // under the same lock.
        LeaveState(locked);
        locked.Keyboard().sections[index].instrument = instrument;
    });
    return error;
}

std::optional<std::string> FileCommands::ReadKeyboardFile(const std::filesystem::path& path)
{
    MasterKeyboard keyboard = KeyboardCopy();
    // As with an instrument, an error does not stop the takeover; it is only handed to the caller.
    auto error = Attempt([&] { LoadKeyboard(path, keyboard); });
    {
        // The instruments are not the keyboard file's: take over everything else, so that
        // a capture into the edited instrument meanwhile is kept.
        engine_.Locked([&](Engine::Guard& locked) {
            for (int s = 0; s < kSectionCount; ++s)
                keyboard.sections[s].instrument = locked.Keyboard().sections[s].instrument;
            LeaveState(locked);
            locked.Keyboard() = keyboard;
        });
    }
    return error;
}

std::optional<std::string> FileCommands::ReadAllInOneFile(const std::filesystem::path& path)
{
    MasterKeyboard keyboard = KeyboardCopy();
    auto error = Attempt([&] { LoadAllInOne(path, keyboard); });
    engine_.Locked([&](Engine::Guard& locked) {
        LeaveState(locked);
        // The whole copy goes in, instruments included, so unlike in ReadKeyboardFile none are
        // fetched from the live record first.
        locked.Keyboard() = keyboard;
    });
    return error;
}

bool FileCommands::LoadStartFile(FileFolders::Kind kind, const std::string& file, int section)
{
    const std::filesystem::path path = PathFromUtf8(file);
    std::optional<std::string> error;
    // The section matters only for an instrument; the other two kinds replace records that span
    // the sections.
    switch (kind) {
    case FileFolders::Kind::Instrument:
        error = ReadInstrumentFile(section, path);
        break;
    case FileFolders::Kind::Keyboard:
        error = ReadKeyboardFile(path);
        break;
    case FileFolders::Kind::AllInOne:
        error = ReadAllInOneFile(path);
        break;
    }
    // The box and the folder memory get the text as it was passed in, not the converted path.
    const QString shown = QString::fromUtf8(file.data(), static_cast<qsizetype>(file.size()));
    if (error) {
        ReportError(*error, shown);
        return false;
    }
    // Reached only after a successful read, whereas OpenDialog remembers the folder at the choice.
    // The window is neither refreshed nor are sections applied here, as the button commands do
    // after the same read.
    folders_.Remember(kind, shown);
    return true;
}

// The refresh of a load runs before its error box: while the box is open the editor
// already shows the instrument that the failure left, so no commit can write the old
// fields into it.

void FileCommands::InstrumentLoad()
{
    const auto chosen = OpenDialog(FileFolders::Kind::Instrument, kLoadInstrumentTitle, kInstrumentFilter);
    if (!chosen)
        return;
    // The section is looked up after the dialog closes, so the file goes to the one that is
    // current then.
    const auto error = ReadInstrumentFile(CurrentSectionIndex(), PathOf(*chosen));
    window_.ShowInstrument();
    if (error)
        ReportError(*error, *chosen);
    // Runs after a failure as well, because the record was replaced in either case.
    window_.ApplyCurrentSection();
}

void FileCommands::InstrumentSave() { Save(kInstrumentGroup); }

void FileCommands::InstrumentSaveAs() { SaveAs(kInstrumentGroup); }

void FileCommands::InstrumentClear()
{
    if (!dialogs_.Ask(window_.Owner(), QStringLiteral("Clear instrument?"), QStringLiteral("Clear")))
        return;
    // Works on the live record in one locked step: no file is read, so no copy is needed. The file
    // on disk is not touched.
    engine_.Locked([&](Engine::Guard& locked) {
        LeaveState(locked);
        ClearInstrument(locked.Keyboard().CurrentSection().instrument);
    });
    window_.ShowInstrument();
    window_.ApplyCurrentSection();
}

void FileCommands::KeyboardLoad()
{
    const auto chosen = OpenDialog(FileFolders::Kind::Keyboard, kLoadKeyboardTitle, kKeyboardFilter);
    if (!chosen)
        return;
    const auto error = ReadKeyboardFile(PathOf(*chosen));
    // The instruments are kept by this load, so the instrument editor needs no refresh.
    window_.ShowKeyboard();
    window_.InvalidateRanges();
    if (error)
        ReportError(*error, *chosen);
    window_.ApplyAllSections();
}

void FileCommands::KeyboardSave() { Save(kKeyboardGroup); }

void FileCommands::KeyboardSaveAs() { SaveAs(kKeyboardGroup); }

void FileCommands::AllInOneLoad()
{
    const auto chosen = OpenDialog(FileFolders::Kind::AllInOne, kLoadAllInOneTitle, kAllInOneLoadFilter);
    if (!chosen)
        return;
    // Both answers are taken before the read, which replaces the whole record and the song's file
    // name with it.
    const bool intoSong = songPlaying_ && songPlaying_();
    const NameText songFile = KeyboardCopy().allInOneFileName;
    const auto error = ReadAllInOneFile(PathOf(*chosen));
    if (intoSong) {
        // While a song plays, the song keeps its own file name. Loading b.vka into a song from
        // a.vka brings in the contents of b.vka, but the next Save writes a.vka. The name is put
        // back after a failed read too.
        engine_.Locked([&](Engine::Guard& locked) { locked.Keyboard().allInOneFileName = songFile; });
    }
    window_.ShowKeyboard();
    window_.ShowInstrument();
    window_.InvalidateRanges();
    // Told only about a load that succeeded, and only when a song was already playing before it
    // began.
    if (intoSong && !error && loadedIntoSong_)
        loadedIntoSong_(*chosen);
    if (error)
        ReportError(*error, *chosen);
    // Comes last, after InvalidateRanges and after any error box has been closed.
    window_.ApplyAllSections();
}

void FileCommands::AllInOneSave() { Save(kAllInOneGroup); }

void FileCommands::AllInOneSaveAs() { SaveAs(kAllInOneGroup); }

} // namespace velkor

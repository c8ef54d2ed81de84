/*
 * Carries out the load, save and clear buttons for instruments, keyboards and all-in-one states.
 * File work runs on a copy of the engine's record: the lock is held to take the copy and again
 * where a result goes back, but not during disk access or while a dialog is open. The window is
 * then refreshed, a failure is reported, and after a load or clear the affected sections are
 * applied. Dialogs go through one interface, so a script can answer them.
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

#include <QDir>
#include <QPushButton>

#include <mutex>
#include <optional>

namespace velkor {
namespace {

constexpr std::string_view kInstrumentExtension = ".vki";
constexpr std::string_view kKeyboardExtension = ".vkk";
constexpr std::string_view kAllInOneExtension = ".vka";
constexpr std::size_t kMaxNameChars = 255;

// A path chosen in a file dialog, as the file functions and the records' name fields
// take it (UTF-8).
std::filesystem::path PathOf(const QString& text)
{
    // The bytes need a name of their own because the view passed on points into them.
    const QByteArray bytes = text.toUtf8();
    return PathFromText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Runs a file operation; the failure text it throws, or nothing.
template <class F> std::optional<std::string> Attempt(F&& operation)
{
    // Only FileError becomes a text; any other exception passes through to the caller. The text is
    // copied because the exception ends with the handler.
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

char AsciiLower(char16_t c) noexcept
{
    return static_cast<char>(c >= u'A' && c <= u'Z' ? c - u'A' + 'a' : c);
}

} // namespace

// The engine, window and dialogs are kept as references, so they must outlive this object.
FileCommands::FileCommands(Engine& engine, CommandWindow& window, UserDialogs& dialogs, QObject* parent)
    : QObject(parent)
    , engine_(engine)
    , window_(window)
    , dialogs_(dialogs)
{
}

// Call this once for a set of controls: a second call would add a second connection, and each
// click would run its command twice.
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
    for (const auto& [id, command] : buttons) {
        // An id without a push button is skipped. The member pointer is captured by value since
        // the loop variable is gone when a click arrives, and passing this as context ends the
        // connection with the object.
        if (auto* button = controls.Get<QPushButton>(id))
            connect(button, &QPushButton::clicked, this, [this, command = command] { (this->*command)(); });
    }
}

QString FileCommands::WithExtension(const QString& path, std::string_view extension)
{
    // Compared in ASCII only, so that no other script's case folding can match.
    const auto n = static_cast<qsizetype>(extension.size());
    // A path shorter than the extension fails here, which also keeps the loop from indexing before
    // its start.
    bool matches = path.size() >= n;
    for (qsizetype i = 0; matches && i < n; ++i)
        matches = AsciiLower(path[path.size() - n + i].unicode()) == extension[static_cast<std::size_t>(i)];
    if (matches)
        return path;
    // The extension is added, not exchanged: "Lead.txt" becomes "Lead.txt.vki", while "Lead.VKI"
    // was already returned as it is.
    return path + QString::fromLatin1(extension.data(), n);
}

// Turns an instrument name into a plain file name without extension: "E.Piano 1" gives "EPiano_1".
// The limit counts bytes of the name, not characters, and a name with nothing usable gives an
// empty suggestion.
QString FileCommands::SuggestedFileName(std::string_view instrumentName)
{
    QString suggestion;
    for (const char c : instrumentName.substr(0, kMaxNameChars)) {
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')
            suggestion += QLatin1Char(c);
        else if (c == ' ')
            suggestion += QLatin1Char('_');
        // Everything else, every byte of a non-ASCII character included, is dropped.
    }
    return suggestion;
}

// The path follows after a blank line, in the platform's separators; an empty path leaves the text
// alone.
QString FileCommands::ErrorText(std::string_view text, const QString& path)
{
    QString message = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (!path.isEmpty())
        message += QStringLiteral("\n\n") + QDir::toNativeSeparators(path);
    return message;
}

void FileCommands::ReportError(const std::string& text, const QString& path)
{
    dialogs_.Show(window_.Owner(), ErrorText(text, path), QStringLiteral("ERROR"), UserDialogs::Icon::Error);
}

// Each kind of file has its own remembered folder, which changes only when a file was really
// chosen; a cancelled dialog returns nothing and leaves it as it was.
std::optional<QString> FileCommands::Open(FileFolders::Kind kind, const char* title, const char* filter)
{
    auto chosen = dialogs_.OpenFileIn(
        window_.Owner(), QString::fromUtf8(title), QString::fromUtf8(filter), folders_.Folder(kind));
    if (chosen)
        folders_.Remember(kind, *chosen);
    return chosen;
}

std::optional<QString> FileCommands::SaveAs(
    FileFolders::Kind kind, const char* title, const char* filter, const QString& suggestion)
{
    auto chosen = dialogs_.SaveFileIn(window_.Owner(), QString::fromUtf8(title), QString::fromUtf8(filter),
        suggestion, folders_.Folder(kind));
    if (chosen)
        folders_.Remember(kind, *chosen);
    return chosen;
}

// The refresh of a load runs before its error box: while the box is open the editor
// already shows the instrument that the failure left, so no commit can write the old
// fields into it.

void FileCommands::InstrumentLoad()
{
    const auto chosen = Open(FileFolders::Kind::Instrument, kLoadInstrumentTitle, kInstrumentFilter);
    if (!chosen)
        return;
    // The load starts from the current instrument, so whatever the loader leaves untouched keeps
    // its value when the copy is stored back.
    Instrument instrument;
    {
        Engine::Guard locked = engine_.Lock();
        instrument = locked.keyboard.CurrentSection().instrument;
    }
    const auto error = Attempt([&] { LoadInstrument(PathOf(*chosen), instrument); });
    {
        Engine::Guard locked = engine_.Lock();
        locked.keyboard.CurrentSection().instrument = instrument;
    }
    window_.ShowInstrument();
    if (error)
        ReportError(*error, *chosen);
    // Applied after a failed load too, because the section's instrument has been replaced either
    // way.
    window_.ApplyCurrentSection();
}

void FileCommands::InstrumentSave()
{
    Instrument instrument;
    {
        Engine::Guard locked = engine_.Lock();
        instrument = locked.keyboard.CurrentSection().instrument;
    }
    // Without a file name there is nothing to write to, so the command becomes Save As, which
    // takes a fresh copy of its own.
    if (GetText(instrument.fileName).empty()) {
        InstrumentSaveAs();
        return;
    }
    const auto error = Attempt([&] { SaveInstrument(instrument); });
    window_.ShowInstrument();
    if (error)
        ReportError(*error, TextOf(instrument.fileName));
}

void FileCommands::InstrumentSaveAs()
{
    Instrument instrument;
    {
        Engine::Guard locked = engine_.Lock();
        instrument = locked.keyboard.CurrentSection().instrument;
    }
    // A name is suggested only for an instrument that has no file yet; otherwise the dialog gets
    // an empty suggestion.
    const QString suggestion
        = GetText(instrument.fileName).empty() ? SuggestedFileName(GetText(instrument.name)) : QString();
    const auto chosen
        = SaveAs(FileFolders::Kind::Instrument, kSaveInstrumentTitle, kInstrumentFilter, suggestion);
    if (!chosen)
        return;
    const QString name = WithExtension(*chosen, kInstrumentExtension);
    // The new name is kept even when the file cannot be written: the next Save uses it.
    const auto error = Attempt([&] { SaveInstrument(PathOf(name), instrument); });
    {
        Engine::Guard locked = engine_.Lock();
        // Only the file name goes back. Storing the whole copy would undo edits made while the
        // dialog was open.
        locked.keyboard.CurrentSection().instrument.fileName = instrument.fileName;
    }
    window_.ShowInstrument();
    if (error)
        ReportError(*error, name);
}

void FileCommands::InstrumentClear()
{
    // The question comes before the lock, so the engine is not held up while the user decides.
    if (!dialogs_.Ask(window_.Owner(), QStringLiteral("Clear instrument?"), QStringLiteral("Clear")))
        return;
    {
        Engine::Guard locked = engine_.Lock();
        ClearInstrument(locked.keyboard.CurrentSection().instrument);
    }
    window_.ShowInstrument();
    window_.ApplyCurrentSection();
}

void FileCommands::KeyboardLoad()
{
    const auto chosen = Open(FileFolders::Kind::Keyboard, kLoadKeyboardTitle, kKeyboardFilter);
    if (!chosen)
        return;
    MasterKeyboard keyboard;
    {
        Engine::Guard locked = engine_.Lock();
        keyboard = locked.keyboard;
    }
    const auto error = Attempt([&] { LoadKeyboard(PathOf(*chosen), keyboard); });
    const QString& file = *chosen;
    {
        // The instruments are not the keyboard file's: take over everything else, so that
        // a capture into the edited instrument meanwhile is kept.
        Engine::Guard locked = engine_.Lock();
        for (int s = 0; s < kSectionCount; ++s)
            keyboard.sections[s].instrument = locked.keyboard.sections[s].instrument;
        locked.keyboard = keyboard;
    }
    // The instruments were kept, so only the keyboard part of the window needs a refresh.
    window_.ShowKeyboard();
    window_.InvalidateRanges();
    if (error)
        ReportError(*error, file);
    window_.ApplyAllSections();
}

void FileCommands::KeyboardSave()
{
    MasterKeyboard keyboard;
    {
        Engine::Guard locked = engine_.Lock();
        keyboard = locked.keyboard;
    }
    if (GetText(keyboard.keyboardFileName).empty()) {
        KeyboardSaveAs();
        return;
    }
    const auto error = Attempt([&] { SaveKeyboard(keyboard); });
    window_.ShowKeyboard();
    // No path was chosen here, so the error box names the file stored in the record.
    if (error)
        ReportError(*error, TextOf(keyboard.keyboardFileName));
}

void FileCommands::KeyboardSaveAs()
{
    const auto chosen = SaveAs(FileFolders::Kind::Keyboard, kSaveKeyboardTitle, kKeyboardFilter, QString());
    if (!chosen)
        return;
    // Copied after the dialog has closed, so that the file also holds changes made while it was
    // open.
    MasterKeyboard keyboard;
    {
        Engine::Guard locked = engine_.Lock();
        keyboard = locked.keyboard;
    }
    const QString name = WithExtension(*chosen, kKeyboardExtension);
    const auto error = Attempt([&] { SaveKeyboard(PathOf(name), keyboard); });
    {
        Engine::Guard locked = engine_.Lock();
        // As with instruments, only the name is stored, and this happens before the error is
        // reported, so a failed write does not lose it.
        locked.keyboard.keyboardFileName = keyboard.keyboardFileName;
    }
    window_.ShowKeyboard();
    if (error)
        ReportError(*error, name);
}

void FileCommands::AllInOneLoad()
{
    const auto chosen = Open(FileFolders::Kind::AllInOne, kLoadAllInOneTitle, kAllInOneLoadFilter);
    if (!chosen)
        return;
    MasterKeyboard keyboard;
    {
        Engine::Guard locked = engine_.Lock();
        keyboard = locked.keyboard;
    }
    const auto error = Attempt([&] { LoadAllInOne(PathOf(*chosen), keyboard); });
    {
        Engine::Guard locked = engine_.Lock();
        // Unlike a keyboard load, this replaces the instruments as well, which is why both parts
        // of the window are refreshed below.
        locked.keyboard = keyboard;
    }
    window_.ShowKeyboard();
    window_.ShowInstrument();
    window_.InvalidateRanges();
    if (error)
        ReportError(*error, *chosen);
    window_.ApplyAllSections();
}

void FileCommands::AllInOneSave()
{
    MasterKeyboard keyboard;
    {
        Engine::Guard locked = engine_.Lock();
        keyboard = locked.keyboard;
    }
    // Save and Save As call each other: Save As stores a name before it calls back, so the second
    // pass gets beyond this test. If its dialog is cancelled, it returns without calling back.
    if (GetText(keyboard.allInOneFileName).empty()) {
        AllInOneSaveAs();
        return;
    }
    const auto error = Attempt([&] { velkor::SaveAllInOne(keyboard); });
    window_.ShowKeyboard();
    // The callback is optional and runs only after a successful write; it receives the same copy
    // that went to the file.
    if (error)
        ReportError(*error, TextOf(keyboard.allInOneFileName));
    else if (allInOneSaved_)
        allInOneSaved_(keyboard);
}

void FileCommands::AllInOneSaveAs()
{
    const auto chosen
        = SaveAs(FileFolders::Kind::AllInOne, kSaveAllInOneTitle, kAllInOneSaveFilter, QString());
    if (!chosen)
        return;
    // Choosing "gig" stores "gig.vka". The extension also guarantees a name that is not empty,
    // which the call to Save relies on.
    const QString name = WithExtension(*chosen, kAllInOneExtension);
    {
        // The name is stored before the file is written, so it stays in the record even if the
        // write fails.
        Engine::Guard locked = engine_.Lock();
        SetText(locked.keyboard.allInOneFileName, PathText(PathOf(name)));
    }
    // The name is not empty now, so Save writes the file.
    AllInOneSave();
}

} // namespace velkor

#pragma once

#include "FileFolders.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velkor {

class CommandWindow;
class DialogControls;
class Engine;
struct MasterKeyboard;
class UserDialogs;

// The ten file buttons of the main window: Load, Save, SaveAs and Clear of the current
// instrument, Load, Save and SaveAs of the master keyboard and of the all-in-one state.
// Files are read and written on copies of the records outside the engine lock; a copy is
// taken back under the lock whether the operation succeeded or failed, since a failed
// load leaves the record as its error text says. Failure texts are shown in an "ERROR" box,
// with the file's path below them, after the window has been refreshed. Each kind's dialogs
// open in the folder last used for that kind.
class FileCommands final : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kInstrumentFilter = "VELKOR instruments (*.vki)|*.vki|All Files (*.*)|*.*||";
    static constexpr const char* kKeyboardFilter = "VELKOR keyboards (*.vkk)|*.vkk|All Files (*.*)|*.*||";
    // The load and save filters of the all-in-one group differ in their descriptions.
    static constexpr const char* kAllInOneLoadFilter
        = "VELKOR all in on states (*.vka)|*.vka|All Files (*.*)|*.*||";
    static constexpr const char* kAllInOneSaveFilter
        = "VELKOR all in one state file (*.vka)|*.vka|All Files (*.*)|*.*||";

    static constexpr const char* kLoadInstrumentTitle = "Load instrument";
    static constexpr const char* kSaveInstrumentTitle = "Save instrument";
    static constexpr const char* kLoadKeyboardTitle = "Load master keyboard";
    static constexpr const char* kSaveKeyboardTitle = "Save keyboard";
    static constexpr const char* kLoadAllInOneTitle = "Load all in one state";
    static constexpr const char* kSaveAllInOneTitle = "Save all in one state";

    FileCommands(Engine& engine, CommandWindow& window, UserDialogs& dialogs, QObject* parent = nullptr);

    // Connects the buttons 1039, 1040, 1041, 1068, 1069, 1070, 1071, 1082, 1083 and 1084.
    void Connect(const DialogControls& controls);

    void InstrumentLoad(); // 1039
    void InstrumentSave(); // 1040: SaveAs while the instrument has no file name
    void InstrumentSaveAs(); // 1041
    void InstrumentClear(); // 1068, after "Clear instrument?"
    void KeyboardLoad(); // 1069
    void KeyboardSave(); // 1070
    void KeyboardSaveAs(); // 1071
    void AllInOneLoad(); // 1082
    void AllInOneSave(); // 1083
    void AllInOneSaveAs(); // 1084

    // Called after an all-in-one file was written, with the state written.
    void OnAllInOneSaved(std::function<void(const MasterKeyboard&)> saved)
    {
        allInOneSaved_ = std::move(saved);
    }

    // While a song of a set list plays, Load all in one is an edit of that song: the state
    // read becomes the song's, which keeps its file name (Save writes the song's file), and
    // loaded is told which file was read (not after a failure: its box says what happened).
    // playing says whether a song plays now.
    void OnAllInOneLoad(std::function<bool()> playing, std::function<void(const QString&)> loaded)
    {
        songPlaying_ = std::move(playing);
        loadedIntoSong_ = std::move(loaded);
    }

    // The file name a save dialog's choice becomes: extension (".vki", ".vkk", ".vka") is
    // appended in lower case unless the name already ends in it, in any letter case.
    static QString WithExtension(const QString& path, std::string_view extension);
    // The name offered for an instrument that has no file yet: of the first 255 characters
    // of its name, the ASCII letters, digits and underscores, each space as an underscore.
    static QString SuggestedFileName(std::string_view instrumentName);

    // A file named on the command line (UTF-8), read as its kind's Load button reads it: an
    // instrument into section (0..2), a keyboard or all-in-one state into the master
    // keyboard. A failure is shown as a Load's is; a file that loaded becomes its kind's
    // folder. Nothing is refreshed or sent: the start does both once, after the last file.
    // Whether the file loaded.
    bool LoadStartFile(FileFolders::Kind kind, const std::string& file, int section = 0);

    // The folders the file dialogs open in, by kind.
    FileFolders& Folders() noexcept { return folders_; }

    // An error box's text: the failure's own text, then the file it is about.
    static QString ErrorText(std::string_view text, const QString& path);

private:
    void ReportError(const std::string& text, const QString& path);
    // A file dialog in the folder last used for kind; the choice becomes that folder.
    std::optional<QString> OpenDialog(FileFolders::Kind kind, const char* title, const char* filter);
    std::optional<QString> SaveDialog(
        FileFolders::Kind kind, const char* title, const char* filter, const QString& suggestion);

    MasterKeyboard KeyboardCopy();
    int CurrentSectionIndex();
    // The loads that the Load buttons and the command line share: the file is read into a
    // copy outside the engine lock and the copy is taken back under it, loaded or not.
    // The failure text, or nothing.
    std::optional<std::string> ReadInstrumentFile(int section, const std::filesystem::path& path);
    std::optional<std::string> ReadKeyboardFile(const std::filesystem::path& path);
    std::optional<std::string> ReadAllInOneFile(const std::filesystem::path& path);
    // Instrument, keyboard and all in one: one shape for the three save groups.
    struct SaveGroup;
    static const SaveGroup kInstrumentGroup;
    static const SaveGroup kKeyboardGroup;
    static const SaveGroup kAllInOneGroup;
    // Save writes the file the record names, or runs SaveAs while it names none.
    void Save(const SaveGroup& group);
    void SaveAs(const SaveGroup& group);
    // The group's refresh, then the failure's box, or the written file announced.
    void AfterSave(const SaveGroup& group, const MasterKeyboard& written,
        const std::optional<std::string>& error, const QString& file);

    Engine& engine_;
    CommandWindow& window_;
    UserDialogs& dialogs_;
    std::function<void(const MasterKeyboard&)> allInOneSaved_;
    std::function<bool()> songPlaying_;
    std::function<void(const QString&)> loadedIntoSong_;
    FileFolders folders_;
};

} // namespace velkor

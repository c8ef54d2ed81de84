#pragma once

#include <QString>

#include <array>
#include <filesystem>

namespace velkor {

// The folder each kind of file was last opened from or saved to, so that every file dialog
// opens where its kind of file was last used. Kept in [folders] of the user's velkor.conf
// when a settings file is named (instrument=, keyboard=, allInOne=), every other line of it
// left as it was; in memory only otherwise.
class FileFolders {
public:
    enum class Kind { Instrument, Keyboard, AllInOne };
    static constexpr std::size_t kKinds = 3;

    // The folder for kind, or empty (the working folder) before any use.
    QString Folder(Kind kind) const { return folders_[Index(kind)]; }
    // The file at path was just used: its folder becomes the kind's, and is written to the
    // settings file when it changed.
    void Remember(Kind kind, const QString& path);

    // From now on keeps the folders in settingsFile: those it holds stand for kinds not yet
    // used, and those used meanwhile are written to it.
    void UseSettingsFile(const std::filesystem::path& settingsFile);

    // The keys of [folders], by kind.
    static const char* Key(Kind kind) noexcept;

private:
    static std::size_t Index(Kind kind) noexcept { return static_cast<std::size_t>(kind); }
    void Write(Kind kind) const;

    std::array<QString, kKinds> folders_;
    std::filesystem::path settingsFile_;
};

} // namespace velkor

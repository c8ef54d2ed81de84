#pragma once

#include <SetListFile.h>

#include <QDialog>

#include <functional>

#include <optional>
#include <vector>

class QListWidget;
class QSpinBox;

namespace velkor {

class UserDialogs;

// The set list's editor: open, new, save and save as; add all-in-one files, remove them,
// move them up and down, rename the shown name (empty for the file's own); the MIDI
// bindings. It works on rows of its own; OK hands them to the caller, which keeps what it
// already parsed for the rows it gave in (their source) and reads the new ones.
class SetListDialog final : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Set list";
    static constexpr const char* kSetListFilter = "VELKOR set lists (*.vks)|*.vks|All Files (*.*)|*.*||";
    static constexpr const char* kAllInOneFilter
        = "VELKOR all in one states (*.vka)|*.vka|All Files (*.*)|*.*||";

    struct Row {
        SetListLine line; // file absolute
        int source = -1; // the entry of the open set list this row is, -1 for a new one
    };

    SetListDialog(UserDialogs& dialogs, QString path, std::vector<Row> rows, SetListControls controls,
        QWidget* parent = nullptr);

    const QString& Path() const noexcept { return path_; }
    const std::vector<Row>& Rows() const noexcept { return rows_; }
    SetListControls Controls() const;
    // What the file at Path() holds as far as the dialog knows: the lines last opened or
    // saved there; nothing when that is unknown (a new list, a failed save).
    const std::optional<std::vector<SetListLine>>& SavedLines() const noexcept { return saved_; }
    void SetSavedLines(std::optional<std::vector<SetListLine>> lines) { saved_ = std::move(lines); }
    // The rows' lines, as a save writes them.
    std::vector<SetListLine> Lines() const;
    QListWidget& List() const noexcept { return *list_; }

    // The buttons' commands; Add, Remove, Up, Down and Rename work on the selected row.
    void NewList();
    void OpenList();
    void SaveList();
    void SaveListAs();
    void Add();
    void Remove();
    void MoveUp();
    void MoveDown();
    void Rename(const QString& name);
    void SetControls(SetListControls controls);
    // Says what holds a controller (a MIDI control bound to it), or nothing when it is free:
    // OK refuses a next or previous song controller that is held.
    using ControllerHolder = std::function<QString(int controller)>;
    void SetControllerHolder(ControllerHolder holder) { holder_ = std::move(holder); }
    void accept() override;

private:
    void Fill(int select);
    int Selected() const;
    void ShowError(const char* text, const QString& path);
    // The open set list's folder, where its file dialogs open; empty before it has a file.
    QString ListFolder() const;

    UserDialogs& dialogs_;
    QString path_;
    std::vector<Row> rows_;
    std::optional<std::vector<SetListLine>> saved_;
    QListWidget* list_ = nullptr;
    QSpinBox* next_ = nullptr;
    QSpinBox* previous_ = nullptr;
    QSpinBox* select_ = nullptr;
    bool filling_ = false;
    ControllerHolder holder_;
};

} // namespace velkor

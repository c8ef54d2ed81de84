#pragma once

#include <QString>

#include <memory>
#include <optional>

#include <QMessageBox>

class QDialog;
class QWidget;

namespace velkor {

// Every question, message box, file dialog and modal dialog of the program goes through
// this interface, so that tests answer them instead of a user.
class UserDialogs {
public:
    enum class Icon { Error, Information, Question };
    // The answers of a question about unsaved work.
    enum class Choice { Save, Discard, Cancel };

    virtual ~UserDialogs() = default;

    // A Yes/No question with the question icon; true only for Yes. Enter and Esc answer No,
    // so that a stray key on stage neither ends the show nor throws anything away.
    virtual bool Ask(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The same where Yes keeps the user's work (saving it): Enter answers Yes, Esc No.
    virtual bool AskYesFirst(QWidget* owner, const QString& text, const QString& caption)
    {
        return Ask(owner, text, caption);
    }
    // Unsaved work: Save, Discard or Cancel, with the question icon; Enter answers Save, Esc
    // Cancel. Without an implementation of its own: Yes saves, No cancels, nothing is discarded.
    virtual Choice AskSaveDiscard(QWidget* owner, const QString& text, const QString& caption)
    {
        return AskYesFirst(owner, text, caption) ? Choice::Save : Choice::Cancel;
    }
    // A message with an OK button.
    virtual void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;
    // A file to open (it must exist) or to save to; filter as "Description|*.ext|...||".
    // nullopt when cancelled.
    virtual std::optional<QString> OpenFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> SaveFile(
        QWidget* owner, const QString& title, const QString& filter, const QString& suggestedName)
        = 0;
    // The same, opened in folder (the one last used for the kind of file; empty for the
    // working folder). A suggested name with a folder of its own opens there instead.
    virtual std::optional<QString> OpenFileIn(
        QWidget* owner, const QString& title, const QString& filter, const QString& folder)
    {
        (void)folder;
        return OpenFile(owner, title, filter);
    }
    virtual std::optional<QString> SaveFileIn(QWidget* owner, const QString& title, const QString& filter,
        const QString& suggestedName, const QString& folder)
    {
        (void)folder;
        return SaveFile(owner, title, filter, suggestedName);
    }
    // Runs a dialog modally and returns its result code.
    virtual int Run(QDialog& dialog) = 0;
};

// The real boxes and dialogs of the toolkit.
class QtUserDialogs final : public UserDialogs {
public:
    bool Ask(QWidget* owner, const QString& text, const QString& caption) override;
    bool AskYesFirst(QWidget* owner, const QString& text, const QString& caption) override;
    Choice AskSaveDiscard(QWidget* owner, const QString& text, const QString& caption) override;
    void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> OpenFile(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> SaveFile(
        QWidget* owner, const QString& title, const QString& filter, const QString& suggestedName) override;
    std::optional<QString> OpenFileIn(
        QWidget* owner, const QString& title, const QString& filter, const QString& folder) override;
    std::optional<QString> SaveFileIn(QWidget* owner, const QString& title, const QString& filter,
        const QString& suggestedName, const QString& folder) override;
    int Run(QDialog& dialog) override;
};

// The boxes QtUserDialogs runs: a question answers Enter with enterAnswer (Yes or No) and
// Esc with No; both speak in the owner's font.
std::unique_ptr<QMessageBox> QuestionBox(QWidget* owner, const QString& text, const QString& caption,
    QMessageBox::StandardButton enterAnswer = QMessageBox::No);
std::unique_ptr<QMessageBox> NoticeBox(
    QWidget* owner, const QString& text, const QString& caption, UserDialogs::Icon icon);

// "A|*.a|B|*.b||" as a file dialog's name filters: "A (*.a)" is kept as the description
// when it already names its pattern.
QString FileDialogFilter(const QString& pairs);

} // namespace velkor

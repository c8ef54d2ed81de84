#pragma once

#include <QString>

#include <memory>
#include <optional>

class QDialog;
class QMessageBox;
class QWidget;

namespace velkor {

// Every question, message box, file dialog and modal dialog of the program goes through
// this interface, so that tests answer them instead of a user.
class UserDialogs {
public:
    enum class Icon { Error, Information, Question };

    virtual ~UserDialogs() = default;

    // A Yes/No question with the question icon; true only for Yes.
    virtual bool Ask(QWidget* owner, const QString& text, const QString& caption) = 0;
    // A message with an OK button.
    virtual void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) = 0;
    // A file to open (it must exist) or to save to; filter as "Description|*.ext|...||".
    // nullopt when cancelled.
    virtual std::optional<QString> OpenFile(QWidget* owner, const QString& title, const QString& filter) = 0;
    virtual std::optional<QString> SaveFile(
        QWidget* owner, const QString& title, const QString& filter, const QString& suggestedName)
        = 0;
    // Runs a dialog modally and returns its result code.
    virtual int Run(QDialog& dialog) = 0;
};

// The real boxes and dialogs of the toolkit.
class QtUserDialogs final : public UserDialogs {
public:
    bool Ask(QWidget* owner, const QString& text, const QString& caption) override;
    void Show(QWidget* owner, const QString& text, const QString& caption, Icon icon) override;
    std::optional<QString> OpenFile(QWidget* owner, const QString& title, const QString& filter) override;
    std::optional<QString> SaveFile(
        QWidget* owner, const QString& title, const QString& filter, const QString& suggestedName) override;
    int Run(QDialog& dialog) override;
};

// The boxes QtUserDialogs runs: a question answers No to Enter and Esc; both speak in the
// owner's font.
std::unique_ptr<QMessageBox> QuestionBox(QWidget* owner, const QString& text, const QString& caption);
std::unique_ptr<QMessageBox> NoticeBox(
    QWidget* owner, const QString& text, const QString& caption, UserDialogs::Icon icon);

// "A|*.a|B|*.b||" as a file dialog's name filters: "A (*.a)" is kept as the description
// when it already names its pattern.
QString FileDialogFilter(const QString& pairs);

} // namespace velkor

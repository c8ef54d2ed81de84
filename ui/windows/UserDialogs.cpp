/*
 * Builds the program's modal boxes and file dialogs from Qt Widgets, runs them and turns their
 * result codes into plain answers. The Yes/No and OK boxes are assembled by two free functions
 * that return them before they are run; the class methods then execute them. The file methods that
 * take no folder forward to those that do, where the program's filter string is translated before
 * the dialog opens. No state is kept between calls.
 */
#include "UserDialogs.h"

#include "DialogUnits.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace velkor {

namespace {

// Boxes speak in the window's font (the dialog font, sized for the screen), so that they
// neither fall back to another font nor wrap differently from the window.
void UseOwnerFont(QMessageBox& box, const QWidget* owner)
{
    // Without an owner there is no window to take a font from, so the dialog font is loaded
    // instead.
    box.setFont(owner != nullptr ? owner->font() : LoadDialogFont());
}

} // namespace

std::unique_ptr<QMessageBox> QuestionBox(
    QWidget* owner, const QString& text, const QString& caption, QMessageBox::StandardButton enterAnswer)
{
    // The box is both a child of owner and held by the unique_ptr. Deleting it first detaches it
    // from its parent, so the pointer must be released before the owner is destroyed.
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    // On stage a stray Enter must never end the show or clear an instrument: there Yes takes
    // a click or its key.
    box->setDefaultButton(enterAnswer);
    // Closing the box from its title bar also counts as this button, so exec() then returns No.
    box->setEscapeButton(QMessageBox::No);
    UseOwnerFont(*box, owner);
    return box;
}

std::unique_ptr<QMessageBox> NoticeBox(
    QWidget* owner, const QString& text, const QString& caption, UserDialogs::Icon icon)
{
    // Any icon other than Error or Information ends up as the question icon.
    const QMessageBox::Icon kind = icon == UserDialogs::Icon::Error ? QMessageBox::Critical
        : icon == UserDialogs::Icon::Information                    ? QMessageBox::Information
                                                                    : QMessageBox::Question;
    auto box = std::make_unique<QMessageBox>(kind, caption, text, QMessageBox::Ok, owner);
    UseOwnerFont(*box, owner);
    return box;
}

bool QtUserDialogs::Ask(QWidget* owner, const QString& text, const QString& caption)
{
    // The temporary pointer lives until the comparison is done, so the box exists throughout
    // exec() and is deleted afterwards.
    return QuestionBox(owner, text, caption)->exec() == QMessageBox::Yes;
}

bool QtUserDialogs::AskYesFirst(QWidget* owner, const QString& text, const QString& caption)
{
    return QuestionBox(owner, text, caption, QMessageBox::Yes)->exec() == QMessageBox::Yes;
}

UserDialogs::Choice QtUserDialogs::AskSaveDiscard(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text,
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, owner);
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    UseOwnerFont(box, owner);
    const int answer = box.exec();
    // Whatever is neither Save nor Discard counts as Cancel, so unsaved work is given up only on
    // an explicit Discard.
    return answer == QMessageBox::Save   ? Choice::Save
        : answer == QMessageBox::Discard ? Choice::Discard
                                         : Choice::Cancel;
}

void QtUserDialogs::Show(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    NoticeBox(owner, text, caption, icon)->exec();
}

QString FileDialogFilter(const QString& pairs)
{
    // Skipping empty parts removes the closing "||": "A|*.a|B|*.b||" gives four parts and ends as
    // "A (*.a);;B (*.b)". An empty description or pattern in the middle would vanish too and shift
    // the pairs after it.
    const QStringList parts = pairs.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    // A last description without a pattern is dropped: with three parts, i = 2 fails the test 3 <
    // 3.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        // The toolkit reads the patterns from the parentheses of each entry.
        filters.append(description.contains(QLatin1Char('('))
                ? description
                : description + QStringLiteral(" (") + pattern + QLatin1Char(')'));
    }
    return filters.join(QStringLiteral(";;"));
}

std::optional<QString> QtUserDialogs::OpenFile(QWidget* owner, const QString& title, const QString& filter)
{
    return OpenFileIn(owner, title, filter, QString());
}

std::optional<QString> QtUserDialogs::OpenFileIn(
    QWidget* owner, const QString& title, const QString& filter, const QString& folder)
{
    QFileDialog dialog(owner, title, folder, FileDialogFilter(filter));
    dialog.setFont(owner != nullptr ? owner->font() : LoadDialogFont());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The emptiness check guards front(); ExistingFile mode allows a single selection, so the
    // first entry is the whole answer.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> QtUserDialogs::SaveFile(
    QWidget* owner, const QString& title, const QString& filter, const QString& suggestedName)
{
    return SaveFileIn(owner, title, filter, suggestedName, QString());
}

std::optional<QString> QtUserDialogs::SaveFileIn(QWidget* owner, const QString& title, const QString& filter,
    const QString& suggestedName, const QString& folder)
{
    QFileDialog dialog(owner, title, folder, FileDialogFilter(filter));
    dialog.setFont(owner != nullptr ? owner->font() : LoadDialogFont());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing an existing file is not asked about.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    // The path returned may name a file that already exists.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

// Blocks until the dialog is finished; the caller still owns it and can read its fields
// afterwards.
int QtUserDialogs::Run(QDialog& dialog) { return dialog.exec(); }

} // namespace velkor

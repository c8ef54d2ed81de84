/*
 * Puts up the toolkit's message boxes and file dialogs and turns their outcome into plain results:
 * a bool for a question, a path or nullopt for a file. Each box or file dialog lives for one call
 * and runs a nested event loop in exec, so the caller waits while timers and other events still
 * arrive. Both file dialogs build their filters with FileDialogFilter.
 */
#include "UserDialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace velkor {

bool QtUserDialogs::Ask(QWidget* owner, const QString& text, const QString& caption)
{
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtUserDialogs::Show(QWidget* owner, const QString& text, const QString& caption, Icon icon)
{
    const QMessageBox::Icon kind = icon == Icon::Error ? QMessageBox::Critical
        : icon == Icon::Information                    ? QMessageBox::Information
                                                       : QMessageBox::Question;
    QMessageBox box(kind, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

// "Set lists|*.vks|All (*.*)|*.*||" becomes "Set lists (*.vks);;All (*.*)". The closing bars give
// empty parts, which are dropped; a last description without a pattern is left out. An empty part
// in the middle is dropped too and would shift the pairs after it, so every description and
// pattern needs text.
QString FileDialogFilter(const QString& pairs)
{
    const QStringList parts = pairs.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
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
    QFileDialog dialog(owner, title, QString(), FileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Accepted without a file counts as cancelled, which also keeps front() off an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

std::optional<QString> QtUserDialogs::SaveFile(
    QWidget* owner, const QString& title, const QString& filter, const QString& suggestedName)
{
    QFileDialog dialog(owner, title, QString(), FileDialogFilter(filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Replacing an existing file is not asked about.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!suggestedName.isEmpty())
        dialog.selectFile(suggestedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front();
}

int QtUserDialogs::Run(QDialog& dialog) { return dialog.exec(); }

} // namespace velkor

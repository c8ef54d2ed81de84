/*
 * Lets the user edit a set list and its MIDI controls on a copy, rows_, which the caller reads
 * back after OK. The commands that change the rows alter rows_ first and then call Fill, which
 * rebuilds the list widget from it, so a widget row and a rows_ index mean the same song. Opening
 * and saving also keep path_ and saved_ in step with the file. An in-place edit takes the other
 * way round: the widget reports it, and a queued Rename brings it into rows_.
 */
#include "SetListDialog.h"

#include "DialogUnits.h"
#include "FileCommands.h"
#include "UserDialogs.h"

#include <FileAccess.h>
#include <FileError.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace velkor {
namespace {

std::filesystem::path PathOf(const QString& text)
{
    // The view below points into these bytes, so they need a name that outlives the call.
    const QByteArray bytes = text.toUtf8();
    return PathFromText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

QSpinBox* Spin(int low, int high, const QString& offText)
{
    // Made without a parent; the dialog becomes its parent once the form layout is added to the
    // dialog's layout.
    auto* spin = new QSpinBox;
    spin->setRange(low, high);
    spin->setSpecialValueText(offText); // the lowest value reads as "off"
    return spin;
}

} // namespace

SetListDialog::SetListDialog(
    UserDialogs& dialogs, QString path, std::vector<Row> rows, SetListControls controls, QWidget* parent)
    : QDialog(parent)
    , dialogs_(dialogs)
    , path_(std::move(path))
    , rows_(std::move(rows))
{
    setWindowTitle(QString::fromUtf8(kTitle));
    setFont(LoadDialogFont()); // a window inherits no font: the dialogs' own, as the main window's
    list_ = new QListWidget;
    list_->setAccessibleName(QStringLiteral("Songs"));
    // filling_ shuts out Fill's own changes: setToolTip and setFlags on an item already in the
    // list raise itemChanged too. The text is captured by value because the item may be deleted
    // before the queued call runs.
    connect(list_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        // Queued: Rename rebuilds the list, item and all.
        if (!filling_)
            QMetaObject::invokeMethod(
                this, [this, text = item->text()] { Rename(text); }, Qt::QueuedConnection);
    });

    auto* buttons = new QVBoxLayout;
    const std::pair<const char*, void (SetListDialog::*)()> commands[] = {
        { "&New", &SetListDialog::NewList },
        { "&Open...", &SetListDialog::OpenList },
        { "&Save", &SetListDialog::SaveList },
        { "Save &as...", &SetListDialog::SaveListAs },
        { "A&dd...", &SetListDialog::Add },
        { "&Remove", &SetListDialog::Remove },
        { "&Up", &SetListDialog::MoveUp },
        { "Do&wn", &SetListDialog::MoveDown },
    };
    for (const auto& [text, command] : commands) {
        auto* button = new QPushButton(QString::fromUtf8(text));
        // Push buttons in a dialog are auto-default, so Enter could otherwise press one of these
        // instead of OK.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, command = command] { (this->*command)(); });
        buttons->addWidget(button);
    }
    // Not in the table above, because it only opens the editor in the row; the new name arrives
    // later through itemChanged.
    auto* rename = new QPushButton(QStringLiteral("Re&name"));
    rename->setAutoDefault(false);
    connect(rename, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem* item = list_->currentItem())
            list_->editItem(item);
    });
    buttons->addWidget(rename);
    buttons->addStretch();

    next_ = Spin(SetListControls::kOff, 127, QStringLiteral("off"));
    previous_ = Spin(SetListControls::kOff, 127, QStringLiteral("off"));
    // Channels count from 1 to 16 here, which leaves 0, the lowest value, to read as "off".
    select_ = Spin(0, 16, QStringLiteral("off"));
    auto* midi = new QFormLayout;
    midi->addRow(QStringLiteral("Next song controller:"), next_);
    midi->addRow(QStringLiteral("Previous song controller:"), previous_);
    midi->addRow(QStringLiteral("Program change selects on channel:"), select_);
    SetControls(controls);

    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(list_, 1);
    top->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(midi);
    layout->addWidget(box);
    resize(520, 420);
    Fill(rows_.empty() ? -1 : 0);
}

// Reads the spin boxes at each call, so the caller can still ask after the dialog has closed.
SetListControls SetListDialog::Controls() const
{
    return SetListControls{ next_->value(), previous_->value(), select_->value() }.Checked();
}

// A held controller returns before QDialog::accept, so the dialog stays open with its rows intact.
// The next song controller is checked first, and only the first conflict is reported: with 20 free
// and 21 held, the message names CC 21.
void SetListDialog::accept()
{
    const SetListControls controls = Controls();
    for (const int controller : { controls.nextController, controls.previousController }) {
        // A negative controller is switched off and needs no check. holder_ is tested before the
        // call, since calling an empty std::function throws.
        const QString held = controller >= 0 && holder_ ? holder_(controller) : QString();
        if (!held.isEmpty()) {
            dialogs_.Show(this,
                QStringLiteral(
                    "CC %1 is held by %2. Choose another controller, or forget that MIDI control first.")
                    .arg(controller)
                    .arg(held),
                QStringLiteral("ERROR"), UserDialogs::Icon::Error);
            return;
        }
    }
    QDialog::accept();
}

void SetListDialog::SetControls(SetListControls controls)
{
    controls = controls.Checked();
    next_->setValue(controls.nextController);
    previous_->setValue(controls.previousController);
    select_->setValue(controls.selectChannel);
}

// Deletes and recreates the items, so no item pointer survives this call. A select outside the
// list, such as -1 for an empty one, sets no current row.
void SetListDialog::Fill(int select)
{
    filling_ = true;
    list_->clear();
    for (const Row& row : rows_) {
        // A temporary entry with only file and name, used for ShownName, which gives the same text
        // as the panel's own list.
        SetListEntry shown;
        shown.file = row.line.file;
        shown.name = row.line.name;
        auto* item = new QListWidgetItem(Text(shown.ShownName()), list_);
        item->setToolTip(Text(row.line.file));
        // editItem and a double click need the editable flag; without it Rename could not start.
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    if (select >= 0 && select < list_->count())
        list_->setCurrentRow(select);
    filling_ = false;
}

// Gives an index that is valid in rows_, or -1 when no row is current, so callers test only the
// sign or their own end of the list.
int SetListDialog::Selected() const
{
    const int row = list_->currentRow();
    return row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1;
}

void SetListDialog::ShowError(const char* text, const QString& path)
{
    dialogs_.Show(
        this, FileCommands::ErrorText(text, path), QStringLiteral("ERROR"), UserDialogs::Icon::Error);
}

QString SetListDialog::ListFolder() const
{
    return path_.isEmpty() ? QString() : QFileInfo(path_).absolutePath();
}

std::vector<SetListLine> SetListDialog::Lines() const
{
    std::vector<SetListLine> lines;
    lines.reserve(rows_.size());
    for (const Row& row : rows_)
        lines.push_back(row.line);
    return lines;
}

// Without a path the next Save asks for a file name. The MIDI controls keep their values, and the
// caller's list is untouched until OK.
void SetListDialog::NewList()
{
    path_.clear();
    saved_.reset();
    rows_.clear();
    Fill(-1);
}

void SetListDialog::OpenList()
{
    const auto chosen = dialogs_.OpenFileIn(
        this, QStringLiteral("Open set list"), QString::fromUtf8(kSetListFilter), ListFolder());
    if (!chosen)
        return;
    try {
        // LoadSetList throws before anything is assigned, so a file that cannot be read leaves the
        // rows, path and saved lines as they were.
        std::vector<SetListLine> lines = LoadSetList(PathOf(*chosen));
        // Copied before the loop below moves the strings out of lines.
        saved_ = lines;
        rows_.clear();
        for (SetListLine& line : lines)
            rows_.push_back({ std::move(line), -1 });
        path_ = *chosen;
        Fill(rows_.empty() ? -1 : 0);
    } catch (const FileError& e) {
        ShowError(e.what(), *chosen);
    }
}

// saved_ takes the lines only after the write has succeeded. Without a path SaveListAs asks for
// one and calls back here with path_ set, so the two do not loop.
void SetListDialog::SaveList()
{
    if (path_.isEmpty()) {
        SaveListAs();
        return;
    }
    std::vector<SetListLine> lines = Lines();
    try {
        SaveSetList(PathOf(path_), lines);
        saved_ = std::move(lines);
    } catch (const FileError& e) {
        ShowError(e.what(), path_);
    }
}

void SetListDialog::SaveListAs()
{
    const auto chosen = dialogs_.SaveFileIn(
        this, QStringLiteral("Save set list"), QString::fromUtf8(kSetListFilter), QString(), ListFolder());
    if (!chosen)
        return;
    // "gig" becomes "gig.vks", while "gig.VKS" stays as typed.
    const QString path
        = chosen->endsWith(QStringLiteral(".vks"), Qt::CaseInsensitive) ? *chosen : *chosen + ".vks";
    if (path != path_)
        saved_.reset(); // the new file holds nothing of this list until the save succeeds
    path_ = path;
    SaveList();
}

void SetListDialog::Add()
{
    // Where the selected song is, else where the set list is.
    const int selected = Selected();
    const QString folder = selected >= 0
        ? QFileInfo(Text(rows_[static_cast<std::size_t>(selected)].line.file)).absolutePath()
        : ListFolder();
    const auto chosen = dialogs_.OpenFileIn(
        this, QStringLiteral("Add all in one state"), QString::fromUtf8(kAllInOneFilter), folder);
    if (!chosen)
        return;
    // Made absolute and normal because the caller recognises a song it already holds by comparing
    // file strings: "/songs/x/../a.vka" has to read "/songs/a.vka". The file itself is not read
    // here.
    const std::filesystem::path path = std::filesystem::absolute(PathOf(*chosen)).lexically_normal();
    // u8string gives char8_t in C++20, so the bytes are copied one by one into the std::string of
    // the row.
    const std::u8string u8 = path.u8string();
    // With row 2 selected the song goes in at 3; with none, -1 + 1 puts it at 0.
    const int at = selected + 1; // after the selected row, or first
    rows_.insert(rows_.begin() + at, Row{ { std::string(u8.begin(), u8.end()), {} }, -1 });
    Fill(at);
}

void SetListDialog::Remove()
{
    const int row = Selected();
    if (row < 0)
        return;
    rows_.erase(rows_.begin() + row);
    // The selection stays at the same place or moves to the new last row: removing row 3 of 4
    // selects 2, and removing the only row gives -1, no selection.
    Fill(std::min(row, static_cast<int>(rows_.size()) - 1));
}

void SetListDialog::MoveUp()
{
    const int row = Selected();
    if (row <= 0)
        return;
    // Whole rows are swapped, so source travels with its line and the caller can still tell which
    // entry each row was.
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(row) - 1]);
    Fill(row - 1);
}

// Stops at the last row as MoveUp stops at the first; with no selection both do nothing.
void SetListDialog::MoveDown()
{
    const int row = Selected();
    if (row < 0 || row + 1 >= static_cast<int>(rows_.size()))
        return;
    std::swap(rows_[static_cast<std::size_t>(row)], rows_[static_cast<std::size_t>(row) + 1]);
    Fill(row + 1);
}

void SetListDialog::Rename(const QString& name)
{
    const int row = Selected();
    if (row < 0)
        return;
    // A line end would end the entry.
    QString cleaned = name;
    cleaned.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    rows_[static_cast<std::size_t>(row)].line.name = Utf8(cleaned);
    // Rebuilt so that the row shows what ShownName makes of the stored name, which may differ from
    // the text typed.
    Fill(row);
}

} // namespace velkor

/*
 * Lists the bound controls in a table and lets the user forget the selected ones. The constructor
 * takes one snapshot of the set list's controllers, then Fill builds the rows from the bindings
 * under the engine lock. RemoveSelected changes the bindings directly, rebuilds the table and sets
 * removed_, which the opener reads afterwards to decide whether to save. The dialog itself writes
 * no file.
 */
#include "ControlsDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace velkor {
namespace {

// Indexed by a control's position within its section, so the order here must match the order in
// which a section's controls are numbered.
constexpr const char* kKindNames[]
    = { "volume", "reverb", "chorus", "transposition", "on", "SUS", "PB", "controllers", "button" };

} // namespace

ControlsDialog::ControlsDialog(Engine& engine, ControlBindings& bindings,
    const std::function<SetListControls()>& setListControls, QWidget* owner)
    : QDialog(owner)
    , engine_(engine)
    , bindings_(bindings)
{
    setWindowTitle(QStringLiteral("MIDI controls"));
    auto* layout = new QVBoxLayout(this);
    table_ = new QTableWidget(0, 4, this);
    table_->setObjectName(QStringLiteral("bindings"));
    table_->setHorizontalHeaderLabels({ QStringLiteral("Control"), QStringLiteral("Channel"),
        QStringLiteral("Controller or note"), QStringLiteral("Mode") });
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(table_);

    // The hook has to be called under the engine lock. An empty function is accepted and stands
    // for a default SetListControls.
    SetListControls held;
    {
        const Engine::Guard locked = engine_.Lock();
        held = setListControls ? setListControls() : SetListControls();
    }
    // Must be set before Fill, which compares the bindings with it.
    setList_ = held;
    QStringList holds;
    // A negative number means that no controller is held for that step.
    if (held.nextController >= 0)
        holds << QStringLiteral("CC %1 (next song)").arg(held.nextController);
    if (held.previousController >= 0)
        holds << QStringLiteral("CC %1 (previous song)").arg(held.previousController);
    held_ = new QLabel(holds.isEmpty() ? QString()
                                       : QStringLiteral("Held by the set list, on every channel: %1.")
                                             .arg(holds.join(QStringLiteral(", "))),
        this);
    held_->setObjectName(QStringLiteral("setListHolds"));
    held_->setVisible(!holds.isEmpty());
    layout->addWidget(held_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The action role keeps the dialog open after a removal; Close arrives as rejected.
    remove_ = buttons->addButton(QStringLiteral("Remove"), QDialogButtonBox::ActionRole);
    connect(remove_, &QPushButton::clicked, this, &ControlsDialog::RemoveSelected);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Fill();
    resize(520, 320);
}

QString ControlsDialog::ShownName(int control)
{
    // Reset lies outside the sections, so the section arithmetic below does not apply to it.
    if (control == kResetControl)
        return QStringLiteral("Reset");
    // Sections count from 0 inside and from 1 on screen: index 1 reads "Section 2".
    return QStringLiteral("Section %1 %2")
        .arg(SectionOf(control) + 1)
        .arg(QString::fromLatin1(kKindNames[control % kControlsPerSection]));
}

QString ControlsDialog::Mode(int control)
{
    if (IsContinuous(control))
        return QStringLiteral("Soft takeover");
    const BindableKind kind = KindOf(control);
    // Select and Reset act once per press; the other kinds that are not continuous switch on and
    // off.
    return kind == BindableKind::Select || kind == BindableKind::Reset ? QStringLiteral("Press")
                                                                       : QStringLiteral("Toggle");
}

void ControlsDialog::Fill()
{
    table_->setRowCount(0);
    // Held to the end of the method, so the rows show one consistent state of the bindings.
    const Engine::Guard locked = engine_.Lock();
    for (int control = 0; control < kBindableCount; ++control) {
        const std::optional<ControlSource> source = bindings_.BindingOf(locked, control);
        if (!source)
            continue;
        const int row = table_->rowCount();
        table_->insertRow(row);
        auto* name = new QTableWidgetItem(ShownName(control));
        // Unbound controls get no row, so a row number does not give the control. RemoveSelected
        // reads it back from this item.
        name->setData(Qt::UserRole, control);
        table_->setItem(row, 0, name);
        // Channels are stored from 0, so channel 0 is shown as 1.
        table_->setItem(row, 1, new QTableWidgetItem(QString::number(source->channel + 1)));
        const bool note = source->type == ControlSource::Type::Note;
        table_->setItem(row, 2,
            new QTableWidgetItem(QStringLiteral("%1 %2").arg(note ? "Note" : "CC").arg(source->number)));
        // A binding the set list took over since (its controller was set later) does nothing.
        const bool taken = !note
            && (source->number == setList_.nextController || source->number == setList_.previousController);
        table_->setItem(
            row, 3, new QTableWidgetItem(taken ? QStringLiteral("Held by the set list") : Mode(control)));
    }
    remove_->setEnabled(table_->rowCount() > 0);
}

void ControlsDialog::RemoveSelected()
{
    // The numbers are copied out before anything changes, since Fill deletes the items they are
    // read from.
    std::set<int> controls;
    for (const QModelIndex& index : table_->selectionModel()->selectedRows())
        controls.insert(table_->item(index.row(), 0)->data(Qt::UserRole).toInt());
    if (controls.empty())
        return;
    {
        Engine::Guard locked = engine_.Lock();
        for (const int control : controls)
            bindings_.Forget(locked, control);
    }
    // Set after the lock is released and never cleared, so one removal is enough to make the
    // opener save. Fill takes the lock again itself.
    removed_ = true;
    Fill();
}

} // namespace velkor

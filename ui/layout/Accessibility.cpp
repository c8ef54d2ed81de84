#include "Accessibility.h"

#include "ControlIds.h"
#include "GroupFrame.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QRect>
#include <QStringList>

#include <array>
#include <span>

namespace velkor {
namespace {

// The editor's columns as words: the column header abbreviates them.
struct ColumnName {
    int ctl::LayerRowIds::*field;
    const char* name;
};
constexpr std::array<ColumnName, 8> kColumnNames = { {
    { &ctl::LayerRowIds::active, "Active" },
    { &ctl::LayerRowIds::program, "Program" },
    { &ctl::LayerRowIds::bank, "Bank" },
    { &ctl::LayerRowIds::velocity, "Velocity" },
    { &ctl::LayerRowIds::transpose, "Transposition" },
    { &ctl::LayerRowIds::bendDown, "Pitch bend down" },
    { &ctl::LayerRowIds::bendUp, "Pitch bend up" },
    { &ctl::LayerRowIds::delay, "Delay" },
} };

// A section panel's controls; the section button, SUS, PB and "Controllers through" are
// named by their captions.
struct SectionName {
    int ctl::SectionIds::*field;
    const char* name;
};
constexpr std::array<SectionName, 5> kSectionNames = { {
    { &ctl::SectionIds::active, "On" },
    { &ctl::SectionIds::volume, "Volume" },
    { &ctl::SectionIds::reverb, "Reverb" },
    { &ctl::SectionIds::chorus, "Chorus" },
    { &ctl::SectionIds::transpose, "Transposition" },
} };

// The main window's controls that the caption does not name, or names too briefly.
QString MainWindowName(int id)
{
    for (std::size_t row = 0; row < ctl::kLayerRows.size(); ++row)
        for (const ColumnName& column : kColumnNames)
            if (ctl::kLayerRows[row].*column.field == id)
                return QStringLiteral("%1, layer %2").arg(QLatin1String(column.name)).arg(row + 1);
    for (std::size_t s = 0; s < ctl::kSections.size(); ++s)
        for (const SectionName& control : kSectionNames)
            if (ctl::kSections[s].*control.field == id)
                return QStringLiteral("%1, section %2").arg(QLatin1String(control.name)).arg(s + 1);
    switch (id) {
    case ctl::kSet:
        return QStringLiteral("SET");
    case ctl::kVelocityOffset:
        return QStringLiteral("Velocity offset");
    case ctl::kKeyboardPicture:
        return QStringLiteral("Keyboard");
    default:
        return {};
    }
}

QRect Rect(const ControlSpec& c) { return { c.x, c.y, c.width, c.height }; }

bool HasCaption(const ControlSpec& c) { return c.caption != nullptr && c.caption[0] != '\0'; }

QString Caption(const ControlSpec& c) { return PlainCaption(QString::fromUtf8(c.caption)); }

// The section a control of a section panel belongs to, from 1; 0 for none.
int SectionOf(int id)
{
    for (std::size_t s = 0; s < ctl::kSections.size(); ++s) {
        const ctl::SectionIds& ids = ctl::kSections[s];
        for (int member : { ids.sustain, ids.pitchBend, ids.controllersThrough })
            if (member == id)
                return static_cast<int>(s) + 1;
    }
    return 0;
}

// The caption of the innermost captioned frame around a control; empty when none.
QString GroupOf(std::span<const ControlSpec> controls, const ControlSpec& control)
{
    QString group;
    int area = 0;
    for (const ControlSpec& c : controls)
        if (c.kind == ControlKind::Group && HasCaption(c) && Rect(c).contains(Rect(control))
            && (group.isEmpty() || c.width * c.height < area)) {
            group = Caption(c);
            area = c.width * c.height;
        }
    return group;
}

bool CaptionRepeats(std::span<const ControlSpec> controls, const ControlSpec& control)
{
    int count = 0;
    for (const ControlSpec& c : controls)
        count += c.kind != ControlKind::Label && HasCaption(c) && Caption(c) == Caption(control) ? 1 : 0;
    return count > 1;
}

// The label that stands left of a control on its line, the nearest before it in the table.
QString LabelLeftOf(std::span<const ControlSpec> controls, const ControlSpec& control)
{
    QString label;
    for (const ControlSpec& c : controls) {
        if (&c == &control)
            break;
        const bool sameLine = c.y < control.y + control.height && control.y < c.y + c.height;
        if (c.kind == ControlKind::Label && HasCaption(c) && sameLine && c.x < control.x)
            label = Caption(c);
    }
    return label;
}

// A frame without a caption takes the name of the first captioned control inside it.
QString FrameName(std::span<const ControlSpec> controls, const ControlSpec& frame)
{
    for (const ControlSpec& c : controls)
        if (&c != &frame && c.kind != ControlKind::Group && HasCaption(c) && Rect(frame).contains(Rect(c)))
            return Caption(c);
    return {};
}

// A drop-down list as the toolkit presents it (its popup list the one child, showing the
// popup its action), named by its accessible name and valued by its entry.
class NamedComboBox final : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo)
        : QAccessibleWidget(combo, QAccessible::ComboBox)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return Combo()->currentText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(Combo()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && child->object() == Combo()->view() ? 0 : -1;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = Combo()->view()->isVisible();
        return s;
    }
    QStringList actionNames() const override { return { showMenuAction(), pressAction() }; }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction() || action == pressAction())
            Combo()->showPopup();
    }

private:
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* NamedComboBoxFactory(const QString& key, QObject* object)
{
    // A group frame is a grouping, as a group box is.
    if (auto* frame = qobject_cast<GroupFrame*>(object);
        frame != nullptr && key == QLatin1String("velkor::GroupFrame"))
        return new QAccessibleWidget(frame, QAccessible::Grouping);
    auto* combo = qobject_cast<QComboBox*>(object);
    if (key != QLatin1String("QComboBox") || combo == nullptr || combo->isEditable()
        || combo->accessibleName().isEmpty())
        return nullptr;
    return new NamedComboBox(combo);
}

} // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(&NamedComboBoxFactory);
        return true;
    }();
    (void)installed;
}

QString PlainCaption(const QString& caption)
{
    QString text = caption;
    // "&&" stands for an ampersand; a single "&" marks the mnemonic.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    // "S\nE\nT" reads as one word, "Play to\nPC keyb" as two.
    const QStringList lines = text.split(QLatin1Char('\n'));
    bool letters = lines.size() > 1;
    for (const QString& line : lines)
        letters = letters && line.trimmed().size() == 1;
    text = lines.join(letters ? QString() : QStringLiteral(" ")).simplified();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

QString AccessibleName(const DialogTemplate& dialog, const ControlSpec& control)
{
    if (control.kind == ControlKind::Label)
        return {};
    if (&dialog == &MainWindowTemplate())
        if (QString name = MainWindowName(control.id); !name.isEmpty())
            return name;
    const std::span<const ControlSpec> controls = dialog.controls;
    if (!HasCaption(control)) {
        if (control.kind == ControlKind::Group)
            return FrameName(controls, control);
        if (control.kind == ControlKind::Icon)
            return QStringLiteral("Program icon");
        return LabelLeftOf(controls, control);
    }
    QString name = Caption(control);
    if (control.kind == ControlKind::Group)
        return name;
    if (const int section = &dialog == &MainWindowTemplate() ? SectionOf(control.id) : 0; section > 0)
        return QStringLiteral("%1, section %2").arg(name).arg(section);
    if (CaptionRepeats(controls, control))
        if (const QString group = GroupOf(controls, control); !group.isEmpty())
            return QStringLiteral("%1, %2").arg(name, group);
    return name;
}

} // namespace velkor

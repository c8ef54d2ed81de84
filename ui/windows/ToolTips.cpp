/*
 * Gives the window's controls their tooltips and keeps plain-text tooltips to a readable width.
 * Fixed texts come from tables matched to widgets by id or caption, while section and layer texts
 * are built with their number when WindowTips is constructed. Sliders instead get a function that
 * words their current value, and the caption over the layer columns gets its tip at the moment it
 * is asked for, from the mouse position. Separately, a filter on the whole application reshapes
 * each plain tooltip label that is too wide as it appears.
 */
#include "ToolTips.h"

#include "ControlIds.h"
#include "DialogControls.h"
#include "DialogLayout.h"
#include "DialogUnits.h"
#include "SectionPanel.h"
#include "TrackBar.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QSlider>
#include <QToolTip>

#include <array>
#include <cstdlib>

namespace velkor {
namespace {

// The editor's eight columns, left to right, with the tip of each.
struct Column {
    // A pointer to member rather than an id, so one table serves every layer row: applied to a
    // row's ids, it picks that row's control for this column.
    int ctl::LayerRowIds::*field;
    const char* tip;
};
const std::array<Column, 8> kColumns = { {
    { &ctl::LayerRowIds::active, "Act: the layer plays. Layer n sends on the section's channel + n - 1." },
    { &ctl::LayerRowIds::program,
        "Prg: the program (sound) the layer selects, 0 to 127 (1 to 128 with that option in "
        "the configuration). Enter or SET sends it." },
    { &ctl::LayerRowIds::bank,
        "Bank: the bank the layer selects, as MSB,LSB; sent before the program when bank "
        "selection is on in the configuration." },
    { &ctl::LayerRowIds::velocity,
        "Veloc: the layer's velocity scale, 0 to 127; it plays the played velocity x Veloc / "
        "128, at least 1 (127: as played)." },
    { &ctl::LayerRowIds::transpose,
        "Transp: the layer's transposition in semitones, -127 to 127, on top of the "
        "section's." },
    { &ctl::LayerRowIds::bendDown,
        "PB Down: what the pitch wheel does to the layer when it is pushed down." },
    { &ctl::LayerRowIds::bendUp, "PB Up: what the pitch wheel does to the layer when it is pushed up." },
    { &ctl::LayerRowIds::delay,
        "Delay: every message of the layer leaves this many ticks of 10 ms later, 0 to 1000 "
        "(1000 = 10 s)." },
} };

// A fixed text for a control that is found by its id.
struct Tip {
    int id;
    const char* text;
};
constexpr Tip kTips[] = {
    { ctl::kName, "The instrument's name, kept in its file. Enter or SET sends the edited instrument." },
    { ctl::kInstrumentLoad, "Load an instrument (.vki) into the current section." },
    { ctl::kInstrumentSave, "Save the instrument to its file (asks for a name when it has none)." },
    { ctl::kInstrumentSaveAs, "Save the instrument under a new name." },
    { ctl::kInstrumentClear, "Clear the instrument (asks first)." },
    { ctl::kSet, "SET (Enter): take the fields as they stand and send the instrument to the sound module." },
    { ctl::kAbout, "The program's name and version." },
    { ctl::kConfiguration, "MIDI IN and MIDI OUT devices and the program's options." },
    { ctl::kClose, "End the program (asks first; Enter answers No)." },
    { ctl::kAllInOneLoad,
        "Load an 'all in one' state (.vka): the master keyboard and all three instruments." },
    { ctl::kAllInOneSave, "Save the master keyboard and all three instruments to the 'all in one' file." },
    { ctl::kAllInOneSaveAs, "Save the 'all in one' state under a new name." },
    { ctl::kKeyboardLoad,
        "Load a master keyboard set-up (.vkk): the sections, their ranges and mix, without the "
        "instruments." },
    { ctl::kKeyboardSave, "Save the master keyboard set-up to its file." },
    { ctl::kKeyboardSaveAs, "Save the master keyboard set-up under a new name." },
    { ctl::kTouchResponse,
        "On: notes play as hard as they are played, plus the offset. Off: every note plays at the "
        "offset." },
    { ctl::kVelocityOffsetValue, "The velocity offset." },
    { ctl::kPlayPcKeyboard,
        "Play from the PC keyboard while this button is lit: Z to / and Q to ] by key position, "
        "the space bar is the sustain pedal. Tab or a click on another control ends it." },
    { ctl::kReset, "Silence every note, reset all 16 channels and send every section again." },
};

// A text for a label that is found by its caption. The caption is the lookup key, so it has to
// change together with the label's own; a tip whose label is not found is left out.
struct StaticTip {
    const char* caption;
    const char* text;
};
constexpr StaticTip kStaticTips[] = {
    { "Filename:", "The file the instrument was loaded from or saved to." },
    { "Name:", "The instrument's name, kept in its file." },
    { "+offset",
        "The velocity offset: added to every played velocity with touch response on; every note's "
        "velocity with it off." },
    { "Range:",
        "The key range of each section that is on, the current section's bright. Click a key: the lowest "
        "key of the current section; right-click: its highest." },
};

QString Text(const char* text) { return QString::fromUtf8(text); }

// The width of the widest word of a text, in pixels.
int LongestWord(const QFontMetrics& metrics, const QString& text)
{
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    return widest;
}

// The toolkit's tooltip label shows plain text on one line as wide as the text, up to the
// whole screen. This narrows it to the readable width, wrapping at words, whenever it is
// shown or takes a new text.
class ToolTipWrapper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Installed on the application, this sees the events of every object, so the cheap type
        // test comes before the class name test. QTipLabel is private to Qt and can only be
        // recognised by name; it derives from QLabel, which makes the cast valid.
        if ((event->type() == QEvent::Show || event->type() == QEvent::Resize) && !fitting_
            && watched->inherits("QTipLabel"))
            Fit(*static_cast<QLabel*>(watched));
        // The event is only observed; the label must still handle it.
        return false;
    }

private:
    void Fit(QLabel& tip)
    {
        int widest = MaxToolTipWidth(tip);
        // A tip that is already narrow enough keeps its shape, and rich text is left to Qt's own
        // wrapping.
        if (tip.width() <= widest || Qt::mightBeRichText(tip.text()))
            return;
        // The resize below can send a Resize event straight back into the filter; the flag keeps
        // Fit from running inside itself.
        fitting_ = true;
        // What the label needs beside its text: the frame, the margin on both sides and the
        // indent. Widths of the text and of the label differ by this amount in the steps below.
        const int margins
            = tip.width() - tip.contentsRect().width() + 2 * tip.margin() + 2 * std::max(0, tip.indent());
        // A word is never cut: one too long for a line (a path without a place to break)
        // makes the lines as wide as it needs.
        widest = std::max(widest, LongestWord(tip.fontMetrics(), tip.text()) + margins);
        // The height is only a bound too large to matter; the wrapped text's real size comes back.
        // With a limit of 300, margins of 10 and a longest wrapped line of 260, the label becomes
        // 270 wide, not 300.
        const QRect text = tip.fontMetrics().boundingRect(
            QRect(0, 0, widest - margins, 100000), Qt::TextWordWrap | Qt::AlignLeft, tip.text());
        // Wrapping has to be on before heightForWidth is asked, or the height would be that of
        // unwrapped text.
        tip.setWordWrap(true);
        const int width = std::min(widest, text.width() + margins);
        tip.resize(width, tip.heightForWidth(width));
        // Still whole on its screen after the change of shape.
        if (const QScreen* screen = tip.screen()) {
            // Only the right and bottom edges are checked. On an area whose right edge is 1919, a
            // tip 400 wide at x 1700 ends at 2099 and is moved to start at 1520.
            const QRect area = screen->availableGeometry();
            QRect placed = tip.geometry();
            if (placed.right() > area.right())
                placed.moveRight(area.right());
            if (placed.bottom() > area.bottom())
                placed.moveBottom(area.bottom());
            tip.move(placed.topLeft());
        }
        fitting_ = false;
    }

    bool fitting_ = false;
};

} // namespace

// May be called repeatedly: the font is set each time, the filter installed once. Called before
// the application object exists, it leaves the filter to a later call. The application owns the
// wrapper.
void UseDialogToolTips(const QFont& font)
{
    QToolTip::setFont(font);
    static ToolTipWrapper* wrapper = nullptr;
    if (wrapper == nullptr && QCoreApplication::instance() != nullptr) {
        wrapper = new ToolTipWrapper(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(wrapper);
    }
}

// The limit is a number of average characters in the tip's own font, but no more than a third of
// the screen's available width: 640 pixels on one 1920 wide. Without a screen only the character
// limit holds.
int MaxToolTipWidth(const QLabel& tip)
{
    const int characters = kTipCharacters * MeasureBaseUnits(tip.font()).x;
    const QScreen* screen = tip.screen();
    return screen != nullptr ? std::min(characters, screen->availableGeometry().width() / 3) : characters;
}

WindowTips::WindowTips(const DialogControls& controls, QObject* parent)
    : QObject(parent)
    , controls_(controls)
{
    // Done first, so that the font and the width limit are in place before any tip can show.
    UseDialogToolTips(LoadDialogFont());
    // In this and the loops below, an id or caption without a widget is skipped, so a window
    // lacking some of the controls still gets the other tips.
    for (const Tip& tip : kTips)
        if (QWidget* widget = controls_.Widget(tip.id))
            widget->setToolTip(Text(tip.text));
    for (const StaticTip& tip : kStaticTips)
        if (QWidget* widget = controls_.StaticLabel(Text(tip.caption)))
            widget->setToolTip(Text(tip.text));
    for (std::size_t row = 0; row < ctl::kLayerRows.size(); ++row)
        for (const Column& column : kColumns)
            if (QWidget* widget = controls_.Widget(ctl::kLayerRows[row].*column.field))
                widget->setToolTip(QStringLiteral("Layer %1. %2").arg(row + 1).arg(Text(column.tip)));
    for (std::size_t s = 0; s < ctl::kSections.size(); ++s) {
        const ctl::SectionIds& ids = ctl::kSections[s];
        const int n = static_cast<int>(s) + 1;
        // Built anew for each section because the texts carry its number. The transposition entry
        // is for the value field; the slider beside it gets its text from SliderText.
        const std::pair<int, QString> switches[] = {
            { ids.select,
                QStringLiteral("Section %1: show its instrument in the editor; clicks on the keyboard "
                               "set its range.")
                    .arg(n) },
            { ids.active, QStringLiteral("Section %1 on: it plays the keys in its range.").arg(n) },
            { ids.sustain, QStringLiteral("SUS: the sustain pedal reaches section %1.").arg(n) },
            { ids.pitchBend, QStringLiteral("PB: the pitch wheel reaches section %1.").arg(n) },
            { ids.controllersThrough,
                QStringLiteral("Controllers through: the master keyboard's other controllers (modulation, "
                               "pedals, pressure) reach section %1.")
                    .arg(n) },
            { ids.transposeValue, QStringLiteral("Transposition of section %1 in semitones.").arg(n) },
        };
        for (const auto& [id, text] : switches)
            if (QWidget* widget = controls_.Widget(id))
                widget->setToolTip(text);
    }
    // The slider keeps the text without this object: it may outlive it.
    for (int id : SliderIds())
        if (auto* slider = controls_.Get<TrackBar>(id))
            slider->SetDescription([id](int value) { return SliderText(id, value); });
    columns_ = controls_.StaticLabel(Text(kLayerColumnsCaption));
    if (columns_ != nullptr) {
        // What the caption is about; the tip it shows is that of the column under the mouse.
        columns_->setToolTip(QStringLiteral("The instrument's four layers, one a row."));
        // Brings the caption's tooltip requests to eventFilter, which answers them by column.
        columns_->installEventFilter(this);
    }
}

// x is in the caption's coordinates and is mapped to its parent's, where the fields' geometry is
// compared; this needs the caption and the first row's fields to share a parent. The result is
// empty when there is no caption or none of the fields exists.
QString WindowTips::ColumnTip(int x) const
{
    // The column whose first-row field stands nearest to x.
    if (columns_ == nullptr)
        return {};
    const int at = columns_->mapToParent(QPoint(x, 0)).x();
    const Column* nearest = nullptr;
    int distance = 0;
    for (const Column& column : kColumns) {
        const QWidget* field = controls_.Widget(ctl::kLayerRows[0].*column.field);
        if (field == nullptr)
            continue;
        const QRect r = field->geometry();
        // Zero inside the field, otherwise the gap to its nearer edge. With fields spanning 10 to
        // 29 and 41 to 60, position 36 is 7 from the first and 5 from the second, so the second
        // wins.
        const int d = at < r.left() ? r.left() - at : at > r.right() ? at - r.right() : 0;
        // The strict comparison leaves a tie with the earlier column: at 35, 6 from both, the left
        // one stays.
        if (nearest == nullptr || d < distance) {
            nearest = &column;
            distance = d;
        }
    }
    return nearest != nullptr ? Text(nearest->tip) : QString();
}

// The slider is recognised by its address among the known ids; any other slider gives an empty
// text.
QString WindowTips::SliderTip(const QSlider& slider) const
{
    for (int id : SliderIds())
        if (&slider == controls_.Widget(id))
            return SliderText(id, slider.value());
    return {};
}

// The ids that get a value text. Each one listed here needs its own branch in SliderText, or its
// description stays empty.
std::vector<int> WindowTips::SliderIds()
{
    std::vector<int> ids{ ctl::kVelocityOffset };
    for (const ctl::SectionIds& section : ctl::kSections)
        ids.insert(ids.end(), { section.volume, section.reverb, section.chorus, section.transpose });
    return ids;
}

// Uses nothing but its arguments and the id tables, which lets the sliders' callbacks call it
// without holding a WindowTips object.
QString WindowTips::SliderText(int id, int value)
{
    if (id == ctl::kVelocityOffset)
        return QStringLiteral("Velocity offset: %1 (1 to 127)").arg(value);
    for (std::size_t s = 0; s < ctl::kSections.size(); ++s) {
        const ctl::SectionIds& ids = ctl::kSections[s];
        const int n = static_cast<int>(s) + 1;
        if (id == ids.volume)
            return QStringLiteral("Volume of section %1: %2 (0 to 127)").arg(n).arg(value);
        if (id == ids.reverb)
            return QStringLiteral("Reverb of section %1: %2 (0 to 127)").arg(n).arg(value);
        if (id == ids.chorus)
            return QStringLiteral("Chorus of section %1: %2 (0 to 127)").arg(n).arg(value);
        // The sign is turned for the text only: a slider value of -12 is shown as a transposition
        // of 12 upwards.
        if (id == ids.transpose) // drawn upside down: up is higher
            return QStringLiteral("Transposition of section %1: %2 semitones (-36 to +36)")
                .arg(n)
                .arg(SectionPanel::TransposeText(-value));
    }
    return {};
}

// Only tooltip requests are of interest; everything else goes on to the base class.
bool WindowTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    auto* help = static_cast<QHelpEvent*>(event);
    if (watched == columns_) {
        QToolTip::showText(help->globalPos(), ColumnTip(help->pos().x()), columns_);
        // Reporting the event as handled keeps the caption from showing its own general tip over
        // the column's.
        return true;
    }
    return false;
}

} // namespace velkor

/*
 * Draws a one-line strip with an activity light, a state and a name for each MIDI side, one shared
 * place for news, and the count of delayed messages. Refresh pulls device states, activity
 * counters and the pending count, writes only what differs, and returns whether another look is
 * worthwhile. Place computes the geometry from the strip's width and font, so it runs after
 * construction, a resize or a font change. The news fields lie on top of each other; showing or
 * hiding one reaches ChooseNews through the event filter, which leaves a single one drawn.
 */
#include "StatusStrip.h"

#include <BuiltInSynth.h>
#include <DelayScheduler.h>
#include <DeviceControl.h>

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>
#include <initializer_list>

namespace velkor {
namespace {

// A device's state, drawn whole, and its name, shortened to its place.
struct DeviceTexts {
    QString state;
    QString name;
};

// Splits a side's text so that only the name can be shortened. A connected "Piano" on MIDI OUT
// gives the state "MIDI OUT connected:" and the name "Piano"; the built-in synthesizer gives "MIDI
// OUT playing:" instead. With no device chosen the name is empty.
DeviceTexts Texts(const char* side, DeviceWatch::State state, const std::string& name)
{
    const QString device = QString::fromStdString(name);
    const QLatin1String which(side);
    switch (state) {
    case DeviceWatch::State::None:
        return { QStringLiteral("%1: none chosen").arg(which), {} };
    case DeviceWatch::State::Connected:
        if (name == kBuiltInSynthName)
            return { QStringLiteral("%1 playing:").arg(which), QStringLiteral("the built-in synthesizer") };
        return { QStringLiteral("%1 connected:").arg(which), device };
    case DeviceWatch::State::Waiting:
        return { QStringLiteral("%1 waiting for:").arg(which), device };
    }
    return {};
}

// The whole text of a side, as its tooltip and InputText/OutputText give it.
QString WholeText(const char* side, DeviceWatch::State state, const std::string& name)
{
    const QLatin1String which(side);
    switch (state) {
    case DeviceWatch::State::None:
        return QStringLiteral("%1: none chosen").arg(which);
    case DeviceWatch::State::Connected:
        if (name == kBuiltInSynthName)
            return QStringLiteral("%1: the built-in synthesizer playing").arg(which);
        // Both places are filled in one pass, so a device name that itself contains "%1" comes out
        // unchanged.
        return QStringLiteral("%1: %2 (connected)").arg(which, QString::fromStdString(name));
    case DeviceWatch::State::Waiting:
        return QStringLiteral("%1: %2 (waiting for it)").arg(which, QString::fromStdString(name));
    }
    return {};
}

// The widest state text a side can show, so that its place never moves or cuts it.
int WidestState(const QFontMetrics& metrics, const char* side)
{
    int widest = 0;
    // Measures the real output of Texts, so a reworded state is picked up here by itself. "x"
    // stands for an ordinary device; its length doesn't matter, since only the state part is
    // measured. A state added to DeviceWatch has to be added to this list too.
    for (const DeviceWatch::State state :
        { DeviceWatch::State::None, DeviceWatch::State::Connected, DeviceWatch::State::Waiting })
        for (const char* name : { "x", kBuiltInSynthName })
            widest = std::max(widest, metrics.horizontalAdvance(Texts(side, state, name).state));
    return widest + 1;
}

// "Delayed: " and as many of the widest digit as the largest count has.
int PendingWidth(const QFontMetrics& metrics)
{
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    // The digit count follows the pool size: a pool of 1000 would give 999 and so three digits.
    // Using the widest digit keeps the place wide enough whichever digits appear.
    const int digits = static_cast<int>(QString::number(DelayScheduler::kPoolSize - 1).size());
    return metrics.horizontalAdvance(QStringLiteral("Delayed: ")) + digits * digit + 1;
}

void SetLight(QWidget* light, bool lit)
{
    light->setStyleSheet(lit ? QStringLiteral("background: #20c020; border: 1px solid #106010;")
                             : QStringLiteral("background: #304030; border: 1px solid #202020;"));
}

// Sets changed on a difference and never clears it, so one flag can collect the result of several
// calls. Equal text returns early, without touching the label.
void SetText(QLabel* label, const QString& text, bool& changed)
{
    if (label->text() == text)
        return;
    label->setText(text);
    changed = true;
}

} // namespace

StripLabel::StripLabel(const QString& objectName, QWidget* parent)
    : QLabel(parent)
{
    setObjectName(objectName);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Shortens on demand from the present width, so nothing has to be updated after a resize. text()
// keeps the whole string, which the tooltip and DrawnTexts rely on.
QString StripLabel::DrawnText() const
{
    return suppressed_ ? QString() : fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

void StripLabel::SetSuppressed(bool suppressed)
{
    if (suppressed_ == suppressed)
        return;
    suppressed_ = suppressed;
    update();
}

// Replaces QLabel's own painting, which would cut a long text off without an ellipsis. A
// suppressed label paints nothing but still counts as shown for isHidden().
void StripLabel::paintEvent(QPaintEvent* /*event*/)
{
    if (suppressed_)
        return;
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(contentsRect(), static_cast<int>(alignment()), DrawnText());
}

bool StripLabel::event(QEvent* event)
{
    // Without a tooltip of its own, a shortened text shows whole under the mouse.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty()) {
        if (DrawnText() != text())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        else
            QToolTip::hideText();
        // The event ends here; labels with a tooltip of their own, such as those RefreshSide sets,
        // go on to QLabel.
        return true;
    }
    return QLabel::event(event);
}

StatusStrip::StatusStrip(
    const DeviceControl& devices, const DelayScheduler& scheduler, DialogBaseUnits base, QWidget* parent)
    : QWidget(parent)
    , devices_(devices)
    , scheduler_(scheduler)
    , base_(base)
{
    setObjectName(QStringLiteral("statusStrip"));
    const int lightSize = DialogY(6, base);
    auto makeSide = [&](Side& side, const char* light, const char* state, const char* name) {
        side.light = new QWidget(this);
        side.light->setObjectName(QLatin1String(light));
        side.light->setFixedSize(lightSize, lightSize);
        // Lets a plain widget paint the background and border that SetLight puts in its style
        // sheet.
        side.light->setAttribute(Qt::WA_StyledBackground);
        SetLight(side.light, false);
        side.state = new StripLabel(QLatin1String(state), this);
        side.name = new StripLabel(QLatin1String(name), this);
    };
    makeSide(in_, "statusInLight", "statusInState", "statusIn");
    makeSide(out_, "statusOutLight", "statusOutState", "statusOut");
    in_.light->setAccessibleName(QStringLiteral("MIDI IN activity"));
    out_.light->setAccessibleName(QStringLiteral("MIDI OUT activity"));
    pcLine_ = new StripLabel(QStringLiteral("pcKeyboardStatus"), this);
    hint_ = new StripLabel(QStringLiteral("statusHint"), this);
    hint_->setText(QString::fromLatin1(kPlayHint));
    for (StripLabel* field : { pcLine_, hint_ }) {
        field->hide();
        field->installEventFilter(this); // shown or hidden: the news place is chosen again
        news_.push_back(field);
    }
    pending_ = new StripLabel(QStringLiteral("statusPending"), this);
    // Needs every field to exist, since it reads the light's size and moves all the labels.
    Place();
    Refresh();
}

void StatusStrip::Place()
{
    const QFontMetrics metrics(font());
    const int margin = DialogX(4, base_);
    const int gap = DialogX(3, base_);
    const int between = 2 * gap; // between the fields
    const int light = in_.light->width();
    const int inState = WidestState(metrics, "MIDI IN");
    const int outState = WidestState(metrics, "MIDI OUT");
    const int pending = PendingWidth(metrics);
    // These are the parts that keep their width: margins, lights, gaps, states and the count. In a
    // strip narrower than this, rest is 0 and the names and the news place get no width.
    const int fixed = 2 * margin + 2 * (light + 2 * gap) + inState + outState + 3 * between + pending;
    // What is left goes to the names and the PC keyboard's line.
    const int rest = std::max(0, width() - fixed);
    // Each name takes three tenths and the news line the remainder, rounding included: a rest of
    // 505 gives two names of 151 and a line of 203.
    const int name = rest * 3 / 10;
    const int line = rest - 2 * name;
    const int h = height();
    int x = margin;
    auto place = [&](QWidget* field, int w) {
        field->setGeometry(x, 0, w, h);
        x += w;
    };
    for (Side* side : { &in_, &out_ }) {
        side->light->move(x, (h - light) / 2);
        x += light + gap;
        place(side->state, side == &in_ ? inState : outState);
        x += gap;
        place(side->name, name);
        x += between;
    }
    place(pcLine_, line);
    // All news fields share the rectangle of pcLine_, so whichever one is drawn appears in the
    // same place.
    for (StripLabel* field : news_)
        field->setGeometry(pcLine_->geometry());
    x += between;
    place(pending_, pending);
}

void StatusStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place();
}

void StatusStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Place();
}

bool StatusStrip::eventFilter(QObject* watched, QEvent* event)
{
    // The ToParent events follow an explicit show or hide of the field itself, even while the
    // window is not on screen, which matches the isHidden() test in ChooseNews.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)
        ChooseNews();
    return QWidget::eventFilter(watched, event);
}

// The field starts hidden, and the strip owns it as its parent. It goes in just before pcLine_, so
// added fields outrank the PC keyboard's line and the hint, and among themselves the one added
// first wins.
QLabel* StatusStrip::AddField(const QString& objectName)
{
    auto* field = new StripLabel(objectName, this);
    field->hide();
    field->setGeometry(pcLine_->geometry());
    field->installEventFilter(this);
    news_.insert(std::find(news_.begin(), news_.end(), pcLine_), field);
    return field;
}

// The order of news_ is the priority: the first field not hidden is drawn and all later ones are
// suppressed. When it hides, the next shown one takes over without being set again.
void StatusStrip::ChooseNews()
{
    bool drawn = false;
    for (StripLabel* field : news_) {
        field->SetSuppressed(drawn);
        drawn = drawn || !field->isHidden();
    }
}

bool StatusStrip::RefreshSide(Side& side, std::uint64_t count, const QString& whole)
{
    // A moved counter relights for kLitLooks calls; each quiet call takes one off. With a value of
    // 3, the light stays on for two quiet calls and goes out on the third. Only inequality
    // matters, so several messages between two calls count as one.
    side.lit = count != side.last ? kLitLooks : std::max(side.lit - 1, 0);
    bool changed = count != side.last;
    side.last = count;
    if ((side.lit > 0) != side.shown) {
        side.shown = side.lit > 0;
        SetLight(side.light, side.shown);
        changed = true;
    }
    if (side.state->toolTip() != whole) {
        side.state->setToolTip(whole);
        side.name->setToolTip(whole);
        changed = true;
    }
    // A lit light asks for another call even when nothing changed; without it the countdown could
    // stop and leave the light on.
    return changed || side.lit > 0;
}

bool StatusStrip::Refresh()
{
    const DeviceActivity& activity = devices_.Activity();
    const DeviceTexts inTexts = Texts("MIDI IN", devices_.InputState(), devices_.InputName());
    const DeviceTexts outTexts = Texts("MIDI OUT", devices_.OutputState(), devices_.OutputName());
    bool changed = false;
    SetText(in_.state, inTexts.state, changed);
    SetText(in_.name, inTexts.name, changed);
    SetText(out_.state, outTexts.state, changed);
    SetText(out_.name, outTexts.name, changed);
    // The |= always makes the call; a short-circuiting || would skip the side's countdown once
    // something else had changed. Relaxed loads suffice because the counters are only compared
    // with their last value.
    changed |= RefreshSide(in_, activity.in.load(std::memory_order_relaxed), InputText());
    changed |= RefreshSide(out_, activity.out.load(std::memory_order_relaxed), OutputText());
    const int waiting = scheduler_.PendingNow();
    SetText(pending_, PendingText(), changed);
    changed |= ShowHint();
    emit refreshed();
    // The count falls as the messages leave; with no output they keep their delays and the
    // count stands until one opens, which wakes the window through the mailbox.
    return changed || (waiting > 0 && devices_.OutputOpen());
}

void StatusStrip::OfferPlayHint()
{
    hintOffered_ = true;
    ShowHint();
}

// Withdraws the offer, so later device changes cannot bring the hint back until OfferPlayHint is
// called again.
void StatusStrip::EndPlayHint()
{
    hintOffered_ = false;
    ShowHint();
}

// A hint that is due but covered by a field of higher priority counts as not shown.
bool StatusStrip::PlayHintShown() const { return !hint_->isHidden() && !hint_->Suppressed(); }

// The hint is due only while offered, with no input chosen and an output connected. Refresh calls
// this too, so the hint follows device changes. Returns true only when the visibility flipped;
// setVisible then leads to ChooseNews through the event filter.
bool StatusStrip::ShowHint()
{
    const bool due = hintOffered_ && devices_.InputState() == DeviceWatch::State::None
        && devices_.OutputState() == DeviceWatch::State::Connected;
    if (due == !hint_->isHidden())
        return false;
    hint_->setVisible(due);
    return true;
}

QString StatusStrip::InputText() const
{
    return WholeText("MIDI IN", devices_.InputState(), devices_.InputName());
}

QString StatusStrip::OutputText() const
{
    return WholeText("MIDI OUT", devices_.OutputState(), devices_.OutputName());
}

QString StatusStrip::PendingText() const
{
    return QStringLiteral("Delayed: %1").arg(scheduler_.PendingNow());
}

// Reports what is really painted: hidden, suppressed and empty labels are left out. Each entry
// pairs the shortened text and its pixel width with the whole text and the label's place, so cuts
// and overflows can be checked.
std::vector<StatusStrip::Drawn> StatusStrip::DrawnTexts() const
{
    std::vector<Drawn> drawn;
    for (const auto* label : findChildren<const StripLabel*>()) {
        if (label->isHidden() || label->Suppressed() || label->text().isEmpty())
            continue;
        const QString text = label->DrawnText();
        drawn.push_back({ label->objectName(), text, label->text(), label->geometry(),
            label->fontMetrics().horizontalAdvance(text) });
    }
    return drawn;
}

} // namespace velkor

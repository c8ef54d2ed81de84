/*
 * Holds the instrument editor's field values apart from the window and moves them to and from the
 * bound Instrument record. A control number is resolved to a layer row through the id table, then
 * to one member of that row, and the getters and setters work on that member. Numbers captured
 * from MIDI wait in a parallel set of marked slots, which take precedence over the field's text
 * when a layer is committed. A commit parses and limits the fields into the record; showing
 * formats the record back into the fields and drops the marks. The bound pointer is checked before
 * the record is touched, so an unbound model neither shows nor commits.
 */
#include "EditorModel.h"

#include "Engine.h"
#include "MidiBytes.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>

namespace velkor {

namespace editor {

// The SET button falls through to None because it holds no value. The Text answers here match the
// controls TextField resolves, so a new edit has to be added in both places, and in LayerOf.
FieldKind KindOf(int control) noexcept
{
    if (control == kName || control == kFileName)
        return FieldKind::Text;
    for (const LayerControls& c : kLayers) {
        if (control == c.active)
            return FieldKind::Check;
        if (control == c.bendDown || control == c.bendUp)
            return FieldKind::List;
        if (control == c.program || control == c.bank || control == c.velocity || control == c.transpose
            || control == c.delay)
            return FieldKind::Text;
    }
    return FieldKind::None;
}

// Searches the rows in order and returns the first match, so a control number must belong to one
// row only. Callers test for a negative result before they index kLayers or rows_ with it.
int LayerOf(int control) noexcept
{
    for (int i = 0; i < kLayerCount; ++i) {
        const LayerControls& c = kLayers[static_cast<std::size_t>(i)];
        if (control == c.active || control == c.program || control == c.bank || control == c.velocity
            || control == c.transpose || control == c.bendDown || control == c.bendUp || control == c.delay)
            return i;
    }
    return -1;
}

} // namespace editor

namespace {

// Longer than any text ShowInstrument writes into a numeric field (at most 12 characters,
// "255,-8388608"), so those writes never allocate.
constexpr std::size_t kNumberCapacity = 32;
// The editor reads at most this much of a field.
constexpr std::size_t kReadLimit = 511;
// Name and file name are cut to this at a commit.
constexpr std::size_t kNameLimit = 255;

constexpr int kMaxData = midi::kDataMax;
constexpr int kMaxTranspose = 127;

// Takes 64 bits so that a value just outside the 32-bit range, such as a program number after its
// subtraction, is compared before it is narrowed. The limits must satisfy low <= high.
std::int32_t Clamp(std::int64_t value, std::int32_t low, std::int32_t high) noexcept
{
    return value < low ? low : (value > high ? high : static_cast<std::int32_t>(value));
}

bool IsSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Copies view into text within the capacity text already has, so it never allocates or
// throws. Every field is given room for the longest text ShowInstrument writes at
// construction, and a std::string's capacity never shrinks, so nothing is ever cut here.
void AssignWithin(std::string& text, std::string_view view) noexcept
{
    text.assign(view.data(), std::min(view.size(), text.capacity()));
}

// Formats a field's number text into a stack buffer (room for two 64-bit numbers and a comma).
struct NumberText {
    // A 64-bit number takes at most 20 characters with its sign, so the longest content is 20 + 1
    // + 20 = 41.
    char buffer[48];
    std::size_t size = 0;
    // The view points into this object's own buffer, so it may be used only while the NumberText
    // lives; a temporary lasts to the end of the full expression, which covers the calls that pass
    // its view straight on.
    std::string_view View() const noexcept { return { buffer, size }; }
    NumberText& Append(std::int64_t value) noexcept
    {
        // On failure size stays as it was, so a number that does not fit is left out whole instead
        // of being cut to a wrong value.
        const auto result = std::to_chars(buffer + size, buffer + sizeof buffer, value);
        if (result.ec == std::errc())
            size = static_cast<std::size_t>(result.ptr - buffer);
        return *this;
    }
    NumberText& AppendChar(char c) noexcept
    {
        if (size < sizeof buffer)
            buffer[size++] = c;
        return *this;
    }
};

// A bank field's text: the MSB, a comma, the LSB.
NumberText BankText(std::int64_t msb, std::int64_t lsb) noexcept
{
    NumberText text;
    text.Append(msb).AppendChar(',').Append(lsb);
    return text;
}

// Lets CaptureNumber and CaptureBank each refuse the other's fields, and tells LeadingNumber which
// text form to build. The layer test comes first because -1 must not index the table.
bool IsBankField(int control) noexcept
{
    const int layer = editor::LayerOf(control);
    return layer >= 0 && control == editor::kLayers[static_cast<std::size_t>(layer)].bank;
}

// A bank field's text as the record's bank: MSB in bits 0-7, LSB (after the first comma)
// in bits 8-15, each kept within 0..127.
std::int32_t ReadBank(std::string_view bank) noexcept
{
    // Cut before the comma is looked for, so a comma beyond the limit counts as absent and the LSB
    // becomes 0.
    if (bank.size() > kReadLimit)
        bank = bank.substr(0, kReadLimit);
    // ReadDecimal stops at the comma, so the whole text can be passed for the MSB. "5,3" gives 5
    // and 3, stored as 5 | (3 << 8) = 773; "5" alone gives 5.
    const std::int32_t msb = Clamp(EditorModel::ReadDecimal(bank), 0, kMaxData);
    const std::size_t comma = bank.find(',');
    const std::int32_t lsb = comma == std::string_view::npos
        ? 0
        : Clamp(EditorModel::ReadDecimal(bank.substr(comma + 1)), 0, kMaxData);
    return msb | (lsb << 8);
}

// Used for record values and for selections coming from the window, so a row's bend index stays
// within -1..5 and fits the item list.
int ListIndex(std::int32_t assignment) noexcept
{
    return assignment >= 0 && assignment < static_cast<std::int32_t>(editor::kBendItems.size())
        ? static_cast<int>(assignment)
        : -1;
}

} // namespace

EditorModel::EditorModel()
{
    // Room taken here is what lets the noexcept ShowInstrument fill the fields later without
    // allocating. AssignWithin cuts at the capacity, so a smaller reservation would shorten names
    // silently.
    name_.reserve(kNameSize);
    fileName_.reserve(kNameSize);
    for (EditorLayerFields& row : rows_) {
        for (std::string* text : { &row.program, &row.bank, &row.velocity, &row.transpose, &row.delay })
            text->reserve(kNumberCapacity);
    }
}

std::int32_t EditorModel::ReadDecimal(std::string_view text) noexcept
{
    if (text.size() > kReadLimit)
        text = text.substr(0, kReadLimit);
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    // Just one sign is taken: in "+-5" the digit loop meets the '-' at once and the result is 0.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude up to just past the 32-bit range; longer digit strings
    // saturate rather than wrap into a value of the other sign.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    // The limit is 2147483648, one above the largest positive value, so that "-2147483648" still
    // reads exactly while the same digits without a sign clamp to 2147483647. Saturating after
    // each digit keeps the next multiplication by ten far inside 64 bits.
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return Clamp(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

// Gives the address of the string behind a control, for both Text and SetText. Check boxes, lists
// and unknown controls give nullptr, which is how those two recognise a control that has no text.
std::string* EditorModel::TextField(int control) noexcept
{
    if (control == editor::kName)
        return &name_;
    if (control == editor::kFileName)
        return &fileName_;
    const int layer = editor::LayerOf(control);
    if (layer < 0)
        return nullptr;
    const editor::LayerControls& c = editor::kLayers[static_cast<std::size_t>(layer)];
    EditorLayerFields& row = rows_[static_cast<std::size_t>(layer)];
    if (control == c.program)
        return &row.program;
    if (control == c.bank)
        return &row.bank;
    if (control == c.velocity)
        return &row.velocity;
    if (control == c.transpose)
        return &row.transpose;
    if (control == c.delay)
        return &row.delay;
    return nullptr;
}

std::string_view EditorModel::Text(int control) const noexcept
{
    // The cast only reuses the lookup, which picks an address and changes nothing.
    const std::string* text = const_cast<EditorModel*>(this)->TextField(control);
    // The view refers to the model's own string, so it must be used or copied before that field is
    // written again and before the engine lock is released.
    return text != nullptr ? std::string_view(*text) : std::string_view();
}

bool EditorModel::SetText(int control, std::string_view text)
{
    std::string* field = TextField(control);
    if (field == nullptr)
        return false;
    // Done before the mark is cleared: should the allocation throw, the old text and the captured
    // number both still stand.
    field->assign(text.data(), text.size());
    if (CapturedNumber* captured = CapturedField(control))
        captured->marked = false; // what the user typed replaces what was captured
    return true;
}

// Program, velocity and bank are the fields a capture can fill. Transpose, delay and everything
// outside the rows give nullptr, which the callers treat as never captured.
EditorModel::CapturedNumber* EditorModel::CapturedField(int control) noexcept
{
    const int layer = editor::LayerOf(control);
    if (layer < 0)
        return nullptr;
    const editor::LayerControls& c = editor::kLayers[static_cast<std::size_t>(layer)];
    CapturedRow& row = captured_[static_cast<std::size_t>(layer)];
    if (control == c.program)
        return &row.program;
    if (control == c.velocity)
        return &row.velocity;
    if (control == c.bank)
        return &row.bank;
    return nullptr;
}

bool EditorModel::CaptureNumber(int control, std::int32_t number) noexcept
{
    // A new capture overwrites one still waiting in the same field, so the latest number wins. The
    // field's string is left alone, as touching it could allocate.
    CapturedNumber* captured = CapturedField(control);
    if (captured == nullptr || IsBankField(control))
        return false;
    *captured = { true, number, 0 };
    return true;
}

bool EditorModel::CaptureBank(int control, std::int32_t msb, std::int32_t lsb) noexcept
{
    CapturedNumber* captured = CapturedField(control);
    if (captured == nullptr || !IsBankField(control))
        return false;
    *captured = { true, msb, lsb };
    return true;
}

bool EditorModel::Captured(int control) const noexcept
{
    const CapturedNumber* captured = CapturedField(control);
    return captured != nullptr && captured->marked;
}

// Lets digit-by-digit entry continue from a number the window has not drawn yet. With programs
// counted from zero, a waiting 12 followed by program change 8 gives 8 + 120 = 128 in the router,
// which is over 127 and becomes 28.
std::int32_t EditorModel::LeadingNumber(int control, std::size_t chars) const noexcept
{
    const CapturedNumber* captured = CapturedField(control);
    if (captured == nullptr || !captured->marked)
        return ReadDecimal(Text(control).substr(0, chars));
    // Built on the stack and kept in a local, because the view taken from it below has to stay
    // valid while it is parsed.
    const NumberText text = IsBankField(control) ? BankText(captured->number, captured->lsb)
                                                 : NumberText{}.Append(captured->number);
    return ReadDecimal(text.View().substr(0, chars));
}

// Writes the captured number as it came, not the limited value the record received; the two can
// differ until the next ShowInstrument.
void EditorModel::WriteCapturedTexts()
{
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        CapturedRow& captured = captured_[i];
        EditorLayerFields& row = rows_[i];
        if (captured.program.marked)
            row.program.assign(NumberText{}.Append(captured.program.number).View());
        if (captured.velocity.marked)
            row.velocity.assign(NumberText{}.Append(captured.velocity.number).View());
        if (captured.bank.marked)
            row.bank.assign(BankText(captured.bank.number, captured.bank.lsb).View());
        // Cleared after the row's texts are written, never before, since the mark is the sole sign
        // that the string is out of date.
        captured = {};
    }
}

// False means either an unticked box or a control that is no check box; KindOf tells the two
// apart.
bool EditorModel::Checked(int control) const noexcept
{
    const int layer = editor::LayerOf(control);
    return layer >= 0 && editor::kLayers[static_cast<std::size_t>(layer)].active == control
        && rows_[static_cast<std::size_t>(layer)].active;
}

bool EditorModel::SetChecked(int control, bool checked) noexcept
{
    const int layer = editor::LayerOf(control);
    if (layer < 0 || editor::kLayers[static_cast<std::size_t>(layer)].active != control)
        return false;
    rows_[static_cast<std::size_t>(layer)].active = checked;
    return true;
}

int EditorModel::Selection(int control) const noexcept
{
    const int layer = editor::LayerOf(control);
    if (layer < 0)
        return -1;
    const editor::LayerControls& c = editor::kLayers[static_cast<std::size_t>(layer)];
    const EditorLayerFields& row = rows_[static_cast<std::size_t>(layer)];
    if (control == c.bendDown)
        return row.bendDown;
    if (control == c.bendUp)
        return row.bendUp;
    return -1;
}

bool EditorModel::SetSelection(int control, int index) noexcept
{
    const int layer = editor::LayerOf(control);
    if (layer < 0)
        return false;
    const editor::LayerControls& c = editor::kLayers[static_cast<std::size_t>(layer)];
    EditorLayerFields& row = rows_[static_cast<std::size_t>(layer)];
    const int item = ListIndex(index); // a list holds items 0..5; anything else selects none
    if (control == c.bendDown)
        row.bendDown = item;
    else if (control == c.bendUp)
        row.bendUp = item;
    else
        return false;
    return true;
}

void EditorModel::ShowInstrument(const Engine::Guard& engine) noexcept
{
    if (instrument_ == nullptr)
        return;
    const bool fromOne = engine.Configuration().programFromOne != 0;
    // Typed text and captured numbers not yet committed are lost from here on, so whoever wants to
    // keep them must commit first, as CommitAndApply does.
    captured_ = {};
    AssignWithin(fileName_, GetText(instrument_->fileName));
    AssignWithin(name_, GetText(instrument_->name));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Layer& layer = instrument_->layers[i];
        EditorLayerFields& row = rows_[i];
        row.active = layer.active != 0;
        // Widened to 64 bits before the addition, so the largest 32-bit program cannot overflow. A
        // stored 0 shows as "1" when programs count from one.
        AssignWithin(
            row.program, NumberText{}.Append(std::int64_t{ layer.program } + (fromOne ? 1 : 0)).View());
        AssignWithin(row.velocity, NumberText{}.Append(layer.velocity).View());
        AssignWithin(row.transpose, NumberText{}.Append(layer.transpose).View());
        row.bendDown = ListIndex(layer.bendDown);
        row.bendUp = ListIndex(layer.bendUp);
        AssignWithin(row.delay, NumberText{}.Append(layer.delay).View());
        // MSB from bits 0-7, then the rest shifted down keeping the sign.
        AssignWithin(row.bank, BankText(layer.bank & 0xFF, layer.bank >> 8).View());
    }
}

// Leaves the marks set, so the window can still make the texts afterwards, and committing again
// before that stores the same numbers.
void EditorModel::CommitLayer(const Engine::Guard& engine, int index) noexcept
{
    if (instrument_ == nullptr || index < 0 || index >= kLayerCount)
        return;
    const EditorLayerFields& row = rows_[static_cast<std::size_t>(index)];
    const CapturedRow& captured = captured_[static_cast<std::size_t>(index)];
    Layer& layer = instrument_->layers[static_cast<std::size_t>(index)];

    layer.active = row.active ? 1 : 0;

    // Program, velocity, delay and both bank numbers become data bytes or a wheel index:
    // besides the upper limits they are kept from going below 0.
    // A captured number counts as the field's text would.
    std::int64_t program = captured.program.marked ? captured.program.number : ReadDecimal(row.program);
    // Reverses the offset ShowInstrument adds: "1" is stored as 0. An empty field or "0" gives -1,
    // which the limit below raises to 0.
    if (engine.Configuration().programFromOne != 0)
        program -= 1;
    layer.program = Clamp(program, 0, kMaxData);
    layer.velocity
        = Clamp(captured.velocity.marked ? captured.velocity.number : ReadDecimal(row.velocity), 0, kMaxData);
    // The one number here that may be negative, hence the symmetric range; an empty field means no
    // transposition.
    layer.transpose = Clamp(ReadDecimal(row.transpose), -kMaxTranspose, kMaxTranspose);
    // Stored without a limit because every write to these two goes through ListIndex; -1, no
    // selection, reaches the record as it is.
    layer.bendDown = row.bendDown;
    layer.bendUp = row.bendUp;
    layer.delay = Clamp(ReadDecimal(row.delay), 0, DelayScheduler::kMaxDelay);

    // Both branches pack the bank the same way and replace the whole value, so bits above the two
    // bytes are not kept from the old record. This happens even while the bank fields are
    // disabled.
    layer.bank = captured.bank.marked
        ? Clamp(captured.bank.number, 0, kMaxData) | (Clamp(captured.bank.lsb, 0, kMaxData) << 8)
        : ReadBank(row.bank);
}

void EditorModel::CommitInstrument(const Engine::Guard& engine) noexcept
{
    if (instrument_ == nullptr)
        return;
    // Qualified because the member SetText would otherwise hide the free function. The cut is made
    // on a string_view, since substr on the string itself would build a copy and might throw
    // inside this noexcept method.
    velkor::SetText(instrument_->fileName, std::string_view(fileName_).substr(0, kNameLimit));
    velkor::SetText(instrument_->name, std::string_view(name_).substr(0, kNameLimit));
    for (int i = 0; i < kLayerCount; ++i)
        CommitLayer(engine, i);
}

void EditorModel::CommitAndApply(Engine::Guard& engine, bool reshow) noexcept
{
    // The order matters: the section is applied from records that already hold the edits, and only
    // then are the fields refreshed. With reshow, limited values become visible, so a
    // transposition of "200" turns into "127"; without it, captures stay marked for the window.
    CommitInstrument(engine);
    ApplySection(engine.Scheduler(), engine.Keyboard().CurrentSection(), engine.Configuration());
    if (reshow)
        ShowInstrument(engine);
}

void EditorModel::UpdateBankFields(const Engine::Guard& engine) noexcept
{
    // A copy of the setting, not a live view, so this has to be called again whenever bank
    // selection changes.
    bankFieldsEnabled_ = engine.Configuration().bankSelect != 0;
}

} // namespace velkor

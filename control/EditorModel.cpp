#include "EditorModel.h"

#include "Engine.h"
#include "MidiBytes.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace velkor {

namespace editor {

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

// Longer than any text a capture or ShowInstrument writes into a numeric field (at most
// 12 characters, "255,-8388608"), so those writes never allocate.
constexpr std::size_t kNumberCapacity = 32;
// The editor reads at most this much of a field.
constexpr std::size_t kReadLimit = 511;
// Name and file name are cut to this at a commit.
constexpr std::size_t kNameLimit = 255;

constexpr int kMaxData = midi::kDataMax;
constexpr int kMaxTranspose = 127;

std::int32_t Clamp(std::int64_t value, std::int32_t low, std::int32_t high) noexcept
{
    return value < low ? low : (value > high ? high : static_cast<std::int32_t>(value));
}

bool IsSpace(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Writes value in decimal into text without giving up its capacity.
void AssignNumber(std::string& text, std::int64_t value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.assign(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

void AssignBank(std::string& text, std::int32_t bank)
{
    // MSB from bits 0-7, then the rest shifted down keeping the sign.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, bank & 0xFF);
    *result.ptr++ = ',';
    result = std::to_chars(result.ptr, buffer + sizeof buffer, bank >> 8);
    text.assign(buffer, static_cast<std::size_t>(result.ptr - buffer));
}

int ListIndex(std::int32_t assignment) noexcept
{
    return assignment >= 0 && assignment < static_cast<std::int32_t>(editor::kBendItems.size())
        ? static_cast<int>(assignment)
        : -1;
}

} // namespace

EditorModel::EditorModel()
{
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
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate the magnitude up to just past the 32-bit range; longer digit strings
    // saturate rather than wrap into a value of the other sign.
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > kLimit)
            magnitude = kLimit;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return Clamp(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
}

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
    const std::string* text = const_cast<EditorModel*>(this)->TextField(control);
    return text != nullptr ? std::string_view(*text) : std::string_view();
}

bool EditorModel::SetText(int control, std::string_view text)
{
    std::string* field = TextField(control);
    if (field == nullptr)
        return false;
    field->assign(text.data(), text.size());
    return true;
}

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

void EditorModel::ShowInstrument(const Engine::Guard& engine)
{
    if (instrument_ == nullptr)
        return;
    const bool fromOne = engine.config.programFromOne != 0;
    fileName_.assign(GetText(instrument_->fileName));
    name_.assign(GetText(instrument_->name));
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const Layer& layer = instrument_->layers[i];
        EditorLayerFields& row = rows_[i];
        row.active = layer.active != 0;
        AssignNumber(row.program, static_cast<std::int64_t>(layer.program) + (fromOne ? 1 : 0));
        AssignNumber(row.velocity, layer.velocity);
        AssignNumber(row.transpose, layer.transpose);
        row.bendDown = ListIndex(layer.bendDown);
        row.bendUp = ListIndex(layer.bendUp);
        AssignNumber(row.delay, layer.delay);
        AssignBank(row.bank, layer.bank);
    }
}

void EditorModel::CommitLayer(const Engine::Guard& engine, int index) noexcept
{
    if (instrument_ == nullptr || index < 0 || index >= kLayerCount)
        return;
    const EditorLayerFields& row = rows_[static_cast<std::size_t>(index)];
    Layer& layer = instrument_->layers[static_cast<std::size_t>(index)];

    layer.active = row.active ? 1 : 0;

    // Program, velocity, delay and both bank numbers become data bytes or a wheel index:
    // besides the upper limits they are kept from going below 0.
    std::int64_t program = ReadDecimal(row.program);
    if (engine.config.programFromOne != 0)
        program -= 1;
    layer.program = Clamp(program, 0, kMaxData);
    layer.velocity = Clamp(ReadDecimal(row.velocity), 0, kMaxData);
    layer.transpose = Clamp(ReadDecimal(row.transpose), -kMaxTranspose, kMaxTranspose);
    layer.bendDown = row.bendDown;
    layer.bendUp = row.bendUp;
    layer.delay = Clamp(ReadDecimal(row.delay), 0, DelayScheduler::kMaxDelay);

    std::string_view bank(row.bank);
    if (bank.size() > kReadLimit)
        bank = bank.substr(0, kReadLimit);
    const std::int32_t msb = Clamp(ReadDecimal(bank), 0, kMaxData);
    const std::size_t comma = bank.find(',');
    const std::int32_t lsb
        = comma == std::string_view::npos ? 0 : Clamp(ReadDecimal(bank.substr(comma + 1)), 0, kMaxData);
    layer.bank = msb | (lsb << 8);
}

void EditorModel::CommitInstrument(const Engine::Guard& engine) noexcept
{
    if (instrument_ == nullptr)
        return;
    velkor::SetText(instrument_->fileName, std::string_view(fileName_).substr(0, kNameLimit));
    velkor::SetText(instrument_->name, std::string_view(name_).substr(0, kNameLimit));
    for (int i = 0; i < kLayerCount; ++i)
        CommitLayer(engine, i);
}

void EditorModel::CommitAndApply(Engine::Guard& engine, bool reshow)
{
    CommitInstrument(engine);
    ApplySection(engine.scheduler, engine.keyboard.CurrentSection(), engine.config);
    if (reshow)
        ShowInstrument(engine);
}

void EditorModel::UpdateBankFields(const Engine::Guard& engine) noexcept
{
    bankFieldsEnabled_ = engine.config.bankSelect != 0;
}

} // namespace velkor

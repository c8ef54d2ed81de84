/*
 * Turns the [takes] settings into a running recorder and shows its state in a label. Start makes
 * the recorder; until then, and when recording is off, the pointer is null and the other methods
 * fall back on an empty text, the default folder or doing nothing. Song changes are pushed to the
 * recorder, while the label's text is pulled from it at each Refresh. A one-second clock repeats
 * Refresh during a take, but Refresh itself starts that clock, so it has to be called from
 * elsewhere once a take has begun.
 */
#include "TakesControl.h"

#include <FileAccess.h>
#include <IniText.h>
#include <Utf8Path.h>

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace velkor {

namespace {

// Gives nullopt for a missing key, trailing text, a negative or a non-finite value. "10" is taken;
// "10s" is not, since only 2 of its 3 characters are used.
std::optional<double> Number(std::string_view text, std::string_view key)
{
    const std::optional<std::string> value = IniValue(text, "takes", key);
    if (!value)
        return std::nullopt;
    // std::stod throws on text without a number and on one out of range; a bad setting must not
    // get further than here.
    try {
        std::size_t used = 0;
        const double number = std::stod(*value, &used);
        if (used == value->size() && std::isfinite(number) && number >= 0)
            return number;
    } catch (const std::exception&) {
    }
    return std::nullopt; // a value that is no number keeps the default
}

} // namespace

TakeRecorder::Options TakesControl::OptionsFromSettings(std::string_view text, bool& enabled)
{
    TakeRecorder::Options options;
    enabled = Number(text, "enabled").value_or(1) != 0;
    // Zero keeps the default silence. The cap of one day is applied before the conversion, so a
    // huge value cannot overflow; 2.5 becomes 2500 ms.
    if (const std::optional<double> silence = Number(text, "silence"); silence && *silence > 0)
        options.silence
            = std::chrono::milliseconds(static_cast<long long>(std::min(*silence, 86400.0) * 1000));
    // Zero is accepted here, unlike for the silence. The cap keeps the byte count well inside 64
    // bits; 1024 gives 1073741824.
    if (const std::optional<double> keep = Number(text, "keepMegabytes"))
        options.keepBytes = static_cast<std::uint64_t>(std::min(*keep, 1.0e9) * 1024 * 1024);
    const std::string folder = IniValue(text, "takes", "folder").value_or(std::string());
    options.folder = folder.empty() ? DefaultTakesFolder() : PathFromUtf8(folder);
    return options;
}

TakesControl::TakesControl(QLabel* field, QObject* parent)
    : QObject(parent)
    , field_(field)
{
    clock_.setInterval(1000);
    connect(&clock_, &QTimer::timeout, this, &TakesControl::Refresh);
}

TakesControl::~TakesControl()
{
    if (recorder_ != nullptr)
        recorder_->Stop(); // the take under way is written
}

// This object keeps ownership: the returned pointer is valid only as long as this object lives and
// Start is not called again.
TakeRecorder* TakesControl::Start(const std::filesystem::path& settings)
{
    const FileContents contents = ReadRegularFile(settings);
    bool enabled = true;
    TakeRecorder::Options options
        = OptionsFromSettings(contents.result == FileRead::Read ? contents.bytes : std::string(), enabled);
    if (!enabled || options.folder.empty())
        return nullptr;
    recorder_ = std::make_unique<TakeRecorder>(std::move(options));
    recorder_->Start();
    return recorder_.get();
}

void TakesControl::OpenFolder()
{
    // The folder is the program's own (its default, or velkor.conf's folder=).
    const std::filesystem::path folder
        = recorder_ != nullptr ? recorder_->Settings().folder : DefaultTakesFolder();
    if (folder.empty())
        return;
    std::error_code error;
    // The error code overload reports a failure without throwing out of the button's slot.
    std::filesystem::create_directories(folder, error);
    QDesktopServices::openUrl(QUrl::fromLocalFile(
        QDir::cleanPath(QString::fromUtf8(reinterpret_cast<const char*>(folder.u8string().c_str())))));
}

QPushButton* TakesControl::MakeButton(QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("Takes..."), parent);
    button->setObjectName(QStringLiteral("takesButton"));
    button->setAccessibleName(QStringLiteral("Takes"));
    button->setToolTip(QStringLiteral("Opens the folder where every take is kept as a MIDI file"));
    connect(button, &QPushButton::clicked, this, &TakesControl::OpenFolder);
    return button;
}

// Repeated calls with the same song and files are dropped. Without a recorder nothing is
// remembered, so the first call after Start still gets through.
void TakesControl::SongIs(const QString& song, std::vector<std::string> files)
{
    if (recorder_ == nullptr || (song == song_ && files == files_))
        return;
    const std::string name = song.toStdString();
    if (song != song_)
        recorder_->Marker(name);
    song_ = song;
    // Copied before files is moved from below; the next call compares against this copy.
    files_ = files;
    recorder_->SetContext(name, std::move(files));
}

// An error takes the place of the take's length, and the dropped count follows either. 125 seconds
// with 3 messages dropped reads "Take 2:05, 3 not kept".
QString TakesControl::FieldText() const
{
    if (recorder_ == nullptr)
        return {};
    QString text;
    if (const std::string error = recorder_->Error(); !error.empty())
        text = QString::fromStdString(error);
    else if (recorder_->Recording()) {
        const long long seconds = recorder_->TakeLength().count() / 1000;
        text = QStringLiteral("Take %1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    }
    if (const std::uint64_t dropped = recorder_->Dropped(); dropped > 0)
        text += (text.isEmpty() ? QString() : QStringLiteral(", "))
            + QStringLiteral("%1 not kept").arg(dropped);
    return text;
}

// The tick that finds the take ended stops the clock and still updates the field, so no old length
// stays on show.
void TakesControl::Refresh()
{
    const bool recording = recorder_ != nullptr && recorder_->Recording();
    if (recording && !clock_.isActive())
        clock_.start();
    else if (!recording && clock_.isActive())
        clock_.stop();
    if (field_ == nullptr)
        return;
    const QString text = FieldText();
    if (field_->text() != text)
        field_->setText(text);
    field_->setVisible(!text.isEmpty());
}

} // namespace velkor

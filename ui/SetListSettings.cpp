/*
 * Maps the set list's settings to four keys of an INI file through QSettings, passing the controls
 * through Checked() on reading and on writing.
 */
#include "SetListSettings.h"

#include <QSettings>

namespace velkor {
namespace {

const QString kFile = QStringLiteral("setlist/file");
const QString kNext = QStringLiteral("setlist/nextController");
const QString kPrevious = QStringLiteral("setlist/previousController");
const QString kSelect = QStringLiteral("setlist/selectChannel");

// A missing key and a text that is no number both make toInt report failure and give absent: "80"
// reads as 80, "abc" as absent. The range is not looked at here; Read leaves that to Checked().
int Number(const QSettings& settings, const QString& key, int absent)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok ? value : absent;
}

} // namespace

SetListSettings SetListSettings::Read(const QString& path)
{
    SetListSettings result;
    if (path.isEmpty())
        return result;
    const QSettings settings(path, QSettings::IniFormat);
    result.file = settings.value(kFile).toString();
    result.controls.nextController = Number(settings, kNext, SetListControls::kOff);
    result.controls.previousController = Number(settings, kPrevious, SetListControls::kOff);
    result.controls.selectChannel = Number(settings, kSelect, 0);
    result.controls = result.controls.Checked();
    return result;
}

void SetListSettings::Write(const QString& path) const
{
    if (path.isEmpty())
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(kFile, file);
    // Checked() returns a copy, so this const method writes the checked values and leaves the
    // struct's own untouched.
    const SetListControls c = controls.Checked();
    settings.setValue(kNext, c.nextController);
    settings.setValue(kPrevious, c.previousController);
    settings.setValue(kSelect, c.selectChannel);
    // Writes the file now rather than at some later moment chosen by QSettings.
    settings.sync();
}

} // namespace velkor

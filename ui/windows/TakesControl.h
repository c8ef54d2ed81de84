#pragma once

#include <TakeRecorder.h>

#include <QObject>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QPushButton;

namespace velkor {

// The window's side of the takes: the recorder set up from velkor.conf's [takes]
// (enabled=1, silence=10 seconds, folder=, keepMegabytes=1024), the "Takes..." button that
// opens the folder in the desktop's file manager, and a field of the status strip that
// shows the take under way with its length, messages the recorder had to drop, and why
// recording stopped.
class TakesControl final : public QObject {
    Q_OBJECT
public:
    // The options velkor.conf's text gives (defaults for what it leaves out); enabled is
    // set false when [takes] enabled=0.
    static TakeRecorder::Options OptionsFromSettings(std::string_view text, bool& enabled);

    TakesControl(QLabel* field, QObject* parent = nullptr);
    ~TakesControl() override;

    // Starts recording as velkor.conf at path says (the default when it cannot be read).
    // The recorder is returned for the router and the output to push into; nullptr when
    // recording is off.
    TakeRecorder* Start(const std::filesystem::path& settings);
    TakeRecorder* Recorder() noexcept { return recorder_.get(); }
    // "Takes...": opens the folder (made first when there is none yet).
    void OpenFolder();
    QPushButton* MakeButton(QWidget* parent);

    // The song playing now (a marker when it changes within a take), and the files of the
    // state that plays (the set list, the all-in-one state, the keyboard, the instruments),
    // named in the next take's conductor track.
    void SongIs(const QString& song, std::vector<std::string> files);
    // The field's text, looked at again (the strip's refresh, and every second while a
    // take is recorded).
    void Refresh();
    QString FieldText() const;

private:
    QLabel* field_;
    std::vector<std::string> files_;
    QTimer clock_; // runs only while a take is recorded
    std::unique_ptr<TakeRecorder> recorder_;
    QString song_;
};

} // namespace velkor

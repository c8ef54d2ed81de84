// The program's core wired to recording ports and a recording owner thread.
#pragma once

#include "CoreRig.h"
#include "OwnerRequests.h"
#include "RecordingMidiPort.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace velkor::test {

using ByteList = std::vector<std::vector<int>>;

// Records what the library hands to the owner thread; never blocks.
class RecordingOwner final : public OwnerRequests {
public:
    void RequestReset() noexcept override { resetRequests.fetch_add(1); }
    void RedrawField(int control) noexcept override
    {
        std::lock_guard lock(mutex_);
        redrawn_.push_back(control);
    }
    void RedrawEditor() noexcept override { editorRedraws.fetch_add(1); }
    void DevicesChanged() noexcept override { deviceChanges.fetch_add(1); }
    void SetListChanged() noexcept override { setListChanges.fetch_add(1); }
    void ShowError(std::string_view text) override
    {
        std::lock_guard lock(mutex_);
        errors_.emplace_back(text);
    }

    std::vector<int> Redrawn() const
    {
        std::lock_guard lock(mutex_);
        return redrawn_;
    }
    std::vector<std::string> Errors() const
    {
        std::lock_guard lock(mutex_);
        return errors_;
    }

    std::atomic<int> resetRequests{ 0 };
    std::atomic<int> editorRedraws{ 0 };
    std::atomic<int> deviceChanges{ 0 };
    std::atomic<int> setListChanges{ 0 };

private:
    mutable std::mutex mutex_;
    std::vector<int> redrawn_;
    std::vector<std::string> errors_;
};

// Input port 0 and output port 0 selected; the editor bound to the current section's
// instrument and showing it. Nothing is open until Open(). The test's thread is the owner
// thread: it runs the resets that owner.resetRequests counts (devices.ResetAll) itself.
struct ControlRig : CoreRig<RecordingMidiService, RecordingOwner> {
    RecordingMidiService& ports = service;

    ControlRig()
        : CoreRig(std::vector<std::string>{ "Keys" }, std::vector<std::string>{ "Module" })
    {
        {
            Engine::Guard locked = engine->Lock();
            locked.Configuration().midiInSelection = 1;
            locked.Configuration().midiOutDevice = 0;
        }
        Show();
    }

    // Binds the editor to the current section's instrument and shows it.
    void Show()
    {
        Engine::Guard locked = engine->Lock();
        editor.Bind(&locked.Keyboard().CurrentSection().instrument);
        editor.ShowInstrument(locked);
    }

    // Opens both devices and forgets what opening sent.
    void Open()
    {
        devices.OpenDevices();
        ports.Clear();
    }

    // Plays into the open input, on this thread.
    void Play(int status, int data1 = 0, int data2 = 0) { ports.Play(MakeMsg(status, data1, data2)); }

    ByteList Sent() const { return ports.Bytes(); }

    // Everything the outputs received: "B0 7A 00" for a message, "reset", "close".
    std::vector<std::string> Log() const
    {
        std::vector<std::string> log;
        for (const RecordingMidiService::Entry& e : ports.Entries()) {
            if (e.kind == RecordingMidiService::Kind::Reset) {
                log.emplace_back("reset");
            } else if (e.kind == RecordingMidiService::Kind::Close) {
                log.emplace_back("close");
            } else {
                std::string text;
                for (int b : MessageBytes(e.msg)) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, "%02X", b);
                    text += text.empty() ? "" : " ";
                    text += hex;
                }
                log.push_back(text);
            }
        }
        return log;
    }

    std::string Text(int control)
    {
        Engine::Guard locked = engine->Lock();
        editor.WriteCapturedTexts(); // as the window does before it redraws a field
        return std::string(editor.Text(control));
    }
    void SetText(int control, std::string_view text)
    {
        Engine::Guard locked = engine->Lock();
        editor.SetText(control, text);
    }
    Layer CurrentLayer(int index)
    {
        Engine::Guard locked = engine->Lock();
        return locked.Keyboard().CurrentSection().instrument.layers[static_cast<std::size_t>(index)];
    }
};

} // namespace velkor::test

#pragma once

#include <functional>

class QWidget;

namespace velkor {

class Engine;
class InstrumentEditor;
class KeyboardPanel;

// The main window as the file commands and the configuration command see it: the refresh
// and send steps they run after their work. Each member takes the engine lock itself.
class CommandWindow {
public:
    virtual ~CommandWindow() = default;

    // Owner of the boxes and file dialogs.
    virtual QWidget* Owner() = 0;
    // The editor: write the current instrument into the controls (file-name label
    // included); enable its bank fields by bankSelect.
    virtual void ShowInstrument() = 0;
    virtual void UpdateBankFields() = 0;
    // The section panels and the keyboard and all-in-one file-name labels.
    virtual void ShowKeyboard() = 0;
    virtual void InvalidateRanges() = 0;
    // Re-send the current section's (every section's) bank, program, neutral wheel,
    // volume, reverb and chorus.
    virtual void ApplyCurrentSection() = 0;
    virtual void ApplyAllSections() = 0;

protected:
    CommandWindow() = default;
    CommandWindow(const CommandWindow&) = default;
    CommandWindow& operator=(const CommandWindow&) = default;
};

// CommandWindow over the main window's parts.
class WindowParts final : public CommandWindow {
public:
    WindowParts(QWidget& owner, Engine& engine, InstrumentEditor& editor, KeyboardPanel& keyboard,
        std::function<void()> invalidateRanges);

    QWidget* Owner() override { return &owner_; }
    void ShowInstrument() override;
    void UpdateBankFields() override;
    void ShowKeyboard() override;
    void InvalidateRanges() override;
    void ApplyCurrentSection() override;
    void ApplyAllSections() override;

private:
    QWidget& owner_;
    Engine& engine_;
    InstrumentEditor& editor_;
    KeyboardPanel& keyboard_;
    std::function<void()> invalidateRanges_;
};

} // namespace velkor

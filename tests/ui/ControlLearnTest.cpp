// Binding the window's controls to the keyboard: the context menu, learning and its
// cancelling, what the window shows afterwards, the dialog, and velkor.conf [controls].
#include "UiTestSupport.h"

#include <ControlLearn.h>
#include <ControlsDialog.h>
#include <FileAccess.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTableWidget>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::WindowHarness;

namespace {

// Path of the settings file in the harness's own folder, the same place WriteFile("velkor.conf",
// ...) fills in the tests below.
std::filesystem::path Conf(const WindowHarness& h)
{
    return h.Path(QStringLiteral("velkor.conf")).toStdString();
}

// Hands the message to the router directly, on the calling thread. The low four bits of status are
// the channel counted from 0, so 0xB0 is a controller on channel 1 and 0x99 a note on channel 10.
void Play(WindowHarness& h, int status, int data1, int data2)
{
    h.window->Router().OnMidiInput(MakeMsg(status, data1, data2));
}

// The menu has no parent, so the unique_ptr must delete it. Separators are left out, and a
// disabled entry gets " (off)", so one list compares both the texts and the enabled state.
QStringList MenuTexts(ControlLearn& learn, int control)
{
    std::unique_ptr<QMenu> menu(learn.MenuFor(control, nullptr));
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text() + (action->isEnabled() ? "" : " (off)");
    return texts;
}

} // namespace

class ControlLearnTest : public QObject {
    Q_OBJECT
private slots:
    void everyBindableControlHasTheMenu();
    void learningAFaderThenRidingIt();
    void escapeAndASecondLearnCancel();
    void aButtonLearnsANoteAndToggles();
    void theDialogListsAndRemoves();
    void badLinesAreNamedAtStart();
    void theSetListsControllerIsRefused();
};

void ControlLearnTest::everyBindableControlHasTheMenu()
{
    WindowHarness h;
    h.Start();
    ControlLearn& learn = h.window->Learn();
    // Goes from control to widget and back, which shows that every control has a widget and that
    // no two controls share one.
    for (int control = 0; control < kBindableCount; ++control) {
        QWidget* widget = learn.WidgetOf(control);
        QVERIFY2(widget != nullptr, qPrintable(QString::fromStdString(ControlName(control))));
        QCOMPARE(learn.ControlOfWidget(widget), control);
    }
    // A button outside the bindable set gives kNone and not some nearby control.
    QCOMPARE(learn.ControlOfWidget(h.Get<QPushButton>(ctl::kPlayPcKeyboard)), ControlBindings::kNone);
    QCOMPARE(MenuTexts(learn, 0),
        (QStringList{ "Learn MIDI control", "Forget MIDI control (off)", "MIDI controls..." }));

    // A right click opens it, on the control itself.
    h.window->show();
    // Sections count from 0 here, so ControlOf(1, ...) belongs to what the user sees as section 2.
    QWidget* reverb = learn.WidgetOf(ControlOf(1, BindableKind::Reverb));
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), reverb->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(reverb, &click);
    QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr);
    // Closes the popup before the harness goes, so that it is not left open over a window being
    // destroyed.
    QApplication::activePopupWidget()->close();
}

void ControlLearnTest::learningAFaderThenRidingIt()
{
    WindowHarness h;
    h.Start();
    // Names the settings file before anything is learnt, since the test later reads the new
    // binding from it.
    h.window->UseUserSettings(Conf(h));
    ControlLearn& learn = h.window->Learn();
    const int volume = ControlOf(1, BindableKind::Volume);
    h.window->show();
    learn.StartLearn(volume);
    auto* waiting = h.window->findChild<QFrame*>(QStringLiteral("midiLearnWaiting"));
    QVERIFY(waiting != nullptr && waiting->isVisible());
    QVERIFY(learn.BindingTip(volume).startsWith("Waiting for a MIDI control"));

    Play(h, 0xB0, 7, 30); // learnt on channel 1; the section stands at 64
    // The QTRY forms run the event loop until the condition holds; the window takes up what the
    // router received there and not inside Play.
    QTRY_COMPARE(learn.Learning(), ControlBindings::kNone);
    QVERIFY(!waiting->isVisible());
    QCOMPARE(learn.BindingTip(volume), QStringLiteral("MIDI: CC 7 on channel 1"));
    // The file counts sections and channels from 1 and puts the channel before the controller:
    // section index 1, channel 1, controller 7 give "section2.volume=cc 1 7".
    QVERIFY(ReadRegularFile(Conf(h)).bytes.find("section2.volume=cc 1 7") != std::string::npos);
    QCOMPARE(MenuTexts(learn, volume).at(1), QStringLiteral("Forget MIDI control"));

    // Not caught up: the mark shows the fader, the slider stays.
    auto* slider = qobject_cast<QSlider*>(learn.WidgetOf(volume));
    const int before = slider->value();
    // The fader goes from 30 to 20 and never meets the slider at 64, so it must not move it.
    // Otherwise the volume would jump at the first touch.
    Play(h, 0xB0, 7, 20);
    // Looked up again at each call, and tested for null at first, because the mark need not exist
    // until it is first shown.
    const auto mark
        = [&h] { return h.window->findChild<QFrame*>(QStringLiteral("midiFader%1").arg(volume)); };
    QTRY_VERIFY(mark() != nullptr && mark()->isVisible());
    QCOMPARE(slider->value(), before);
    QVERIFY(learn.BindingTip(volume).contains("stands at 20"));

    h.ClearBytes();
    // Meeting the slider's own value is what lets the fader catch up; from then on 100 is
    // followed. Without this step the jump from 20 to 100 would depend on how crossings are
    // treated.
    Play(h, 0xB0, 7, before);
    Play(h, 0xB0, 7, 100);
    QTRY_COMPARE(slider->value(), 100);
    QTRY_VERIFY(!mark()->isVisible());
    const ByteList sent = h.Bytes();
    QVERIFY(!sent.empty());
    QCOMPARE(sent.back().at(1), 7);
    QCOMPARE(sent.back().at(2), 100);

    // A key edit of the slider leaves the fader behind: the mark shows it again.
    QTest::keyClick(slider, Qt::Key_PageUp);
    QVERIFY(slider->value() != 100);
    QTRY_VERIFY(mark()->isVisible());

    // Forgetting also takes the line out of the file at once, so the binding does not return at
    // the next start.
    learn.Forget(volume);
    QVERIFY(ReadRegularFile(Conf(h)).bytes.find("section2.volume") == std::string::npos);
    QCOMPARE(learn.BindingTip(volume), QString());
}

void ControlLearnTest::escapeAndASecondLearnCancel()
{
    WindowHarness h;
    h.Start();
    ControlLearn& learn = h.window->Learn();
    h.window->show();
    learn.StartLearn(kResetControl);
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    QCOMPARE(learn.Learning(), ControlBindings::kNone);
    QVERIFY(h.window->isVisible()); // Escape did not close the window
    learn.StartLearn(kResetControl);
    // Asking a second time for the control that is already waiting ends the learning instead of
    // starting it over.
    learn.StartLearn(kResetControl);
    QCOMPARE(learn.Learning(), ControlBindings::kNone);
    // A controller that arrives after the cancel must not be bound. The events are processed and
    // the window refreshed before the check, so a late binding would have had its chance to show.
    Play(h, 0xB0, 20, 127);
    QCoreApplication::processEvents();
    learn.RefreshNow();
    QCOMPARE(learn.BindingTip(kResetControl), QString());
}

void ControlLearnTest::aButtonLearnsANoteAndToggles()
{
    WindowHarness h;
    h.Start();
    ControlLearn& learn = h.window->Learn();
    const int on = ControlOf(2, BindableKind::On);
    auto* box = qobject_cast<QCheckBox*>(learn.WidgetOf(on));
    const bool before = box->isChecked();
    learn.StartLearn(on);
    Play(h, 0x99, 36, 100);
    Play(h, 0x89, 36, 0);
    QTRY_COMPARE(learn.Learning(), ControlBindings::kNone);
    QCOMPARE(learn.BindingTip(on), QStringLiteral("MIDI: Note 36 on channel 10"));
    // The press that is learnt only makes the binding; it does not toggle the box as well.
    QCOMPARE(box->isChecked(), before);
    Play(h, 0x99, 36, 100);
    QTRY_COMPARE(box->isChecked(), !before);
    // The release must leave the box alone: press, release and press are two toggles and end at
    // the first state, while a release that toggled would make three.
    Play(h, 0x89, 36, 0);
    Play(h, 0x99, 36, 100);
    QTRY_COMPARE(box->isChecked(), before);
}

void ControlLearnTest::theDialogListsAndRemoves()
{
    WindowHarness h;
    h.Start();
    ControlBindings bindings;
    {
        Engine::Guard locked = h.engine.Lock();
        // Bound in the order volume, reset, on, but expected in the table as volume, on, reset:
        // the rows follow the controls and not the time of binding. Channel 0 here is shown as 1.
        bindings.Bind(locked, ControlOf(0, BindableKind::Volume), { ControlSource::Type::Controller, 0, 7 });
        bindings.Bind(locked, kResetControl, { ControlSource::Type::Note, 9, 40 });
        bindings.Bind(locked, ControlOf(0, BindableKind::On), { ControlSource::Type::Controller, 0, 80 });
    }
    ControlsDialog dialog(
        h.engine, bindings,
        [] {
            return SetListControls{ 80, SetListControls::kOff, 0 };
        },
        nullptr);
    QTableWidget* table = dialog.Table();
    QCOMPARE(table->rowCount(), 3);
    const QStringList first = { table->item(0, 0)->text(), table->item(0, 1)->text(),
        table->item(0, 2)->text(), table->item(0, 3)->text() };
    QCOMPARE(first, (QStringList{ "Section 1 volume", "1", "CC 7", "Soft takeover" }));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Section 1 on"));
    QCOMPARE(table->item(1, 3)->text(), QStringLiteral("Held by the set list")); // set to CC 80 since
    QCOMPARE(table->item(2, 0)->text(), QStringLiteral("Reset"));
    QCOMPARE(table->item(2, 2)->text(), QStringLiteral("Note 40"));
    QCOMPARE(table->item(2, 3)->text(), QStringLiteral("Press"));
    QVERIFY(dialog.findChild<QLabel*>(QStringLiteral("setListHolds"))->text().contains("CC 80 (next song)"));
    table->selectRow(0);
    dialog.RemoveSelected();
    QVERIFY(dialog.Removed());
    QCOMPARE(table->rowCount(), 2);
    // Declared after the dialog and so released before the dialog is destroyed, as locals go in
    // reverse order.
    Engine::Guard locked = h.engine.Lock();
    QVERIFY(!bindings.BindingOf(locked, ControlOf(0, BindableKind::Volume)).has_value());
    QVERIFY(bindings.BindingOf(locked, kResetControl).has_value());
}

void ControlLearnTest::badLinesAreNamedAtStart()
{
    WindowHarness h;
    h.WriteFile("velkor.conf", "[synth]\ngain=1\n[controls]\nsection1.volume=cc 1 7\nsection9.on=cc 1 8\n");
    h.Start();
    h.window->UseUserSettings(Conf(h));
    QCOMPARE(h.window->Learn().BindingTip(0), QStringLiteral("MIDI: CC 7 on channel 1"));
    bool named = false;
    for (const test::ScriptedDialogs::Box& box : h.dialogs.boxes)
        named = named || box.text.contains("velkor.conf line 5 \"section9.on=cc 1 8\" is skipped");
    QVERIFY(named);
    // The file is unchanged byte for byte: the skipped line is kept and the foreign [synth] part
    // is not touched.
    QCOMPARE(QString::fromStdString(ReadRegularFile(Conf(h)).bytes),
        QStringLiteral("[synth]\ngain=1\n[controls]\nsection1.volume=cc 1 7\nsection9.on=cc 1 8\n"));
}

void ControlLearnTest::theSetListsControllerIsRefused()
{
    WindowHarness h;
    h.WriteFile("velkor.conf", "[setlist]\nnextController=80\n");
    h.Start();
    h.window->UseUserSettings(Conf(h));
    ControlLearn& learn = h.window->Learn();
    learn.StartLearn(kResetControl);
    Play(h, 0xB9, 80, 127); // channel 10 passes through: the set list does not take it there
    // Searches all boxes shown so far, since others may have come up at the start.
    const auto told = [&h] {
        for (const test::ScriptedDialogs::Box& box : h.dialogs.boxes)
            if (box.text == "CC 80 is held by the set list (next song). Move another control.")
                return true;
        return false;
    };
    QTRY_VERIFY(told());
    // The refusal does not end the learning, so the next control moved, CC 81, is taken without
    // asking for it again.
    QCOMPARE(learn.Learning(), kResetControl); // still waiting
    Play(h, 0xB9, 81, 127);
    QTRY_COMPARE(learn.Learning(), ControlBindings::kNone);
    QCOMPARE(learn.BindingTip(kResetControl), QStringLiteral("MIDI: CC 81 on channel 10"));
}

QTEST_MAIN(ControlLearnTest)
#include "ControlLearnTest.moc"

// The keyboard picture marks the keys held on every input in the colours of the sections
// they sound on, read from the note tracker while notes come and go; keys outside its five
// octaves are marked at its edges.
#include "UiTestSupport.h"

#include <HeldKeysView.h>
#include <RangeDisplay.h>

#include <QImage>

using namespace velkor;
using velkor::test::WindowHarness;

class HeldKeysTest : public QObject {
    Q_OBJECT
private slots:
    void marksFollowEveryInput();
    void keysOutsideThePictureAreMarkedAtItsEdges();
};

namespace {

constexpr std::uint8_t kHeld = HeldKeyMarks::kHeld;
// The master keyboard on the service's input, and an output.
const char* const kConfigWithInput = "VELKOR V1.23\nTest In\nTest Out\n0\n0\n0\n0\n1\n";

// Section 1 over keys 0..64, section 2 over 60..127 (both on), section 3 off; a gap at
// 51..59 only when section 1 stops at 50.
void SplitKeyboard(Engine& engine, int firstHigh)
{
    Engine::Guard locked = engine.Lock();
    Section* s = locked.Keyboard().sections.data();
    s[0].active = 1;
    s[0].lowKey = 0;
    s[0].highKey = firstHigh;
    s[1].active = 1;
    s[1].lowKey = 60;
    s[1].highKey = 127;
    s[2].active = 0;
}

// The colour painted in the middle of a band of a mark, from a picture of the window.
QColor BandColour(MainWindow& window, const QRect& markRect, int band, int bands)
{
    const QImage image = window.grab().toImage();
    const QRect mark = markRect.translated(window.HeldKeys().pos());
    const int y = mark.top() + mark.height() * (2 * band + 1) / (2 * bands);
    return image.pixelColor(mark.center().x(), y);
}

QColor BandColour(MainWindow& window, int note, int band, int bands)
{
    return BandColour(window, HeldKeysView::MarkRect(note), band, bands);
}

} // namespace

void HeldKeysTest::marksFollowEveryInput()
{
    WindowHarness h(kConfigWithInput);
    MainWindow& window = h.Start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.HeldKeys().geometry(), window.Controls().Widget(ctl::kKeyboardPicture)->geometry());

    struct Case {
        const char* what;
        int firstHigh; // section 1's highest key
        bool pcKeyboard;
        ShortMsg press;
        int key;
        std::uint8_t mark;
    };
    const Case cases[] = {
        { "master keyboard, section 1", 64, false, MakeMsg(0x90, 40, 100), 40, kHeld | 1 },
        { "master keyboard, sections 1 and 2", 64, false, MakeMsg(0x91, 62, 100), 62, kHeld | 1 | 2 },
        { "black key, section 2", 64, false, MakeMsg(0x90, 73, 100), 73, kHeld | 2 },
        { "between the ranges: held, sounds nowhere", 50, false, MakeMsg(0x90, 55, 100), 55, kHeld },
        { "direct channel of section 3, which is off", 64, false, MakeMsg(0x96, 48, 100), 48, kHeld | 4 },
        { "PC keyboard", 64, true, MakeMsg(0x90, 45, 96), 45, kHeld | 1 },
    };
    for (const Case& c : cases) {
        SplitKeyboard(h.engine, c.firstHigh);
        const auto play = [&](ShortMsg msg) {
            if (c.pcKeyboard)
                window.Router().OnPcKeyboardInput(msg);
            else
                h.midi.Play(msg); // through the input as it came from the device
        };
        play(c.press);
        QTRY_VERIFY2(window.HeldKeys().Marks().At(c.key) == c.mark, c.what);
        for (int note = keys::kLowestNote; note <= keys::kHighestNote; ++note)
            QVERIFY2(note == c.key || window.HeldKeys().Marks().At(note) == 0, c.what);

        // Painted: one band per section it sounds on, top to bottom; grey for none.
        const int sections = c.mark & HeldKeyMarks::kSections;
        std::vector<QColor> expected;
        for (int s = 0; s < kSectionCount; ++s)
            if ((sections >> s & 1) != 0)
                expected.push_back(RangeDisplay::BarColour(s, true));
        if (expected.empty())
            expected.push_back(HeldKeysView::UnplayedColour());
        for (std::size_t band = 0; band < expected.size(); ++band)
            QVERIFY2(BandColour(window, c.key, static_cast<int>(band), static_cast<int>(expected.size()))
                    == expected[band],
                c.what);

        play(MakeMsg(MsgStatus(c.press), c.key, 0)); // velocity 0: the key goes up
        QTRY_VERIFY2(window.HeldKeys().Marks().At(c.key) == 0, c.what);
        QVERIFY2(BandColour(window, c.key, 0, 1) != expected.front(), c.what);
    }
}

void HeldKeysTest::keysOutsideThePictureAreMarkedAtItsEdges()
{
    WindowHarness h(kConfigWithInput);
    MainWindow& window = h.Start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SplitKeyboard(h.engine, 64);
    HeldKeysView& view = window.HeldKeys();
    const QColor first = RangeDisplay::BarColour(0, true);
    const QColor second = RangeDisplay::BarColour(1, true);
    const QRect low = HeldKeysView::EdgeRect(false);
    const QRect high = HeldKeysView::EdgeRect(true);
    // Inside the picture, at its ends, clear of the end keys' own marks.
    QVERIFY(QRect(0, 0, keys::kPictureWidth, keys::kPictureHeight).contains(low));
    QVERIFY(QRect(0, 0, keys::kPictureWidth, keys::kPictureHeight).contains(high));
    QVERIFY(low.right() < keys::kPictureWidth / 2 && high.left() > keys::kPictureWidth / 2);
    for (const QRect& end :
        { HeldKeysView::MarkRect(keys::kLowestNote), HeldKeysView::MarkRect(keys::kHighestNote) })
        QVERIFY(!end.intersects(low) && !end.intersects(high));
    const QColor background = BandColour(window, low, 0, 1);

    h.midi.Play(MakeMsg(0x90, 24, 100)); // two octaves under the picture, section 1
    QTRY_COMPARE(view.Marks().below, std::uint8_t(kHeld | 1));
    QCOMPARE(view.Marks().above, std::uint8_t(0));
    QCOMPARE(BandColour(window, low, 0, 1), first);
    h.midi.Play(MakeMsg(0x90, 110, 100)); // over it, section 2
    QTRY_COMPARE(view.Marks().above, std::uint8_t(kHeld | 2));
    QCOMPARE(BandColour(window, high, 0, 1), second);
    h.midi.Play(MakeMsg(0x90, 30, 100)); // another one below: the same mark
    h.midi.Play(MakeMsg(0x90, 24, 0));
    QCOMPARE(view.Marks().below, std::uint8_t(kHeld | 1));

    h.midi.Play(MakeMsg(0x90, 30, 0));
    h.midi.Play(MakeMsg(0x90, 110, 0));
    QTRY_VERIFY(!view.AnyHeld());
    QCOMPARE(BandColour(window, low, 0, 1), background);
    QVERIFY(BandColour(window, high, 0, 1) != second);
}

QTEST_MAIN(HeldKeysTest)
#include "HeldKeysTest.moc"

/*
 * Checks the editor's text, check box and list fields against the instrument record they stand
 * for, in both directions. Showing turns stored numbers into text without correcting them;
 * committing reads the fields back, limits the values and stores them, and CommitAndApply also
 * sends the current section's settings. Fields are addressed by control number, which a table maps
 * to a layer and a kind. The engine's guard is passed to the calls that commit, so the record does
 * not change under them.
 */
#include "ControlFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

using namespace velkor;
using velkor::test::ByteList;
using velkor::test::ControlRig;

namespace {

// The layer fields that are typed as text; the check box and the lists are tested apart. A new
// value needs a case in both functions below, or they return 0 for it, which a row expecting 0
// would accept.
enum class Field { Program, Velocity, Transpose, Delay, Bank };

int ControlOf(Field f, int layer)
{
    const editor::LayerControls& c = editor::kLayers[static_cast<std::size_t>(layer)];
    switch (f) {
    case Field::Program:
        return c.program;
    case Field::Velocity:
        return c.velocity;
    case Field::Transpose:
        return c.transpose;
    case Field::Delay:
        return c.delay;
    case Field::Bank:
        return c.bank;
    }
    return 0;
}

int StoredOf(Field f, const Layer& l)
{
    switch (f) {
    case Field::Program:
        return l.program;
    case Field::Velocity:
        return l.velocity;
    case Field::Transpose:
        return l.transpose;
    case Field::Delay:
        return l.delay;
    case Field::Bank:
        return l.bank;
    }
    return 0;
}

} // namespace

TEST(EditorModel, ReadsLeadingSignedDecimal)
{
    // Blanks are skipped, one sign is taken, and reading stops at the first character that is no
    // digit; without a digit the result is 0. Values beyond 32 bits stop at the limit. The reader
    // takes 511 characters: after 510 spaces the 5 is the last of them, after 511 it is cut off.
    const std::pair<std::string, std::int32_t> cases[] = {
        { "", 0 },
        { "abc", 0 },
        { "42", 42 },
        { "  42abc", 42 },
        { "\t\n 3", 3 },
        { "+5", 5 },
        { "-200", -200 },
        { "- 5", 0 },
        { "--5", 0 },
        { "007", 7 },
        { "12,34", 12 },
        { "2147483647", INT32_MAX },
        { "2147483648", INT32_MAX },
        { "4294967301", INT32_MAX }, // would wrap to 5
        { "99999999999999999999999", INT32_MAX },
        { "-2147483648", INT32_MIN },
        { "-99999999999999999999999", INT32_MIN },
        { std::string(511, ' ') + "5", 0 }, // beyond what a field's text is read to
        { std::string(510, ' ') + "5", 5 },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(EditorModel::ReadDecimal(text), value) << '"' << text << '"';
}

TEST(EditorModel, CommitClampsAndReshowsTheNormalForm)
{
    struct Case {
        Field field;
        const char* text;
        bool fromOne;
        int stored;
        const char* shown;
    };
    // With numbering from one, the number is lowered by 1 and then limited: "129" gives 128,
    // stored as 127 and shown as "128". -2147483648 cannot be lowered in 32 bits and must still
    // end at 0. A bank's first number is the low byte and its second the next one, each limited to
    // 127, so "3,200" becomes 3 + 127 * 256 = 32515.
    const Case cases[] = {
        { Field::Program, "007", false, 7, "7" },
        { Field::Program, "128", false, 127, "127" },
        { Field::Program, "-5", false, 0, "0" },
        { Field::Program, "4294967296", false, 127, "127" }, // wraps to 0 in 32 bits
        { Field::Program, "0", true, 0, "1" },
        { Field::Program, "1", true, 0, "1" },
        { Field::Program, "129", true, 127, "128" },
        { Field::Program, "-2147483648", true, 0, "1" },
        { Field::Velocity, "300", false, 127, "127" },
        { Field::Velocity, "-3", false, 0, "0" },
        { Field::Velocity, "", false, 0, "0" },
        { Field::Velocity, "x9", false, 0, "0" },
        { Field::Transpose, "-200", false, -127, "-127" },
        { Field::Transpose, "200", false, 127, "127" },
        { Field::Transpose, "+5", false, 5, "5" },
        { Field::Transpose, "-12", false, -12, "-12" },
        { Field::Delay, "5000", false, 1000, "1000" },
        { Field::Delay, "-1", false, 0, "0" },
        { Field::Delay, "99999999999", false, 1000, "1000" },
        { Field::Delay, "250", false, 250, "250" },
        { Field::Bank, "5,3", false, 0x0305, "5,3" },
        { Field::Bank, "3,200", false, 3 | (127 << 8), "3,127" },
        { Field::Bank, " 7 , 9 ", false, 7 | (9 << 8), "7,9" },
        { Field::Bank, "12", false, 12, "12,0" },
        { Field::Bank, "abc", false, 0, "0,0" },
        { Field::Bank, "", false, 0, "0,0" },
        { Field::Bank, "-4,-4", false, 0, "0,0" },
        { Field::Bank, "1,2,3", false, 1 | (2 << 8), "1,2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + (c.fromOne ? " (from one)" : ""));
        ControlRig rig;
        {
            Engine::Guard locked = rig.engine->Lock();
            locked.Configuration().programFromOne = c.fromOne ? 1 : 0;
        }
        const int control = ControlOf(c.field, 2);
        Engine::Guard locked = rig.engine->Lock();
        rig.editor.SetText(control, c.text);
        rig.editor.CommitAndApply(locked, true);
        EXPECT_EQ(StoredOf(c.field, locked.Keyboard().sections[0].instrument.layers[2]), c.stored);
        EXPECT_EQ(rig.editor.Text(control), c.shown);
    }
}

TEST(EditorModel, ShowsTheRecordInTextForms)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        Instrument& inst = locked.Keyboard().sections[0].instrument;
        SetText(inst.name, "Strings");
        SetText(inst.fileName, "strings.vki");
        // The order is active, program, velocity, transpose, bend down, bend up, delay, bank.
        inst.layers[1] = { 1, 127, 90, -12, 3, 5, 40, 0x0305 };
        inst.layers[2] = { 0, 0, -5, 0, 7, -2, 0, -1 }; // values a file can hold
        inst.layers[3] = { 2, 0, 127, 0, 1, 2, 0, 0x12345 }; // bits above 15 stay in the second number
        locked.Configuration().programFromOne = 1;
    }
    rig.Show();

    Engine::Guard locked = rig.engine->Lock();
    const EditorModel& e = rig.editor;
    EXPECT_EQ(e.Text(editor::kName), "Strings");
    EXPECT_EQ(e.Text(editor::kFileName), "strings.vki");
    EXPECT_TRUE(e.Checked(1049));
    EXPECT_EQ(e.Text(1050), "128");
    EXPECT_EQ(e.Text(1052), "90");
    EXPECT_EQ(e.Text(1051), "-12");
    EXPECT_EQ(e.Selection(1053), 3);
    EXPECT_EQ(e.Selection(1054), 5);
    EXPECT_EQ(e.Text(1074), "40");
    EXPECT_EQ(e.Text(1091), "5,3");
    EXPECT_FALSE(e.Checked(1055));
    EXPECT_EQ(e.Text(1058), "-5");
    // Neither 7 nor -2 is an item of the bend lists, so nothing is selected rather than the
    // nearest item.
    EXPECT_EQ(e.Selection(1059), -1);
    EXPECT_EQ(e.Selection(1060), -1);
    // The low byte is shown first, then the rest shifted down by 8 with its sign: -1 gives 255 and
    // -1, and 0x12345 gives 0x45 = 69 and 0x123 = 291.
    EXPECT_EQ(e.Text(1092), "255,-1");
    EXPECT_TRUE(e.Checked(1062));
    EXPECT_EQ(e.Text(1093), "69,291");
}

TEST(EditorModel, CommitTakesEveryRowAndTheLists)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard().sections[0].instrument.layers[2].bendDown = 7; // from a file: no item
    }
    rig.Show();
    Engine::Guard locked = rig.engine->Lock();
    const Instrument& inst = locked.Keyboard().sections[0].instrument;
    rig.editor.SetChecked(1062, true);
    rig.editor.SetSelection(1066, 4);
    rig.editor.SetSelection(1067, 9); // not an item
    rig.editor.SetText(1088, "12");
    rig.editor.CommitInstrument(locked);
    // A commit takes untouched rows too. The 7 from the file was shown as no selection and is
    // therefore replaced by -1.
    EXPECT_EQ(inst.layers[2].bendDown, -1);
    EXPECT_EQ(inst.layers[3].active, 1);
    EXPECT_EQ(inst.layers[3].bendDown, 4);
    EXPECT_EQ(inst.layers[3].bendUp, -1);
    EXPECT_EQ(inst.layers[3].delay, 12);
    EXPECT_EQ(inst.layers[0], Layer({ 1, 0, 127, 0, 1, 2, 0, 0 }));
}

TEST(EditorModel, NameAndFileNameAreCutAtTheCommit)
{
    ControlRig rig;
    const std::string longName(300, 'n');
    const std::string longFile(280, 'f');
    Engine::Guard locked = rig.engine->Lock();
    // Both texts are longer than the 255 characters that are kept; the commit drops the tail and
    // shows the name again in its cut form.
    rig.editor.SetText(editor::kName, longName);
    rig.editor.SetText(editor::kFileName, longFile);
    rig.editor.CommitAndApply(locked, true);
    const Instrument& inst = locked.Keyboard().sections[0].instrument;
    EXPECT_EQ(GetText(inst.name), longName.substr(0, 255));
    EXPECT_EQ(GetText(inst.fileName), longFile.substr(0, 255));
    EXPECT_EQ(rig.editor.Text(editor::kName), longName.substr(0, 255));
}

TEST(EditorModel, ProgramFromOneChangesOnlyTheDisplay)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Keyboard().sections[0].instrument.layers[0].program = 5;
    }
    rig.Show();
    EXPECT_EQ(rig.Text(1044), "5");
    {
        Engine::Guard locked = rig.engine->Lock();
        locked.Configuration().programFromOne = 1;
    }
    // The field has to be shown again once the option changes. A commit takes 1 off under the
    // option, so the new "6" goes back to 5, while the old "5" would be stored as 4.
    rig.Show();
    EXPECT_EQ(rig.Text(1044), "6");
    Engine::Guard locked = rig.engine->Lock();
    rig.editor.CommitInstrument(locked);
    EXPECT_EQ(locked.Keyboard().sections[0].instrument.layers[0].program, 5);
}

TEST(EditorModel, CommitAndApplyResendsTheCurrentSectionEvenWhenOff)
{
    ControlRig rig;
    {
        Engine::Guard locked = rig.engine->Lock();
        // Index 1 is the second section, which sends on channel 5, hence C5, E5 and B5 below. The
        // pitch bend 0, 64 is 64 * 128 = 8192, the centre.
        locked.Keyboard().currentSection = 1;
    }
    rig.Show();
    rig.Open();
    {
        Engine::Guard locked = rig.engine->Lock();
        rig.editor.CommitAndApply(locked, false);
    }
    EXPECT_EQ(rig.Sent(),
        (ByteList{ { 0xC5, 0 }, { 0xE5, 0, 64 }, { 0xB5, 7, 64 }, { 0xB5, 91, 0 }, { 0xB5, 93, 0 } }));
}

TEST(EditorModel, UnboundShowsAndCommitsNothing)
{
    ControlRig rig;
    rig.Open();
    Engine::Guard locked = rig.engine->Lock();
    // With nothing bound the fields are plain text: typing works, showing leaves the 9 alone and
    // the commit leaves the program at 0. Applying does not depend on the binding.
    rig.editor.Bind(nullptr);
    rig.editor.SetText(1044, "9");
    rig.editor.ShowInstrument(locked);
    EXPECT_EQ(rig.editor.Text(1044), "9");
    rig.editor.CommitAndApply(locked, true);
    EXPECT_EQ(locked.Keyboard().sections[0].instrument.layers[0].program, 0);
    EXPECT_EQ(rig.ports.MessageCount(), 5u); // the section is still applied
}

TEST(EditorModel, BankFieldsFollowTheOptionAndKeepTheirText)
{
    ControlRig rig;
    Engine::Guard locked = rig.engine->Lock();
    EXPECT_FALSE(rig.editor.BankFieldsEnabled());
    locked.Configuration().bankSelect = 1;
    rig.editor.UpdateBankFields(locked);
    EXPECT_TRUE(rig.editor.BankFieldsEnabled());
    // Typed while enabled and committed while disabled: the text must survive the switch, since
    // the commit reads it and stores 4 + 2 * 256 = 0x0204.
    rig.editor.SetText(1090, "4,2");
    locked.Configuration().bankSelect = 0;
    rig.editor.UpdateBankFields(locked);
    EXPECT_FALSE(rig.editor.BankFieldsEnabled());
    EXPECT_EQ(rig.editor.Text(1090), "4,2");
    rig.editor.CommitInstrument(locked); // a disabled bank field is committed too
    EXPECT_EQ(locked.Keyboard().sections[0].instrument.layers[0].bank, 0x0204);
}

TEST(EditorModel, FieldsByControlNumber)
{
    // Starts with the two name fields, so a layer control that reused one of their numbers would
    // be caught like a clash between layers.
    std::set<int> seen = { editor::kName, editor::kFileName };
    for (int layer = 0; layer < kLayerCount; ++layer) {
        const editor::LayerControls& c = editor::kLayers[static_cast<std::size_t>(layer)];
        const std::pair<int, editor::FieldKind> fields[]
            = { { c.active, editor::FieldKind::Check }, { c.program, editor::FieldKind::Text },
                  { c.bank, editor::FieldKind::Text }, { c.velocity, editor::FieldKind::Text },
                  { c.transpose, editor::FieldKind::Text }, { c.bendDown, editor::FieldKind::List },
                  { c.bendUp, editor::FieldKind::List }, { c.delay, editor::FieldKind::Text } };
        for (auto [control, kind] : fields) {
            EXPECT_TRUE(seen.insert(control).second) << control;
            EXPECT_EQ(editor::KindOf(control), kind) << control;
            EXPECT_EQ(editor::LayerOf(control), layer) << control;
        }
    }
    EXPECT_EQ(editor::KindOf(editor::kName), editor::FieldKind::Text);
    EXPECT_EQ(editor::LayerOf(editor::kName), -1);
    EXPECT_EQ(editor::KindOf(editor::kSet), editor::FieldKind::None);

    ControlRig rig;
    Engine::Guard locked = rig.engine->Lock();
    // A setter refuses a control of another kind by returning false. Reading text by a number that
    // belongs to no field gives an empty text.
    EXPECT_FALSE(rig.editor.SetText(1043, "1")); // a check box
    EXPECT_FALSE(rig.editor.SetChecked(1044, true)); // an edit
    EXPECT_FALSE(rig.editor.SetSelection(1046, 2));
    EXPECT_TRUE(rig.editor.Text(4711).empty());
}

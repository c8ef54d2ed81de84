/*
 * Checks the instrument block in both directions: WriteInstrument and ReadInstrument over string
 * streams, then SaveInstrument and LoadInstrument over real files. A block is a header line, a
 * name line and the numbers of the layers, and the tests pin how far damaged or older input is
 * still accepted. They also pin what a failure leaves in the record, which depends on the step
 * that failed. The record's fileName is not part of the block: load and save set it, and the save
 * without a path relies on it.
 */
#include "InstrumentFile.h"
#include "FileError.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace velkor;
using velkor::test::Crlf;
using velkor::test::ExpectThrows;
using velkor::test::Fixture;
using velkor::test::ReadBytes;
using velkor::test::TempFolder;
using velkor::test::WriteBytes;

namespace {

// The numbers stand in the order of Layer's fields, starting with active, program and velocity. In
// a cleared instrument the first layer alone is active, hence the leading 1 on the first row and 0
// on the others.
const std::string kClearedFile = "VELKOR INSTRUMENT V1.1\r\n"
                                 "Undefined\r\n"
                                 "1 0 127 0 1 2 0 0\r\n"
                                 "0 0 127 0 1 2 0 0\r\n"
                                 "0 0 127 0 1 2 0 0\r\n"
                                 "0 0 127 0 1 2 0 0\r\n";

// An instrument with every field away from its default.
Instrument Organ()
{
    Instrument inst;
    SetText(inst.name, "Organ & Strings  (split)");
    for (int i = 0; i < kLayerCount; ++i) {
        Layer& l = inst.layers[i];
        l.active = i % 2;
        l.program = 16 + i;
        // Most values run with the layer number, so layers written or read in the wrong order show
        // up: velocity is 100, 99, 98, 97 and transpose -12, -24, -36, -48.
        l.velocity = 100 - i;
        l.transpose = -12 * (i + 1);
        l.bendDown = 3 + i % 3;
        l.bendUp = 5 - i;
        l.delay = 1000 - i;
        l.bank = 0x7F7F + i;
    }
    // The fileName stays empty here because the written block does not hold it; tests that need
    // one set it themselves.
    return inst;
}

std::string Written(const Instrument& inst)
{
    std::ostringstream out;
    WriteInstrument(out, inst);
    return out.str();
}

TEST(InstrumentFile, WritesAClearedInstrumentByteForByte) { EXPECT_EQ(Written(Instrument{}), kClearedFile); }

TEST(InstrumentFile, WriteThenReadRestoresEveryStoredField)
{
    const Instrument organ = Organ();
    std::istringstream in(Written(organ));
    Instrument read;
    SetText(read.fileName, "old.vki");
    ReadInstrument(in, read);
    EXPECT_EQ(read, organ); // fileName is not stored: the read cleared it
    // Spelled out as numbers, so that the sign and a value above 0x7FFF are checked apart from the
    // comparison of whole records: -12 * 4 is -48 and 0x7F7F + 3 is 0x7F82.
    EXPECT_EQ(read.layers[3].transpose, -48);
    EXPECT_EQ(read.layers[3].bank, 0x7F82);
}

// What ReadInstrument makes of an input, starting from a cleared instrument.
struct ReadCase {
    const char* what;
    std::string input;
    // Fields the function leaves alone are expected at their cleared values, which is how a row
    // states what a short or broken input does not reach.
    std::function<void(Instrument&)> expect; // changes from a cleared instrument
};

// Plain line feeds here, while the writer ends its lines with CR LF: the reader has to take both.
// The rows differ from each other, and a negative transpose and a bank above 255 are among them.
const std::string kLayers = "1 2 3 4 5 0 6 7\n0 9 10 -11 1 2 12 513\n1 0 127 0 0 0 0 0\n0 1 1 1 1 1 1 1\n";

void ExpectLayersOfKLayers(Instrument& i)
{
    i.layers[0] = { 1, 2, 3, 4, 5, 0, 6, 7 };
    i.layers[1] = { 0, 9, 10, -11, 1, 2, 12, 513 };
    i.layers[2] = { 1, 0, 127, 0, 0, 0, 0, 0 };
    i.layers[3] = { 0, 1, 1, 1, 1, 1, 1, 1 };
}

// Each row pairs an input with the fields it should set. The inputs that break off early matter
// most, since they show which fields are still filled in before the reader gives up.
const ReadCase kReadCases[] = {
    { "lines before the header are skipped",
        "garbage\n\nVELKOR KEYBOARD V1.1\nVELKOR INSTRUMENT V1.1\nBass\n" + kLayers,
        [](Instrument& i) {
            SetText(i.name, "Bass");
            ExpectLayersOfKLayers(i);
        } },
    { "a long line is read in pieces of 62",
        std::string(62, '-') + "VELKOR INSTRUMENT V1.1\nBass\n" + kLayers,
        [](Instrument& i) {
            // The 62 dashes use up the first piece exactly, so the next piece begins with the
            // header and is accepted as if it began a line.
            SetText(i.name, "Bass");
            ExpectLayersOfKLayers(i);
        } },
    { "text after the version is allowed", "VELKOR INSTRUMENT V1.1 (old)\nBass\n" + kLayers,
        [](Instrument& i) {
            SetText(i.name, "Bass");
            ExpectLayersOfKLayers(i);
        } },
    { "numbers need not keep their lines",
        "VELKOR INSTRUMENT V1.1\nBass\n1 2 3\n4 5 0 6\t7 0 9 10 -11 1 2 12 513\n\n 1 0 127 0 0 0 0 0 0 1 1 1 "
        "1 1 1 1 junk",
        [](Instrument& i) {
            SetText(i.name, "Bass");
            ExpectLayersOfKLayers(i);
        } },
    { "version 1.0 has six numbers a layer",
        "VELKOR INSTRUMENT V1.0\nOld\n1 2 3 4 5 0\n0 9 10 -11 1 2\n1 1 1 1 1 1\n0 0 0 0 0 0\n",
        [](Instrument& i) {
            SetText(i.name, "Old");
            // The last two zeros are the delay and bank that version 1.0 does not hold. The next
            // number in the input already belongs to the following layer.
            i.layers[0] = { 1, 2, 3, 4, 5, 0, 0, 0 };
            i.layers[1] = { 0, 9, 10, -11, 1, 2, 0, 0 };
            i.layers[2] = { 1, 1, 1, 1, 1, 1, 0, 0 };
            i.layers[3] = { 0, 0, 0, 0, 0, 0, 0, 0 };
        } },
    { "only exactly 1.0 means six numbers", "VELKOR INSTRUMENT V0.9\nBass\n" + kLayers,
        [](Instrument& i) {
            // 0.9 is older than 1.0 and still gets eight numbers a layer; a test for "1.0 or less"
            // in the reader would shift all the values after the sixth.
            SetText(i.name, "Bass");
            ExpectLayersOfKLayers(i);
        } },
    { "the middle character is not looked at", "VELKOR INSTRUMENT V1-0\nOld\n1 2 3 4 5 0\n",
        [](Instrument& i) {
            SetText(i.name, "Old");
            // The input ends after one layer, which is no error: the other three keep their
            // cleared values, velocity 127 included.
            i.layers[0] = { 1, 2, 3, 4, 5, 0, 0, 0 };
        } },
    { "a header with CR LF is version 1.0", "VELKOR INSTRUMENT V1.0\r\nOld\r\n1 2 3 4 5 0\r\n",
        [](Instrument& i) {
            SetText(i.name, "Old");
            i.layers[0] = { 1, 2, 3, 4, 5, 0, 0, 0 };
        } },
    { "the file ends after the header", "VELKOR INSTRUMENT V1.1\n",
        [](Instrument& i) { SetText(i.name, ""); } },
    { "an empty name", "VELKOR INSTRUMENT V1.1\n\n" + kLayers,
        [](Instrument& i) {
            // A cleared instrument is named "Undefined", so the empty line has to overwrite that
            // name instead of being passed over.
            SetText(i.name, "");
            ExpectLayersOfKLayers(i);
        } },
    { "a name of 255 characters is whole",
        "VELKOR INSTRUMENT V1.1\n" + std::string(255, 'n') + "\n" + kLayers,
        [](Instrument& i) {
            // 255 is the longest name taken whole; its line end goes with it and the numbers start
            // on the next line.
            SetText(i.name, std::string(255, 'n'));
            ExpectLayersOfKLayers(i);
        } },
    { "a longer name leaves its rest to the numbers",
        "VELKOR INSTRUMENT V1.1\n" + std::string(255, 'n') + "xyz\n" + kLayers,
        [](Instrument& i) {
            SetText(i.name, std::string(255, 'n'));
            // The name takes 255 characters and "xyz" is left where the first number is expected.
            // That failed number turns active from its cleared 1 to 0, and the good rows behind it
            // are not reached.
            i.layers[0].active = 0;
        } },
    { "a bad number stops the layers",
        "VELKOR INSTRUMENT V1.1\nBass\n1 2 3 4 5 0 6 7 1 9 ten 11 12 13 14 15\n",
        [](Instrument& i) {
            SetText(i.name, "Bass");
            i.layers[0] = { 1, 2, 3, 4, 5, 0, 6, 7 };
            i.layers[1].active = 1;
            i.layers[1].program = 9;
            // "ten" stands where the velocity belongs: the field ends at 0, not at its cleared
            // 127. The numbers after it are not read, so the rest of this layer and the two below
            // stay cleared.
            i.layers[1].velocity = 0;
        } },
};

TEST(InstrumentFile, ReadsBlocks)
{
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(c.input);
        // The target starts full while the expected record starts cleared. A field that the reader
        // forgot to clear would keep Organ's value and fail the comparison.
        Instrument read = Organ();
        ReadInstrument(in, read);
        Instrument expected;
        c.expect(expected);
        EXPECT_EQ(read, expected);
    }
}

TEST(InstrumentFile, ReadLeavesTheInputAfterTheLastNumber)
{
    std::istringstream in(kClearedFile + "tail\r\n");
    Instrument read;
    ReadInstrument(in, read);
    // The stream iterator takes raw characters without skipping blanks, so the line end after the
    // last number shows too. A caller that reads on from the same stream finds it there.
    std::string rest(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(rest, "\r\ntail\r\n");
}

TEST(InstrumentFile, RejectsMissingAndNewerHeaders)
{
    const char* const inputs[] = {
        "",
        "Undefined\n1 0 127 0 1 2 0 0\n",
        "velkor instrument V1.1\nx\n",
        "VELKOR KEYBOARD V1.1\nx\n",
        " VELKOR INSTRUMENT V1.1\nx\n",
        "VELKOR INSTRUMENT V1.2\nx\n",
        "VELKOR INSTRUMENT V2.0\nx\n",
        "VELKOR INSTRUMENT V\xC3\xA9\n", // bytes above 127 count as large numbers
        // Short header lines have no readable version: rejected, not guessed.
        "VELKOR INSTRUMENT V\n",
        "VELKOR INSTRUMENT V1\n",
        "VELKOR INSTRUMENT V1.\r\n",
    };
    for (const char* input : inputs) {
        SCOPED_TRACE(input);
        std::istringstream in(input);
        Instrument read = Organ();
        // The same error stands for no header at all and for a version that is too new; reading to
        // the end of the input without a match counts as a bad version.
        ExpectThrows([&] { ReadInstrument(in, read); }, files::kBadInstrumentVersion);
        EXPECT_EQ(read, Organ()); // the block reader clears only once it has a header
    }
}

TEST(InstrumentFile, LoadLeavesTheStateOfItsFailureTable)
{
    const TempFolder dir;
    Instrument inst = Organ();
    SetText(inst.fileName, "organ.vki");

    // While the file cannot be opened nothing in the record changes, fileName included. Once it is
    // open the record is cleared before the header is looked for, so the fixtures further down
    // leave an empty instrument.
    const Instrument before = inst;
    ExpectThrows([&] { LoadInstrument(dir / "missing.vki", inst); }, files::kCantOpenInstrument);
    EXPECT_EQ(inst, before);
    ExpectThrows([&] { LoadInstrument(dir.Path(), inst); }, files::kCantOpenInstrument); // a folder
    EXPECT_EQ(inst, before);

    for (const char* fixture : { "instrument-no-header.vki", "instrument-v1.2.vki" }) {
        SCOPED_TRACE(fixture);
        // Filled again for each fixture, because the failed load of the round before has cleared
        // it.
        inst = Organ();
        SetText(inst.fileName, "organ.vki");
        ExpectThrows([&] { LoadInstrument(Fixture(fixture), inst); }, files::kBadInstrumentVersion);
        EXPECT_EQ(inst, Instrument{}); // cleared, fileName empty
    }
}

TEST(InstrumentFile, LoadsOddFiles)
{
    Instrument inst = Organ();
    LoadInstrument(Fixture("instrument-crlf.vki"), inst);
    // The fixture holds Organ's layers under another name, so just the name and the path differ
    // from Organ().
    Instrument expected = Organ();
    SetText(expected.name, "Brass section");
    SetText(expected.fileName, Fixture("instrument-crlf.vki").string());
    EXPECT_EQ(inst, expected);

    // The record still holds the layers of the first file, with a delay of 1000 and a bank of
    // 0x7F7F in layer 0. Both must come out as 0, as version 1.0 has neither number.
    LoadInstrument(Fixture("instrument-v1.0.vki"), inst);
    EXPECT_EQ(GetText(inst.name), "Old strings");
    EXPECT_EQ(inst.layers[0], (Layer{ 1, 48, 100, -12, 1, 2, 0, 0 }));
    EXPECT_EQ(inst.layers[1], (Layer{ 1, 49, 90, 12, 0, 5, 0, 0 }));
    EXPECT_EQ(inst.layers[3], (Layer{ 0, 0, 127, 0, 1, 2, 0, 0 }));
}

TEST(InstrumentFile, SaveAndLoadGoThroughTheFile)
{
    const TempFolder dir;
    Instrument organ = Organ();
    const auto path = dir / "organ.vki";
    SaveInstrument(path, organ);
    EXPECT_EQ(GetText(organ.fileName), path.string());
    EXPECT_EQ(ReadBytes(path), Written(organ));

    Instrument loaded;
    LoadInstrument(path, loaded);
    // The comparison includes fileName: the save and the load each put the same path there.
    EXPECT_EQ(loaded, organ);

    // Save without a path writes to fileName.
    SetText(organ.name, "Changed");
    // This overload takes its target from the fileName that the save above recorded.
    SaveInstrument(organ);
    LoadInstrument(path, loaded);
    EXPECT_EQ(GetText(loaded.name), "Changed");
}

TEST(InstrumentFile, LoadingVersion10AndSavingWritesVersion11)
{
    const TempFolder dir;
    Instrument inst;
    LoadInstrument(Fixture("instrument-v1.0.vki"), inst);
    SaveInstrument(dir / "new.vki", inst);
    const std::string bytes = ReadBytes(dir / "new.vki");
    // 22 characters of header and the CR LF make the 24 bytes.
    EXPECT_EQ(bytes.substr(0, 24), "VELKOR INSTRUMENT V1.1\r\n");
    EXPECT_EQ(bytes, Written(inst));
}

TEST(InstrumentFile, FailedSaveKeepsTheNewNameAndWritesNothing)
{
    const TempFolder dir;
    Instrument inst = Organ();
    // The folder does not exist and the save does not create it, so the write fails after the path
    // has gone into fileName. A later save without a path therefore tries the new place again.
    const auto path = dir / "no such folder" / "organ.vki";
    ExpectThrows([&] { SaveInstrument(path, inst); }, files::kCantSaveInstrument);
    EXPECT_EQ(GetText(inst.fileName), path.string());
    EXPECT_FALSE(std::filesystem::exists(path));

    // A cleared instrument has no fileName, and saving it fails with the same error as a path that
    // cannot be written.
    Instrument unnamed;
    ExpectThrows([&] { SaveInstrument(unnamed); }, files::kCantSaveInstrument);
}

TEST(InstrumentFile, KeepsPathsInTheRecordTo255Bytes)
{
    const TempFolder dir;
    // A path of more than 255 bytes whose 255th byte is inside a two-byte character.
    std::string name = std::string(254 - dir.Path().string().size() - 1, 'a') + "\xC3\xA9" + "tail.vki";
    // The folder, the slash and the letters fill 254 bytes, so the two bytes of the accented
    // letter are the 255th and 256th. Cutting at 255 would keep half a character; the record stops
    // at 254 instead.
    const auto path = dir / name;
    Instrument inst;
    SaveInstrument(path, inst); // written to the full path all the same
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(GetText(inst.fileName), path.string().substr(0, 254));

    LoadInstrument(path, inst);
    EXPECT_EQ(GetText(inst.fileName), path.string().substr(0, 254));
}

TEST(InstrumentFile, NamesAreWrittenSoTheyReadBack)
{
    // A name the record can hold but a line cannot: 256 characters or a line break.
    Instrument inst = Organ();
    // Written out whole, the 256th letter would be read where the first number belongs and spoil
    // the layers. The writer cuts the name to the 255 characters the reader takes.
    SetText(inst.name, std::string(256, 'n'));
    std::istringstream in(Written(inst));
    Instrument read;
    ReadInstrument(in, read);
    EXPECT_EQ(GetText(read.name), std::string(255, 'n'));
    EXPECT_EQ(read.layers, inst.layers);

    SetText(inst.name, "two\nlines\r");
    // Setting a new text does not reset the stream's state flags, so they are cleared first; a
    // flag left from the first read would make the second one fail.
    in.clear();
    in.str(Written(inst));
    ReadInstrument(in, read);
    EXPECT_EQ(GetText(read.name), "two lines\r"); // a CR not before a line feed is text
    EXPECT_EQ(read.layers, inst.layers);
}

} // namespace

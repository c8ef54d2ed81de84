#include "TextInput.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

using namespace velkor;
using namespace std::string_literals;

namespace {

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

struct NumberCase {
    std::string input;
    std::array<std::int32_t, 3> expected; // three fields that start at 7
};

const NumberCase kNumberCases[] = {
    { "1 2 3", { 1, 2, 3 } },
    { "  -12\r\n\t+5\n\n\v\f0", { -12, 5, 0 } }, // white space and line ends are skipped
    { "010 0x1 0X1f", { 8, 1, 31 } }, // octal and hexadecimal
    { "0777 -0x10 00", { 511, -16, 0 } },
    { "019", { 1, 9, 7 } }, // 9 is no octal digit: it starts the next number
    { "08", { 0, 8, 7 } },
    { "12abc 4", { 12, 0, 7 } }, // no digit: 0, then the input is done
    { "abc 1 2", { 0, 7, 7 } },
    { "1 - 2", { 1, 0, 7 } }, // a sign alone is no number
    { "1 +", { 1, 0, 7 } },
    { "0x 5", { 0, 0, 7 } }, // "0x" without a hex digit is 0; the x stays
    { "0xg", { 0, 0, 7 } },
    { "5", { 5, 7, 7 } }, // end of input: the fields keep their values
    { "5\r\n", { 5, 7, 7 } },
    { "", { 7, 7, 7 } },
    { "2147483647 2147483648 -2147483649", { kMax, kMax, kMin } },
    { "-2147483648 99999999999999999999999 0x7fffffffffffffff", { kMin, kMax, kMax } },
};

TEST(ReadNumber, ReadsLikeStrtolWithBaseZero)
{
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        std::istringstream in(c.input);
        std::array<std::int32_t, 3> fields = { 7, 7, 7 };
        for (std::int32_t& f : fields)
            text::ReadNumber(in, f);
        EXPECT_EQ(fields, c.expected);
    }
}

TEST(ReadNumber, LeavesTheCharacterAfterTheNumber)
{
    std::istringstream in("12 34\r\nrest of line\n0x;");
    std::int32_t a = 0;
    std::int32_t b = 0;
    text::ReadNumber(in, a);
    text::ReadNumber(in, b);
    std::string line;
    ASSERT_TRUE(text::ReadLine(in, line, 100));
    EXPECT_EQ(line, ""); // the line end after 34
    ASSERT_TRUE(text::ReadLine(in, line, 100));
    EXPECT_EQ(line, "rest of line");
    text::ReadNumber(in, a);
    EXPECT_EQ(a, 0);
    ASSERT_TRUE(text::ReadLine(in, line, 100));
    EXPECT_EQ(line, "x;");
}

TEST(ReadNumber, AFailedNumberEndsTheInputForLinesToo)
{
    std::istringstream in("x\nVELKOR\n");
    std::int32_t a = 5;
    text::ReadNumber(in, a);
    EXPECT_EQ(a, 0);
    std::string line = "old";
    EXPECT_FALSE(text::ReadLine(in, line, 100));
    EXPECT_EQ(line, "");
}

struct LineCase {
    std::string input;
    std::vector<std::string> lines; // what reads of at most 5 characters give until the end
};

const LineCase kLineCases[] = {
    { "abc\ndef", { "abc", "def" } },
    { "abc\r\ndef\r\n", { "abc", "def" } }, // CR before LF is part of the line end
    { "abcdefgh\n", { "abcde", "fgh" } }, // the rest of a long line is the next line
    { "abcde\n", { "abcde", "" } }, // even when the rest is only the line end
    { "abcde\r\nx", { "abcde", "", "x" } },
    { "abcd\r\n", { "abcd" } },
    { "a\rb\n", { "a\rb" } }, // a lone CR is text
    { "  a \n\n", { "  a ", "" } }, // blanks stay, empty lines are lines
    { "ab\0c\nx"s, { "ab", "x" } }, // text fields end at a NUL
    { "\n", { "" } },
    { "", {} },
};

TEST(ReadLine, StopsAtTheLineFeedOrTheLongestText)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE("input: \"" + c.input + "\"");
        std::istringstream in(c.input);
        std::vector<std::string> lines;
        std::string line;
        while (text::ReadLine(in, line, 5))
            lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
        EXPECT_FALSE(text::ReadLine(in, line, 5)); // and stays at the end
        EXPECT_EQ(line, "");
    }
}

} // namespace

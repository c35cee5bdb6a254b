// The check tool: every way a save changes a hand-written file, each with its
// line; one line for a file in the saved form; no comfort beside a refusal.
#include <gtest/gtest.h>

#include "inicheck.h"
#include "command.h"
#include "testutil.h"

namespace {

// Joins the report's lines, each ended by a newline, so that a test compares the whole text and an
// extra, missing or reordered line fails it. The encoding's label is passed in, which keeps the
// expected text free of the machine's own name for it.
std::string reportOf(const std::string& bytes, bool& lossless)
{
    const CheckReport report = checkIni("a.ini", bytes, "code page N");
    lossless = report.lossless;
    std::string out;
    for (const std::string& line : report.lines)
        out += line + "\n";
    return out;
}

}  // namespace

class Check : public ScratchDirTest {};

TEST_F(Check, NamesEveryChangeOfAHandWrittenFile)
{
    // Starts as the opposite of the expected result, so the last check fails if the flag is never
    // written.
    bool lossless = true;
    EXPECT_EQ(reportOf("; c\r\n[ Screen ]\r\nwidth = 640\r\n# old\r\nheight=480\r\nwidth=800\r\n\r\n"
                       "[Sound]\r\nk=a=b\n[x] y\r\n",
                       lossless),
              "a.ini: code page N: a setini saves it in that encoding\n"
              "a.ini: 10 lines, 3 sections, 5 entries\n"
              "line 1: comment: a save drops it\n"
              "line 2: the section's name is \" Screen \", spaces included: a getini or setini must name it so\n"
              "line 4: no '=': # old becomes a key with an empty value, saved as # old=\n"
              "line 6: width again in [ Screen ]: it wins over line 3, which a save drops\n"
              "line 9: text after the second '=' is dropped: k reads as \"a\"\n"
              "line 10: text outside the brackets of [x]: a save drops it\n"
              "a save writes the sections in this order: [x], [Sound], [ Screen ]\n"
              "a save writes the keys of [ Screen ] in this order: height, width, # old\n"
              "blank: line 7 (a save writes one blank line after each section instead)\n"
              "spaces around '=' and around the brackets: a save drops them, on line 3\n"
              "line ends other than CR LF: a save ends every line with CR LF, on line 9\n"
              "in code page N: a save writes every character back as it is\n"
              "a save keeps 4 of 5 entries\n"
              "a save loses what is listed above\n");
    EXPECT_FALSE(lossless);
}

TEST_F(Check, AFileThePlugInSavedGetsOneLine)
{
    // Two sections, so that the file also has an order to keep; a set that fails ends the test
    // before the file is read.
    ASSERT_EQ(doSetini("a.ini", "Sound", "bgm", "on").code(), 1);
    ASSERT_EQ(doSetini("a.ini", "Window", "width", "640").code(), 1);
    bool lossless = false;
    EXPECT_EQ(reportOf(readBytes("a.ini"), lossless),
              "a.ini: code page N, in the form the plug-in saves: a setini keeps every byte but those of the value it "
              "sets\n");
    EXPECT_TRUE(lossless);
}

TEST_F(Check, AByteThatStopsEverySaveIsNamedWithItsLine)
{
    if (!japaneseCodePage())
        GTEST_SKIP() << "needs code page 932";
    bool lossless = true;
    const std::string report = reportOf("[s]\r\nk=\x82\xA0\r\nj=\x82\r\n", lossless);
    EXPECT_EQ(report,
              "a.ini: code page N, with bytes that are not characters in it, so a setini refuses it with the reply -1 "
              "エラー：文字コードが違うため書き込めません。\n"
              "a.ini: 3 lines, 1 section, 2 entries\n"
              "line 3: 82 is not a character in code page N\n"
              "a setini writes nothing to this file: it refuses every save\n");
    // A refused save changes no byte, yet the file still does not count as lossless.
    EXPECT_FALSE(lossless);
}

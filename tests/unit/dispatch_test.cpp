/*
 * Sends whole parameter strings through the plug-in's entry point and checks how they are split
 * into fields and how results and exceptions turn into a code and text. Replies arrive in the ANSI
 * code page, so expected Japanese text goes through CharCnv::toAnsi first.
 */
#include <gtest/gtest.h>

#include "charcnv.h"
#include "file.h"
#include "molu.h"
#include "../common/cells.h"
#include "../common/replies.h"
#include "testutil.h"

namespace {

Reply call(const char* parameter) { return callEntry(NScrPlugInMain, parameter); }

}  // namespace

class Dispatch : public ScratchDirTest {};

TEST_F(Dispatch, RepliesWithoutTouchingFiles)
{
    for (const FixedReply& c : kFixedReplies) {
        const Reply r = call(c.parameter);
        EXPECT_EQ(r.code, c.code) << (c.parameter ? c.parameter : "(null)");
        EXPECT_EQ(r.text, CharCnv::toAnsi(c.text)) << (c.parameter ? c.parameter : "(null)");
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(Dispatch, FieldsReachTheCommandsAsTheFileReadsThem)
{
    // The value is the rest of the argument; the key is trimmed as every key
    // read from a file is; a section name keeps its spaces, as inside its
    // brackets.
    EXPECT_EQ(call("setini a.ini, sec, key, v,w, x").code, 1);
    EXPECT_EQ(readBytes("a.ini"), "[ sec]\r\nkey= v,w, x\r\n\r\n");
    EXPECT_EQ(call("getini a.ini, sec,key").text, "v,w, x");
    EXPECT_EQ(call("getini a.ini, sec, key ,more").text, "v,w, x");
    EXPECT_EQ(call("getini a.ini,sec,key").text, "");
    EXPECT_EQ(call("setini a.ini,s,k").code, 1);
    EXPECT_EQ(call("setini a.ini,s,e,").code, 1);
    // The second save read the file back, which dropped the space before v,w, x. A missing value
    // and an empty one are both stored as empty, and e comes before k although k was set first.
    EXPECT_EQ(readBytes("a.ini"), "[ sec]\r\nkey=v,w, x\r\n\r\n[s]\r\ne=\r\nk=\r\n\r\n");
    EXPECT_EQ(call("putlog x,y").code, 1);
    EXPECT_EQ(readBytes("log.log"), "x,y\r\n");
    EXPECT_EQ(call("mkdir a,b").code, 1);
    EXPECT_TRUE(std::filesystem::is_directory("a,b"));
}

TEST_F(Dispatch, FileFailuresBecomeMinusTwo)
{
    // A directory under the log's name makes the append fail with access denied.
    std::filesystem::create_directory("log.log");
    const Reply r = call("putlog hello");
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, CharCnv::toAnsi("例外:") + "log.log: " + systemMessage(win32error::kAccessDenied));
}

// Hostile input: every request gets a reply within the call contract (the
// harness checks the return value, the code cell and the buffer), nothing
// crashes, and no file is damaged.
#include <windows.h>

#include <fstream>
#include <thread>

#include "harness.h"

using namespace std::string_literals;

class Hostile : public HostTest {};

TEST_F(Hostile, EveryOneByteRequest)
{
    for (int b = 1; b < 256; ++b) {
        const Reply r = call(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(r.code, -1) << b;
        EXPECT_EQ(r.text, ansi("エラー:不正なコマンドです。")) << b;
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(Hostile, MegabyteParameters)
{
    const std::string big(1 << 20, 'x');
    EXPECT_EQ(call(big).code, -1);
    EXPECT_EQ(call("putlog " + big).code, 1);
    EXPECT_EQ(readBytes("log.log"), big + "\r\n");
    // A value no reply could give back is refused; a key of any length is
    // kept.
    EXPECT_EQ(call("setini a.ini,s,k," + big).text, ansi("エラー：値が長すぎます。"));
    EXPECT_EQ(call("setini a.ini,s," + big + ",v").code, 1);
    EXPECT_EQ(call("getini a.ini,s," + big).text, "v");
    // A megabyte of double-byte characters in a hand-written file is cut on
    // a character boundary.
    std::string kanji;
    for (int i = 0; i < (1 << 19); ++i)
        kanji += "\x93\xFA";  // 日 in code page 932, or two characters elsewhere
    EXPECT_EQ(call("setini a.ini,s,j," + kanji).text, ansi("エラー：値が長すぎます。"));
    writeBytes("a.ini", "[s]\r\nk=" + big + "\r\nj=" + kanji + "\r\n");
    EXPECT_EQ(call("getini a.ini,s,k").text, std::string(1023, 'x'));
    const std::string cut = call("getini a.ini,s,j").text;
    EXPECT_EQ(cut, kanji.substr(0, japaneseCodePage() ? 1022 : 1023));
}

TEST_F(Hostile, LongPaths)
{
    const std::string longName(32000, 'a');
    EXPECT_EQ(call("getini " + longName + ",s,k").code, 0);
    EXPECT_EQ(call("mkdir " + longName).code, -2);
    EXPECT_EQ(call("setini " + longName + ",s,k,v").code, -2);
    std::string nested;
    for (int i = 0; i < 3200; ++i)
        nested += "abcdefghi\\";
    EXPECT_EQ(call("setini " + nested + "x.ini,s,k,v").code, -2);
    EXPECT_TRUE(entries().empty());
}

TEST_F(Hostile, DeepDirectoryTrees)
{
    std::string path = "d";
    int created = 0, refused = 0;
    for (int depth = 0; depth < 150; ++depth, path += "\\d") {
        const Reply r = call("mkdir " + path);
        if (r.code == 1) {
            ++created;
        } else {
            ++refused;
            EXPECT_EQ(r.code, -2) << depth;
        }
    }
    EXPECT_GT(created, 100);  // about MAX_PATH deep, or all the way
    // The last level asked for exists exactly when every level was created.
    const std::string deepest = path.substr(0, path.size() - 2);
    const Reply r = call("setini " + deepest + "\\x.ini,s,k,v");
    EXPECT_EQ(r.code, refused == 0 ? 1 : -2) << r.text;
    if (refused == 0) {
        EXPECT_EQ(call("getini " + deepest + "\\x.ini,s,k").text, "v");
    }
    EXPECT_EQ(refused + created, 150);
}

TEST_F(Hostile, InvalidShiftJisInRequestsAndFiles)
{
    // Lone lead bytes, lead bytes before control characters, undefined bytes.
    EXPECT_EQ(call("putlog a\x82\x20\x81\x7F\xFF\x80\xA0\xFD" "b\x82").code, 1);
    const std::string logged = readBytes("log.log");
    EXPECT_EQ(logged.substr(0, 1), "a");
    EXPECT_EQ(logged.substr(logged.size() - 2), "\r\n");
    const std::string bad = "[s\x82]\r\nk=\x81\r\n[t]\r\nv=ok\x82\r\n\x82=x\r\n";
    writeBytes("bad.ini", bad);
    EXPECT_EQ(call("getini bad.ini,t,v").code, 1);
    // Not text in 932, so not rewritten there; 1252 has a character for every byte.
    if (japaneseCodePage()) {
        EXPECT_EQ(call("setini bad.ini,t,w,1").code, -1);
        EXPECT_EQ(readBytes("bad.ini"), bad);
    } else {
        EXPECT_EQ(call("setini bad.ini,t,w,1").code, 1);
        EXPECT_EQ(call("getini bad.ini,t,w").text, "1");
    }
}

TEST_F(Hostile, NulBytesInsideFiles)
{
    writeBytes("zero.ini", "[s]\r\nk=a\0b\r\nz\0=y\r\n"s);
    const Reply r = call("getini zero.ini,s,k");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "a");  // the host sees the text up to the 0 byte
    EXPECT_EQ(call("setini zero.ini,s,n,1").code, 1);
    // The value with its 0 byte is kept.
    EXPECT_NE(readBytes("zero.ini").find("k=a\0b\r\n"s), std::string::npos);
}

TEST_F(Hostile, HundredMegabyteFile)
{
    {
        std::ofstream out("big.ini", std::ios::binary);
        out << "[big]\r\n";
        const std::string filler(90, 'v');
        for (int i = 0; i < 1050000; ++i)
            out << "key" << i << '=' << filler << "\r\n";
        out << "last=found\r\n";
    }
    ASSERT_GT(std::filesystem::file_size("big.ini"), 100u << 20);
    const Reply r = call("getini big.ini,big,last");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.text, "found");
    EXPECT_EQ(call("getini big.ini,big,key1049999").text, std::string(90, 'v'));
}

TEST_F(Hostile, DeviceAndReservedNames)
{
    for (const char* name : {"NUL", "CON", "AUX", "PRN", "COM1", "LPT1", "nul.ini", "CONIN$", "CONOUT$"}) {
        for (const std::string& request : {"getini "s + name + ",s,k", "setini "s + name + ",s,k,v",
                                           "mkdir "s + name}) {
            const Reply r = call(request);
            EXPECT_TRUE(r.code >= -2 && r.code <= 1) << request;
        }
    }
}

// A name of spaces makes the system fail without setting an error; the reply
// must carry a definite one, neither "success" nor whatever an earlier call
// left behind.
TEST_F(Hostile, ANameOfSpacesGetsADefiniteError)
{
    const auto inFreshThread = [](const std::string& before, const std::string& request) {
        Reply reply{0, ""};
        std::thread([&] {
            SetLastError(0);  // as in a fresh process
            if (!before.empty()) {
                EXPECT_EQ(call(before).code, -2) << before;
            }
            reply = call(request);
        }).join();
        return reply;
    };
    std::string firstMkdir;
    for (const std::string before : {"", "setini missing\\a.ini,s,k,v"}) {
        const Reply setini = inFreshThread(before, "setini  ,s,k,v");
        EXPECT_EQ(setini.code, -2) << before;
        EXPECT_EQ(setini.text, failureReply(" ", ERROR_INVALID_NAME)) << before;
        const Reply mkdir = inFreshThread(before, "mkdir  ");
        EXPECT_EQ(mkdir.code, -2) << before;
        EXPECT_NE(mkdir.text, failureReply(" ", ERROR_SUCCESS)) << before;
        // The system's own error for it, the same after another error.
        if (firstMkdir.empty())
            firstMkdir = mkdir.text;
        EXPECT_EQ(mkdir.text, firstMkdir) << before;
    }
    EXPECT_TRUE(entries().empty());
}

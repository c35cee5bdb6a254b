// The request contract through the export: replies that touch no file.
#include <windows.h>

#include "../common/replies.h"
#include "harness.h"

using namespace std::string_literals;

class Requests : public HostTest {};

TEST_F(Requests, FixedReplies)
{
    for (const FixedReply& c : kFixedReplies) {
        const Reply r = c.parameter ? call(c.parameter) : callNull();
        EXPECT_EQ(r.code, c.code) << (c.parameter ? c.parameter : "(null)");
        EXPECT_EQ(r.text, ansi(c.text)) << (c.parameter ? c.parameter : "(null)");
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(Requests, RepliesInCodePage932)
{
    REQUIRE_932();
    // The bytes themselves, not a conversion the test shares with the library.
    EXPECT_EQ(call("").text, "\x83\x47\x83\x89\x81\x5B:\x83\x70\x83\x89\x83\x81\x81\x5B\x83\x5E\x82\xAA\x82\xA0"
                             "\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81\x42");
    EXPECT_EQ(call("putlog x").code, 1);
    std::filesystem::remove("log.log");
    std::filesystem::create_directory("log.log");
    EXPECT_EQ(call("putlog x").text.substr(0, 5), "\x97\xE1\x8A\x4F\x3A");  // 例外:
}

TEST_F(Requests, FailureReplyCarriesPathAndSystemMessage)
{
    std::filesystem::create_directory("log.log");
    const Reply r = call("putlog hello");
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("log.log", ERROR_ACCESS_DENIED));
}

TEST_F(Requests, LongRepliesAreCapped)
{
    // A setini refuses what a reply cannot give back; a hand-written file
    // can still hold it.
    std::string value;
    for (int i = 0; i < 600; ++i)
        value += "\x82\xA0";  // あ in code page 932
    writeBytes("a.ini", "[s]\r\nk=" + std::string(3000, 'x') + "\r\nj=" + value + "\r\n");
    EXPECT_EQ(call("getini a.ini,s,k").text, std::string(1023, 'x'));
    if (japaneseCodePage()) {
        const Reply r = call("getini a.ini,s,j");
        EXPECT_EQ(r.text, value.substr(0, 1022));  // 511 whole characters
    }
    // A long path in a failure reply is cut too.
    const std::string deep = std::string(1500, 'd') + "\\x.ini";
    const Reply failure = call("setini " + deep + ",s,k,v");
    EXPECT_EQ(failure.code, -2);
    EXPECT_EQ(failure.text, (ansi("例外:") + deep).substr(0, 1023));
}

TEST_F(Requests, ShortReplyEndsTheOldText)
{
    // The host's buffer is reused; the 0 byte after a short reply ends it.
    std::vector<char> buffer(4096, 'Q');
    std::int32_t code = 0;
    auto main = reinterpret_cast<PluginMain>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"MOLU.DLL"), "NScrPlugInMain")));
    ASSERT_NE(main, nullptr);
    main(0, 0, "version", &code, buffer.data());
    EXPECT_EQ(std::string(buffer.data(), 6), "0.20\0Q"s);
}

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "charcnv.h"
#include "file.h"
#include "molu.h"
#include "testutil.h"

namespace {

struct Reply {
    std::int32_t ret;
    std::int32_t code;
    std::string text;  // as the host receives it, in the ANSI code page
};

Reply call(const char* parameter)
{
    std::vector<char> buffer(2048, '\xCC');
    std::int32_t code = 0x5A5A5A5A;
    const std::int32_t ret = NScrPlugInMain(0, 0, parameter, &code, buffer.data());
    const std::size_t n = strnlen(buffer.data(), buffer.size());
    EXPECT_LT(n, buffer.size());
    for (std::size_t i = n + 1; i < buffer.size(); ++i)
        if (buffer[i] != '\xCC') {
            ADD_FAILURE() << "written after the reply";
            break;
        }
    return {ret, code, std::string(buffer.data(), n)};
}

}  // namespace

class Dispatch : public ScratchDirTest {};

TEST_F(Dispatch, RepliesWithoutTouchingFiles)
{
    const struct {
        const char* parameter;
        std::int32_t code;
        const char* text;
    } cases[] = {
        {nullptr, -1, "エラー:パラメータがありません。"},
        {"", -1, "エラー:パラメータがありません。"},
        {"version", 1, "0.20"},
        {"version ", 1, "0.20"},
        {"version 1.0", 1, "0.20"},
        {"VERSION", -1, "エラー:不正なコマンドです。"},
        {"Version", -1, "エラー:不正なコマンドです。"},
        {" version", -1, "エラー:不正なコマンドです。"},
        {"version\t", -1, "エラー:不正なコマンドです。"},
        {" ", -1, "エラー:不正なコマンドです。"},
        {"mkdirx a", -1, "エラー:不正なコマンドです。"},
        {"getini", -1, "エラー:引数が足りません。"},
        {"getini ", -1, "エラー:引数が足りません。"},
        {"getini a.ini", -1, "エラー:引数が足りません。"},
        {"getini a.ini,sec", -1, "エラー:引数が足りません。"},
        {"setini a.ini,sec", -1, "エラー:引数が足りません。"},
        {"getini ,,", -1, "エラー:パスがありません。"},
        {"setini ,a,b,c", -1, "エラー:パスがありません。"},
        {"getini x.ini,sec,key", 0, "失敗：ファイルがありません。"},
        {"getini x.ini,sec,key,more", 0, "失敗：ファイルがありません。"},
        {"mkdir", -1, "エラー:パスがありません。"},
    };
    for (const auto& c : cases) {
        const Reply r = call(c.parameter);
        EXPECT_EQ(r.ret, 0);
        EXPECT_EQ(r.code, c.code) << (c.parameter ? c.parameter : "(null)");
        EXPECT_EQ(r.text, CharCnv::toAnsi(c.text)) << (c.parameter ? c.parameter : "(null)");
    }
    EXPECT_TRUE(entries().empty());
}

TEST_F(Dispatch, FieldsReachTheCommandsUntrimmed)
{
    EXPECT_EQ(call("setini a.ini, sec, key, v,dropped").code, 1);
    EXPECT_EQ(readBytes("a.ini"), "[ sec]\r\n key= v\r\n\r\n");
    // Reading trims keys and values, but not a section name inside its brackets.
    EXPECT_EQ(call("getini a.ini, sec,key").text, "v");
    EXPECT_EQ(call("getini a.ini, sec, key").text, "");
    EXPECT_EQ(call("getini a.ini,sec,key").text, "");
    EXPECT_EQ(call("setini a.ini,s,k").code, 1);
    EXPECT_EQ(call("setini a.ini,s,e,").code, 1);
    EXPECT_EQ(readBytes("a.ini"), "[ sec]\r\nkey=v\r\n\r\n[s]\r\ne=\r\nk=\r\n\r\n");
    EXPECT_EQ(call("putlog x,y").code, 1);
    EXPECT_EQ(readBytes("log.log"), "x,y\r\n");
    EXPECT_EQ(call("mkdir a,b").code, 1);
    EXPECT_TRUE(std::filesystem::is_directory("a,b"));
}

TEST_F(Dispatch, FileFailuresBecomeMinusTwo)
{
    std::filesystem::create_directory("log.log");
    std::vector<char> buffer(2048, '\xCC');
    std::int32_t code = 0;
    NScrPlugInMain(0, 0, "putlog hello", &code, buffer.data());
    EXPECT_EQ(code, -2);
    const std::string expected = CharCnv::toAnsi("例外:") + "log.log: " + systemErrorText(5);
    EXPECT_EQ(std::string(buffer.data()), expected);
}

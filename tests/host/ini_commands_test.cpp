// getini and setini end to end: replies, saved bytes, peers, atomic saves.
#include <windows.h>

#include <thread>

#include "harness.h"

// The two fixtures add nothing to HostTest; they only give the read and the write tests separate
// suite names.
class Getini : public HostTest {};
class Setini : public HostTest {};

// Code 0 means no file, -1 a path that cannot be read as a file, and 1 a file that was read. An
// absent section or key still gives 1 with an empty text, so a caller cannot tell it from an entry
// whose value is empty.
TEST_F(Getini, Replies)
{
    const Reply missing = call("getini a.ini,s,k");
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(missing.text, ansi("失敗：ファイルがありません。"));
    std::filesystem::create_directory("d.ini");
    const Reply dir = call("getini d.ini,s,k");
    EXPECT_EQ(dir.code, -1);
    EXPECT_EQ(dir.text, ansi("エラー：読み込めません。"));
    writeBytes("empty.ini", "");
    // One file serves the table below: spaces around key and value are trimmed, so "bgm = on "
    // gives "on", while bgm and BGM stay two keys. In the requests, " bgm" is trimmed too, and a
    // field after the key is ignored.
    writeBytes("a.ini", "; comment\r\n[Sound]\r\nbgm = on \r\nBGM=upper\r\nempty=\r\n");
    const struct {
        const char* request;
        const char* text;
    } cases[] = {
        {"getini empty.ini,Sound,bgm", ""}, {"getini a.ini,Missing,bgm", ""}, {"getini a.ini,Sound,missing", ""},
        {"getini a.ini,Sound,bgm", "on"},   {"getini a.ini,Sound,BGM", "upper"}, {"getini a.ini,sound,bgm", ""},
        {"getini a.ini,Sound, bgm", "on"},    {"getini a.ini,Sound,empty", ""},    {"getini a.ini,Sound,bgm,x", "on"},
    };
    for (const auto& c : cases) {
        const Reply r = call(c.request);
        EXPECT_EQ(r.code, 1) << c.request;
        EXPECT_EQ(r.text, c.text) << c.request;
    }
}

TEST_F(Getini, RefusedPathNeverLooksAtTheFile)
{
    // The file exists and holds the requested key, so a path check made after the read would
    // answer "v" instead of the refusal.
    writeBytes("a..b.ini", "[s]\r\nk=v\r\n");
    EXPECT_EQ(call("getini a..b.ini,s,k").text, ansi("エラー:上位階層へのパスは指定できません。"));
    EXPECT_EQ(call("getini C:a.ini,s,k").code, -1);
    EXPECT_EQ(call("setini /a.ini,s,k,v").code, -1);
    // The listing also shows that the refused setini created nothing.
    EXPECT_EQ(entries(), std::vector<std::string>{"a..b.ini"});
}

TEST_F(Setini, CreatesRewritesAndRefuses)
{
    const Reply created = call("setini a.ini,Sound,bgm,on");
    EXPECT_EQ(created.code, 1);
    EXPECT_EQ(created.text, "ok");
    EXPECT_EQ(readBytes("a.ini"), "[Sound]\r\nbgm=on\r\n\r\n");
    // Without a value field the entry is saved with an empty value. In the next request the value
    // is all that follows the third comma, so "off,kept" stays whole.
    EXPECT_EQ(call("setini a.ini,Sound,voice").code, 1);
    EXPECT_EQ(call("setini a.ini,Sound,bgm,off,kept").code, 1);
    EXPECT_EQ(readBytes("a.ini"), "[Sound]\r\nbgm=off,kept\r\nvoice=\r\n\r\n");
    EXPECT_EQ(call("getini a.ini,Sound,bgm").text, "off,kept");

    std::filesystem::create_directory("d.ini");
    const Reply dir = call("setini d.ini,s,k,v");
    EXPECT_EQ(dir.code, -1);
    EXPECT_EQ(dir.text, ansi("エラー：書き込めません。"));

    // The parent directory is not created. This failure carries the system's message and -2,
    // unlike the directory above, which gets a fixed text and -1.
    const Reply missingDir = call("setini no\\a.ini,s,k,v");
    EXPECT_EQ(missingDir.code, -2);
    EXPECT_EQ(missingDir.text, failureReply("no\\a.ini", ERROR_PATH_NOT_FOUND));
    if (japaneseCodePage()) {
        // The path of a failure reads in the code page, as the request gave it.
        const Reply japanese = call(ansi("setini no\\設定.ini,a,b,c"));
        EXPECT_EQ(japanese.code, -2);
        EXPECT_EQ(japanese.text, failureReply("no\\\x90\xDD\x92\xE8.ini", ERROR_PATH_NOT_FOUND));
    }
    // Neither failed save left a temporary file or a directory "no" behind.
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.ini", "d.ini"}));
    EXPECT_TRUE(std::filesystem::is_empty("d.ini"));
}

TEST_F(Setini, SavedOrderFollowsTheTable)
{
    // Sections: Window (bucket 24), then Sound and User (bucket 41, User lower).
    for (const char* r : {"setini a.ini,User,k,1", "setini a.ini,Sound,k,2", "setini a.ini,Window,k,3"})
        ASSERT_EQ(call(r).code, 1);
    // Window was saved last but comes first, because its bucket is lower. User and Sound share a
    // bucket and stand in the order they were first saved; b.ini swaps them to show it.
    EXPECT_EQ(readBytes("a.ini"), "[Window]\r\nk=3\r\n\r\n[User]\r\nk=1\r\n\r\n[Sound]\r\nk=2\r\n\r\n");
    for (const char* r : {"setini b.ini,Window,k,1", "setini b.ini,Sound,k,2", "setini b.ini,User,k,3"})
        ASSERT_EQ(call(r).code, 1);
    EXPECT_EQ(readBytes("b.ini"), "[Window]\r\nk=1\r\n\r\n[Sound]\r\nk=2\r\n\r\n[User]\r\nk=3\r\n\r\n");
    // Keys path, bgm, voice share a bucket: each save re-reads the file in
    // its saved order, so the order settles as the table makes it.
    for (const char* r : {"setini c.ini,S,path,p", "setini c.ini,S,bgm,b", "setini c.ini,S,voice,v"})
        ASSERT_EQ(call(r).code, 1);
    EXPECT_EQ(readBytes("c.ini"), "[S]\r\npath=p\r\nbgm=b\r\nvoice=v\r\n\r\n");
    for (const char* r : {"setini e.ini,S,voice,v", "setini e.ini,S,bgm,b", "setini e.ini,S,path,p"})
        ASSERT_EQ(call(r).code, 1);
    // The same three keys as in c.ini, saved in reverse, come out in reverse, so the order within
    // a bucket is not alphabetical.
    EXPECT_EQ(readBytes("e.ini"), "[S]\r\nvoice=v\r\nbgm=b\r\npath=p\r\n\r\n");
}

TEST_F(Setini, DropsCommentsBlankLinesAndSpacing)
{
    // Three kinds of line end are mixed here, a lone \r after j=2 among them. The key before the
    // first section is lost, "[]" opens no section, so j=2 still belongs to s, and "#x" is no
    // comment but a key without a value, saved as "#x=".
    writeBytes("a.ini", "; head\r\n\r\norphan=1\n[s]\n  k  =  v  \n#x\n[]\nj=2\r[t]\r\n");
    EXPECT_EQ(call("setini a.ini,t,n,1").code, 1);
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nj=2\r\nk=v\r\n#x=\r\n\r\n[t]\r\nn=1\r\n\r\n");
}

TEST_F(Setini, JapaneseSectionKeyAndValue)
{
    REQUIRE_932();
    EXPECT_EQ(call(ansi("setini 設定.ini,音声,音量,最大")).code, 1);
    EXPECT_EQ(readBytes(u8path("設定.ini")), ansi("[音声]\r\n音量=最大\r\n\r\n"));
    // The comparison above converts its text just as the request was converted, so an error in
    // that step would cancel out; the literal bytes do not depend on it.
    EXPECT_EQ(readBytes(u8path("設定.ini")), "[\x89\xB9\x90\xBA]\r\n\x89\xB9\x97\xCA=\x8D\xC5\x91\xE5\r\n\r\n");
    EXPECT_EQ(call(ansi("getini 設定.ini,音声,音量")).text, ansi("最大"));
    // The ideographic space is not trimmed.
    EXPECT_EQ(call(ansi("setini 設定.ini,音声,表,　値")).code, 1);
    EXPECT_EQ(call(ansi("getini 設定.ini,音声,表")).text, ansi("　値"));
}

TEST_F(Setini, PlatformProfileApiReadsWhatWeWrite)
{
    ASSERT_EQ(call("setini a.ini,Sound,bgm,on").code, 1);
    ASSERT_EQ(call("setini a.ini,Sound,voice,off").code, 1);
    ASSERT_EQ(call("setini a.ini,User,name,molu").code, 1);
    // The profile functions look for a bare file name in the Windows directory, so they need the
    // full path.
    const std::string path = (dir() / "a.ini").string();
    char value[64];
    // The default is an empty string, so an entry the system cannot find fails the comparison
    // below.
    GetPrivateProfileStringA("Sound", "bgm", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "on");
    GetPrivateProfileStringA("Sound", "voice", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "off");
    GetPrivateProfileStringA("User", "name", "", value, sizeof value, path.c_str());
    EXPECT_STREQ(value, "molu");
}

TEST_F(Setini, WeReadWhatThePlatformProfileApiWrites)
{
    writeBytes("p.ini", "; written by hand\r\n\r\n[Sound]\r\n; note\r\nvolume=3\r\n\r\n");
    const std::string path = (dir() / "p.ini").string();
    ASSERT_TRUE(WritePrivateProfileStringA("Sound", "bgm", "on", path.c_str()));
    ASSERT_TRUE(WritePrivateProfileStringA("Other", "key", "a value", path.c_str()));
    // The result is not checked, because a flush returns zero even when it works.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());  // flush the profile cache
    EXPECT_EQ(call("getini p.ini,Sound,bgm").text, "on");
    // This entry stands after a comment inside its section, in the part written by hand.
    EXPECT_EQ(call("getini p.ini,Sound,volume").text, "3");
    EXPECT_EQ(call("getini p.ini,Other,key").text, "a value");
}

TEST_F(Setini, HeldFileKeepsItsBytesAndNoTemporaryRemains)
{
    writeBytes("a.ini", "[s]\r\nk=old\r\n\r\n");
    const Reply r = callWhileHeld(L"a.ini", "setini a.ini,s,k,new");
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("a.ini", ERROR_SHARING_VIOLATION));
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=old\r\n\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
    // The same request succeeds once the file is released, so the failed save left nothing that
    // blocks the next one.
    EXPECT_EQ(call("setini a.ini,s,k,new").code, 1);
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=new\r\n\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(Setini, WaitsForAReaderThatDoesNotShareDeletion)
{
    // As the C runtime's fopen(..., "rb") holds a file: reading and writing
    // shared, deletion not, so nothing can rename over it. The save waits for
    // it as for any reader, up to a second, and then fails with its error.
    const struct {
        // 300 ms ends well inside the one-second wait, so the save succeeds; 2000 ms outlasts it,
        // so the save fails.
        DWORD heldMilliseconds;
        std::int32_t code;
    } cases[] = {{300, 1}, {2000, -2}};
    for (const auto& c : cases) {
        writeBytes("h.ini", "[s]\r\nk=old\r\n\r\n");
        const HANDLE held = CreateFileW(L"h.ini", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // This must stop the test before the thread starts: returning with an unjoined std::thread
        // would end the process.
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        std::thread closer([&] {
            Sleep(c.heldMilliseconds);
            CloseHandle(held);
        });
        const Reply r = call("setini h.ini,s,k,new");
        // In the 2000 ms case the call returns while the file is still held. Joining here makes
        // sure that the handle is closed before the next round rewrites the file, and that the
        // captured locals outlive the thread.
        closer.join();
        EXPECT_EQ(r.code, c.code) << c.heldMilliseconds;
        if (c.code == 1) {
            EXPECT_EQ(readBytes("h.ini"), "[s]\r\nk=new\r\n\r\n");
        } else {
            EXPECT_EQ(r.text, failureReply("h.ini", ERROR_SHARING_VIOLATION));
            EXPECT_EQ(readBytes("h.ini"), "[s]\r\nk=old\r\n\r\n");
        }
        EXPECT_EQ(entries(), std::vector<std::string>{"h.ini"}) << c.heldMilliseconds;
    }
}

TEST_F(Setini, ReadOnlyFileIsRefusedAndKept)
{
    writeBytes("a.ini", "[s]\r\nk=old\r\n\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"a.ini", FILE_ATTRIBUTE_READONLY));
    const Reply r = call("setini a.ini,s,k,new");
    // Reset ahead of the checks, so that nothing later meets a read-only file.
    SetFileAttributesW(L"a.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(r.code, -2);
    EXPECT_EQ(r.text, failureReply("a.ini", ERROR_ACCESS_DENIED));
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=old\r\n\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(Setini, HiddenFileStaysHidden)
{
    writeBytes("a.ini", "[s]\r\nk=old\r\n\r\n");
    ASSERT_TRUE(SetFileAttributesW(L"a.ini", FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(call("setini a.ini,s,k,new").code, 1);
    // Read before the next line resets the attributes, or the check would see only the reset.
    const DWORD attributes = GetFileAttributesW(L"a.ini");
    SetFileAttributesW(L"a.ini", FILE_ATTRIBUTE_NORMAL);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(readBytes("a.ini"), "[s]\r\nk=new\r\n\r\n");
}

// Files in the encodings that editors write, through the DLL: read, and
// saved back, in their own encoding; and the platform's own INI calls agree.
#include <windows.h>

#include "../common/encoded_files.h"
#include "harness.h"

class Encodings : public HostTest {};

TEST_F(Encodings, FilesAreReadAndSavedInTheirOwnEncoding)
{
    const bool cp932 = japaneseCodePage();
    const std::string refused = ansi("エラー：文字コードが違うため書き込めません。");
    for (const encoded::File& f : encoded::files()) {
        const encoded::At& at = cp932 ? f.at932 : f.at1252;
        writeBytes("a.ini", f.bytes);
        EXPECT_EQ(call("getini a.ini,s,k").text, ansi(at.value)) << f.what;
        if (cp932) {
            EXPECT_EQ(call("getini a.ini,s," + ansi("名")).text, ansi(f.named)) << f.what;
        }
        const Reply set = call("setini a.ini,s,n,v");
        if (at.saved.empty()) {
            EXPECT_EQ(set.code, -1) << f.what;
            EXPECT_EQ(set.text, refused) << f.what;
            EXPECT_EQ(readBytes("a.ini"), f.bytes) << f.what;
            continue;
        }
        EXPECT_EQ(set.text, "ok") << f.what;
        EXPECT_EQ(readBytes("a.ini"), at.saved) << f.what;
        EXPECT_EQ(call("setini a.ini,s,n2,w").text, "ok") << f.what;
        EXPECT_EQ(call("getini a.ini,s,n").text, "v") << f.what;
        EXPECT_EQ(call("getini a.ini,s,n2").text, "w") << f.what;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"a.ini"});
}

TEST_F(Encodings, TheSystemsOwnCallsReadAndWriteTheSameUtf16Files)
{
    // A key and a value that the ANSI code page holds, beyond ASCII.
    const bool cp932 = japaneseCodePage();
    const std::string key = cp932 ? "名" : "clé", value = cp932 ? "前" : "é";
    const std::wstring wideKey = cp932 ? L"\u540D" : L"cl\u00E9", wideValue = cp932 ? L"\u524D" : L"\u00E9";
    const std::wstring path = (std::filesystem::current_path() / L"u.ini").wstring();
    wchar_t buffer[64];

    // Saved by the plug-in, read by the system.
    writeBytes("u.ini", encoded::le(u"\uFEFF[s]\r\nk=v\r\n\r\n"));
    ASSERT_EQ(call("setini u.ini,s," + ansi(key) + "," + ansi(value)).text, "ok");
    ASSERT_EQ(readBytes("u.ini").substr(0, 2), "\xFF\xFE");
    EXPECT_GT(GetPrivateProfileStringW(L"s", wideKey.c_str(), L"", buffer, 64, path.c_str()), 0u);
    EXPECT_EQ(std::wstring(buffer), wideValue);
    GetPrivateProfileStringW(L"s", L"k", L"", buffer, 64, path.c_str());
    EXPECT_EQ(std::wstring(buffer), L"v");

    // Written by the system, read and saved by the plug-in.
    writeBytes("w.ini", encoded::le(u"\uFEFF"));
    const std::wstring written = (std::filesystem::current_path() / L"w.ini").wstring();
    ASSERT_TRUE(WritePrivateProfileStringW(L"s", wideKey.c_str(), wideValue.c_str(), written.c_str()));
    WritePrivateProfileStringW(nullptr, nullptr, nullptr, written.c_str());  // flushes; answers 0 by design
    EXPECT_EQ(call("getini w.ini,s," + ansi(key)).text, ansi(value));
    EXPECT_EQ(call("setini w.ini,s,k,v").text, "ok");
    EXPECT_EQ(readBytes("w.ini").substr(0, 2), "\xFF\xFE");
    GetPrivateProfileStringW(L"s", wideKey.c_str(), L"", buffer, 64, written.c_str());
    EXPECT_EQ(std::wstring(buffer), wideValue);
}

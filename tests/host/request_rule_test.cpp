// A setini is acknowledged only when a getini of the same fields gives its
// value back (but for white space at the value's ends); anything else is
// refused before the file is touched. Each case runs on no file, on a file in
// the saved form and on a hand-written one.
#include <functional>
#include <utility>

#include "harness.h"

namespace {

const char* const kBadCharacter = "エラー：書き込めない文字が含まれています。";
const char* const kNoSection = "エラー：セクション名がありません。";
const char* const kNoKey = "エラー：キーがありません。";
const char* const kTooLong = "エラー：値が長すぎます。";

std::string trimmed(const std::string& s)
{
    const char* const space = " \t\n\v\f\r";
    const std::size_t begin = s.find_first_not_of(space);
    return begin == std::string::npos ? "" : s.substr(begin, s.find_last_not_of(space) - begin + 1);
}

struct Fields {
    std::string section, key, value;
};

// Section, key, and the value: the rest, commas included (UTF-8).
Fields fieldsOf(const std::string& argument)
{
    const std::size_t a = argument.find(','), b = argument.find(',', a + 1);
    return {argument.substr(0, a), argument.substr(a + 1, b - a - 1),
            b == std::string::npos ? "" : argument.substr(b + 1)};
}

class RequestRule : public HostTest {
protected:
    // The files a case starts from: none, the saved form, hand-written.
    void eachStart(const std::string& saved, const std::string& handWritten,
                   const std::function<void(const char*, const std::string*)>& run)
    {
        std::filesystem::remove("a.ini");
        run("no file", nullptr);
        for (const auto& [name, bytes] : {std::pair<const char*, const std::string*>{"saved form", &saved},
                                          {"hand-written", &handWritten}}) {
            writeBytes("a.ini", *bytes);
            run(name, bytes);
        }
    }
};

}  // namespace

TEST_F(RequestRule, RefusesWhatAReadWouldNotGiveBack)
{
    const struct {
        std::string argument;  // after "setini a.ini,", UTF-8
        const char* text;
    } cases[] = {
        {"s,k,x\r\n[evil]\r\nk2=y", kBadCharacter},
        {"s\rt,k,v", kBadCharacter},
        {"s\nt,k,v", kBadCharacter},
        {"s\r\nt,k,v", kBadCharacter},
        {"s,k\rj,v", kBadCharacter},
        {"s,k\nj,v", kBadCharacter},
        {"s,k\r\nj,v", kBadCharacter},
        {"s,k,v\rw", kBadCharacter},
        {"s,k,v\nw", kBadCharacter},
        {"s,k,v\r\nw", kBadCharacter},
        {"s,k,v\r\n", kBadCharacter},
        {"s,k,a=b", kBadCharacter},
        {"s,k,YWJj==", kBadCharacter},
        {"s,k=j,v", kBadCharacter},
        {"s,k,[注意]", kBadCharacter},
        {"s,a[,b]", kBadCharacter},
        {"s,;k,v", kBadCharacter},
        {"s, \t;k,v", kBadCharacter},
        {",k,v", kNoSection},
        {",,v", kNoSection},
        {"s,,v", kNoKey},
        {"s, \t,v", kNoKey},
        {"s,\r\n,v", kNoKey},
        {"s,k," + std::string(1024, 'x'), kTooLong},
        {"s,k, " + std::string(1024, 'x'), kTooLong},
    };
    const std::string saved = "[s]\r\nk=v\r\n\r\n", handWritten = "; c\r\n[s]\r\nk = v\r\n";
    for (const auto& c : cases) {
        eachStart(saved, handWritten, [&](const char* start, const std::string* before) {
            const Reply r = call(ansi("setini a.ini," + c.argument));
            EXPECT_EQ(r.code, -1) << c.argument << " on " << start;
            EXPECT_EQ(r.text, ansi(c.text)) << c.argument << " on " << start;
            if (before) {
                EXPECT_EQ(readBytes("a.ini"), *before) << c.argument << " on " << start;
            }
            EXPECT_EQ(entries(), before ? std::vector<std::string>{"a.ini"} : std::vector<std::string>{})
                << c.argument << " on " << start;
        });
    }
}

TEST_F(RequestRule, WhatIsAcknowledgedIsReadBack)
{
    const struct {
        std::string argument;  // after "setini a.ini,", UTF-8
        std::string line;      // the entry's line as saved
    } cases[] = {
        {"Game,name,山田, 太郎", "name=山田, 太郎"},
        {"s,k,a,b,,c,", "k=a,b,,c,"},
        {" Sound , bgm , on ", "bgm= on "},
        {"s,\tk j\t,v", "k j=v"},
        {"s,k;,a;b", "k;=a;b"},
        {"s,k,[x", "k=[x"},
        {"s,k,x]", "k=x]"},
        {"s,k,]x[", "k=]x["},
        {"s,]k,[v", "]k=[v"},
        {"s,k", "k="},
        {"s,k,#x", "k=#x"},
        {"[s],k,v", "k=v"},
        {"s,k," + std::string(1023, 'x'), "k=" + std::string(1023, 'x')},
        {"s,k, " + std::string(1023, 'x') + " ", "k= " + std::string(1023, 'x') + " "},
    };
    for (const auto& c : cases) {
        const Fields f = fieldsOf(c.argument);
        const std::string key = trimmed(f.key);
        const std::string saved = ansi("[" + f.section + "]\r\n" + key + "=old\r\n\r\n");
        const std::string handWritten = ansi("# note\r\n[" + f.section + "]\r\n  " + key + " = old\r\n");
        const std::string after = ansi("[" + f.section + "]\r\n" + c.line + "\r\n\r\n");
        eachStart(saved, handWritten, [&](const char* start, const std::string*) {
            const Reply r = call(ansi("setini a.ini," + c.argument));
            EXPECT_EQ(r.code, 1) << c.argument << " on " << start;
            EXPECT_EQ(r.text, "ok") << c.argument << " on " << start;
            EXPECT_EQ(readBytes("a.ini"), after) << c.argument << " on " << start;
            // The same fields read it back, and so does the key as the file
            // holds it.
            for (const std::string& k : {f.key, key}) {
                const Reply back = call(ansi("getini a.ini," + f.section + "," + k));
                EXPECT_EQ(back.code, 1) << c.argument << " on " << start;
                EXPECT_EQ(back.text, ansi(trimmed(f.value))) << c.argument << " on " << start;
            }
        });
    }
}

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "charcnv.h"
#include "file.h"
#include "ini.h"
#include "inplace_check.h"
#include "lookup_check.h"
#include "testutil.h"

using namespace std::string_literals;

namespace {

void same(std::string_view s, std::pmr::string& out) { out.append(s); }
std::pmr::string keep(std::pmr::string s) { return s; }

// The document as (section, [(key, value)]) in save order.
using Dump = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

Dump parsed(const std::string& content)
{
    ConfigIni ini(same, keep);
    ini.parse(content);
    // Read the order back from the saved bytes, which are in save order.
    Dump dump;
    const std::string bytes = ini.serialize();
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", pos);
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 2;
        if (line.empty())
            continue;
        if (line[0] == '[' && line.back() == ']' && (dump.empty() || line.find('=') == std::string::npos))
            dump.push_back({line.substr(1, line.size() - 2), {}});
        else {
            const std::size_t eq = line.find('=');
            dump.back().second.push_back({line.substr(0, eq), line.substr(eq + 1)});
        }
    }
    return dump;
}

}  // namespace

TEST(ConfigIni, LineGrammar)
{
    ConfigIni ini(same, keep);
    const struct {
        std::string line;
        bool comment, section;
        std::string name, key, value;
    } cases[] = {
        {"; note", true, false, "", "; note", ""},
        {" \t;x=1", true, false, "", ";x", "1"},
        {" \t\v\f", true, false, "", "", ""},
        {"# hash", false, false, "", "# hash", ""},
        {"key=value", false, false, "", "key", "value"},
        {" key \t= \tvalue ", false, false, "", "key", "value"},
        {"a b = c d", false, false, "", "a b", "c d"},
        {"key=", false, false, "", "key", ""},
        {"=value", false, false, "", "", "value"},
        {"k=v1=v2", false, false, "", "k", "v1"},
        {"k==v", false, false, "", "k", ""},
        {"bare", false, false, "", "bare", ""},
        {"k=v;not a comment", false, false, "", "k", "v;not a comment"},
        {"\u3000k\u3000=\u3000v", false, false, "", "\u3000k\u3000", "\u3000v"},
        {"[Sound]", false, true, "Sound", "[Sound]", ""},
        {"  [ spaced ]  ", false, true, " spaced ", "[ spaced ]", ""},
        {"[]", false, true, "", "[]", ""},
        {"[ ]", false, true, " ", "[ ]", ""},
        {"x[a][b]y", false, true, "a][b", "x[a][b]y", ""},
        {"k=[v]", false, true, "v", "k", "[v]"},
        {"]a[", false, false, "", "]a[", ""},
        {"[open", false, false, "", "[open", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ini.isComment(c.line), c.comment);
        EXPECT_EQ(ini.isSectionLine(c.line), c.section);
        if (c.section)
            EXPECT_EQ(ini.sectionNameOf(c.line), c.name);
        else
            EXPECT_THROW(ini.sectionNameOf(c.line), AssertionFailure);
        EXPECT_EQ(ini.keyOf(c.line), c.key);
        EXPECT_EQ(ini.valueOf(c.line), c.value);
    }
    EXPECT_EQ(ini.keyOf(""), "");
    EXPECT_EQ(ini.valueOf(""), "");
}

TEST(ConfigIni, ParseRules)
{
    const struct {
        std::string content;
        Dump expected;
    } cases[] = {
        {"", {}},
        {"\r\n \t\r\n; only comments\n", {}},
        {"k=v\r\n[s]\r\na=1\r\n", {{"s", {{"a", "1"}}}}},
        {"[s]\r\n#x\r\n", {{"s", {{"#x", ""}}}}},
        {"[a]\n[]\nk=v\n", {{"a", {{"k", "v"}}}}},
        {"[]\nk=v\n", {}},
        {"[ ]\nk=v\n", {{" ", {{"k", "v"}}}}},
        {"[s]\nk=1\nk=2\n", {{"s", {{"k", "2"}}}}},
        {"[s]\na=1\n[s]\nb=2\n", {{"s", {{"b", "2"}}}}},
        {"[s]\r\na=1\rb=2\nc=3\n\rd=4", {{"s", {{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", "4"}}}}},
        {"[s]\n=v\n", {{"s", {}}}},
        {"[s]\nk=[v]\nx=1\n", {{"s", {}}, {"v", {{"x", "1"}}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.content));
        EXPECT_EQ(parsed(c.content), c.expected);
        ConfigIni ini(same, keep);
        EXPECT_EQ(ini.parse(c.content), !c.expected.empty());
    }
}

namespace {

// The reading rules written out plainly, one std::string call per rule, as a
// reference for the reader's word-at-a-time scanning.
std::string referenceSaved(const std::string& text)
{
    const std::string ws = " \t\n\v\f\r";
    auto strip = [&](const std::string& s) {
        const std::size_t b = s.find_first_not_of(ws);
        return b == std::string::npos ? std::string() : s.substr(b, s.find_last_not_of(ws) - b + 1);
    };
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(line);
            line.clear();
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            line.push_back(text[i]);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    ConfigIni ini(same, keep);
    std::string current;
    for (const std::string& l : lines) {
        const std::string lead = l.substr(std::min(l.size(), l.find_first_not_of(ws)));
        if (lead.empty() || lead[0] == ';')
            continue;
        const std::size_t open = l.find('['), close = l.rfind(']');
        if (open != std::string::npos && close != std::string::npos && open < close) {
            const std::string name = l.substr(open + 1, close - open - 1);
            if (!name.empty()) {
                ini.addSection(std::make_unique<Section>(name));
                current = name;
            }
            continue;
        }
        if (current.empty())
            continue;
        const std::size_t eq = l.find('=');
        const std::string key = strip(l.substr(0, eq));
        if (key.empty())
            continue;
        const std::string value =
            eq == std::string::npos ? "" : strip(l.substr(eq + 1, l.find('=', eq + 1) - eq - 1));
        ini.getSection(current).set(key, value);
    }
    return ini.serialize();
}

}  // namespace

TEST(ConfigIni, ParseAgreesWithAPlainReadingOfTheRules)
{
    // Lines of every length around the eight-byte steps, from an alphabet
    // of the characters the rules look at, lead bytes of code page 932 and
    // bytes with the high bit set included.
    const std::string alphabet = "ab =[];\r\n\t\x82\xA0\x8A\x0B\x80\xFF";
    std::mt19937 rng(5);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t length = rng() % 120;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(rng() % 3 == 0 ? alphabet[rng() % alphabet.size()] : static_cast<char>('c' + rng() % 4));
        if (round % 2 == 0)
            text = "[s]\r\n" + text;
        ConfigIni ini(same, keep);
        ini.parse(text);
        ASSERT_EQ(ini.serialize(), referenceSaved(text)) << "text: " << text;
    }
}

TEST(ConfigIni, ParseReplacesTheWholeDocument)
{
    ConfigIni ini(same, keep);
    ini.parse("[a]\nk=v\n");
    ini.parse("[b]\n");
    EXPECT_FALSE(ini.hasSection("a"));
    EXPECT_TRUE(ini.hasSection("b"));
    EXPECT_EQ(ini.sectionCount(), 1u);
    EXPECT_THROW(ini.getSection("a"), AssertionFailure);
}

TEST(ConfigIni, SaveLayoutAndOrder)
{
    ConfigIni ini(same, keep);
    for (const char* name : {"User", "Sound", "Window"})
        ini.addSection(std::make_unique<Section>(name));
    for (const char* key : {"path", "bgm", "voice"})
        ini.getSection("Sound").set(key, std::string(key) + "1");
    EXPECT_EQ(ini.serialize(),
              "[Window]\r\n\r\n"
              "[User]\r\n\r\n"
              "[Sound]\r\npath=path1\r\nbgm=bgm1\r\nvoice=voice1\r\n\r\n");

    ConfigIni other(same, keep);
    for (const char* name : {"Window", "Sound", "User"})
        other.addSection(std::make_unique<Section>(name));
    EXPECT_EQ(other.serialize(), "[Window]\r\n\r\n[Sound]\r\n\r\n[User]\r\n\r\n");

    other.removeSection("Sound");
    other.removeSection("absent");
    EXPECT_EQ(other.serialize(), "[Window]\r\n\r\n[User]\r\n\r\n");
    other.clear();
    EXPECT_EQ(other.serialize(), "");
}

TEST(ConfigIni, AddSectionReplacesBySectionName)
{
    ConfigIni ini(same, keep);
    auto first = std::make_unique<Section>("s");
    first->set("old", "1");
    ini.addSection(std::move(first));
    ini.addSection(std::make_unique<Section>("s"));
    EXPECT_EQ(ini.sectionCount(), 1u);
    EXPECT_FALSE(ini.getSection("s").has("old"));
}

// Random documents within the round-trip conditions survive save then load.
class ConfigIniFiles : public ScratchDirTest {};

TEST_F(ConfigIniFiles, SaveThenLoadRoundTrips)
{
    std::mt19937 rng(2024);
    const bool japanese = japaneseCodePage();
    std::vector<std::string> alphabet = {"a", "b", "Z", "0", " ", "_", "-", ";", "[", "]", "#", ".", "\t"};
    if (japanese)  // characters that code page 932 carries both ways
        alphabet.insert(alphabet.end(), {"あ", "日本", "ｱ", "\u3000", "表"});
    auto text = [&](std::size_t maxLen, bool inner) {
        std::string s;
        const std::size_t n = rng() % (maxLen + 1);
        for (std::size_t i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        if (!inner)
            return s;
        // No whitespace at either end, no "[" before a later "]", no leading ";".
        while (!s.empty() && (s[0] == ' ' || s[0] == '\t' || s[0] == ';'))
            s.erase(0, 1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.pop_back();
        return s;
    };
    // An entry line must not hold a "[" before a later "]".
    auto entryLine = [](const std::string& key, const std::string& value) {
        const std::string line = key + "=" + value;
        const std::size_t open = line.find('[');
        return open == std::string::npos || line.find(']', open) == std::string::npos;
    };
    for (int doc = 0; doc < 300; ++doc) {
        ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
        const std::size_t sections = 1 + rng() % 5;
        for (std::size_t s = 0; s < sections; ++s) {
            std::string name = text(6, false);
            if (name.empty())
                name = "s";
            auto section = std::make_unique<Section>(name);
            const std::size_t entries = rng() % 6;
            for (std::size_t e = 0; e < entries; ++e) {
                std::string key = text(6, true);
                if (key.empty())
                    key = "k";
                const std::string value = text(8, true);
                if (entryLine(key, value))
                    section->set(key, value);
            }
            ini.addSection(std::move(section));
        }
        const std::string expected = ini.serialize();
        ASSERT_TRUE(ini.save("doc.ini"));
        EXPECT_EQ(readBytes("doc.ini"), expected);
        ConfigIni back(CharCnv::appendAnsi, CharCnv::fromAnsi);
        ASSERT_TRUE(back.load("doc.ini"));
        ASSERT_EQ(back.serialize(), expected) << "document " << doc;
    }
    EXPECT_EQ(entries(), std::vector<std::string>{"doc.ini"});
}

TEST_F(ConfigIniFiles, SavingWithoutSectionsRemovesTheFile)
{
    writeBytes("a.ini", "[s]\r\n");
    ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
    EXPECT_TRUE(ini.save("a.ini"));
    EXPECT_TRUE(ini.save("never.ini"));
    EXPECT_TRUE(entries().empty());
}

TEST_F(ConfigIniFiles, LoadFailureKeepsTheDocument)
{
    ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
    ini.parse("[keep]\n");
    EXPECT_THROW(ini.load("missing.ini"), FileException);
    EXPECT_TRUE(ini.hasSection("keep"));
}

TEST_F(ConfigIniFiles, FailedSaveLeavesNoTemporaryFile)
{
    ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
    ini.parse("[s]\nk=v\n");
    EXPECT_THROW(ini.save("missing-dir/a.ini"), FileException);
    std::filesystem::create_directory("dir.ini");
    EXPECT_THROW(ini.save("dir.ini"), FileException);
    EXPECT_EQ(entries(), std::vector<std::string>{"dir.ini"});
    EXPECT_TRUE(std::filesystem::is_empty("dir.ini"));
}

namespace {

// The readings a lookup can meet: the one the file's bytes choose, and the
// ANSI code page and UTF-8 whatever the bytes are.
std::string disagreementInAnyReading(const std::string& bytes)
{
    for (const FileEncoding encoding :
         {detectEncoding(bytes), FileEncoding{}, FileEncoding{FileEncoding::utf8, false}}) {
        const std::string d = lookupDisagreement(bytes, encoding);
        if (!d.empty())
            return d;
    }
    return "";
}

}  // namespace

TEST(FindIniValue, AgreesWithTheDocument)
{
    // What makes a reading in place go wrong: bytes of code page 932 whose
    // second byte is "[" or "]" (0x815B is a long vowel mark), a lead byte
    // before "=", a line end or the end of the file, a character with two
    // codes (0x8790 and 0x81E0), ill-formed UTF-8, a byte order mark inside
    // a value, sections met twice, and UTF-16.
    const std::string files[] = {
        "[s]\r\nk=v\r\n",
        "[s]\r\nk=\x81\x5B\x81\x5D\r\nj=1\r\n",
        "[\x83\x5B\x83\x5D]\r\n\x83\x5D=\x81\x5B\r\n[a\x81]b]\r\nk=v\r\n",
        "[s]\r\nk\x82=v\r\nj=w\r\n",
        "[s]\r\nk=\x82=v\r\n[t]\r\nk=\x82\nj=w\r\n",
        "[s]\r\nk=\x82\r\nj=w\r\n",
        "[s]\r\nk=w\x82",
        "[s]\r\n\x87\x90=nec\r\n\x81\xE0=jis\r\n[t]\r\n\x81\xE0=jis\r\n\x87\x90=nec\r\n",
        "[\x87\x90]\r\nk=1\r\n[\x81\xE0]\r\nj=2\r\n",
        // A section's name in brackets where the line is another section's
        // header, or an entry that the grammar reads as a header.
        "[t]\r\nk=1\r\nx=[s]\r\nk=2\r\n[[s]\r\nk=3\r\n [s] \r\nk=4\r\n[s]]\r\nk=5\r\n[s]x]\r\nk=6\r\n",
        "[s]\r\nk=1\r\n[t]\r\nk=2\r\n[s]\r\nj=3\r\n[]\r\nk=4\r\n",
        " [s] \rk = 1 = 2\n;k=3\n k =\r\n\xE6\x97\xA5=\xE6\x9C\xAC\n",
        "\xEF\xBB\xBF[s]\r\nk\xFF=v\xC3\r\n\xE3\x81=\xE3\x81\x82\r\n",
        "[s]\r\nk=\xEF\xBB\xBFx\r\n",
        "\xEF\xBB\xBFk=\xEF\xBB\xBF\r\n[\xEF\xBB\xBF]\r\nk=1\r\n",
        std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0v\0", 18),
        std::string("\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\0v", 18),
        "\xA0\xFD[\xB1]\r\n\x80=\xFE\xFF\r\n",
    };
    for (const std::string& file : files)
        EXPECT_EQ(disagreementInAnyReading(file), "") << testing::PrintToString(file);
}

TEST(FindIniValue, FindsKeysAmongLinesThatAllBeginAlike)
{
    // Keys that share their first and last bytes with many places of the
    // lines around them, at every alignment, and keys at the very end.
    std::string file = "[s]\r\n";
    for (int e = 0; e < 300; ++e)
        file += "key" + std::to_string(e) + "=key" + std::to_string(e % 7) + "y\r\nkk" + std::string(e % 9, 'k') + "=" +
                std::to_string(e) + "\r\n";
    file += "kyk=end\r\nk=last";
    for (const std::string key : {"key299", "key7", "key0y", "kk", "kkkkkkkkkk", "kyk", "k", "key1000"}) {
        ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
        ini.parse(file);
        EXPECT_EQ(FileText(std::pmr::string(file), FileEncoding{}).findValue("s", key), ini.getSection("s").get(key, ""))
            << key;
    }
    EXPECT_EQ(disagreementInAnyReading(file), "");
}

TEST(FindIniValue, AgreesWithTheDocumentOnTheFuzzCorpus)
{
    // The request corpus's file inputs: 0x01, the mark's index, the length,
    // then the file.
    static const char* const marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    std::size_t files = 0;
    for (const char* folder : {"ini", "request"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MOLU_FUZZ_CORPUS) / folder)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (std::string(folder) == "request") {
                if (bytes.size() < 3 || bytes[0] != '\x01')
                    continue;
                const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(bytes[2]), bytes.size() - 3);
                bytes = marks[static_cast<unsigned char>(bytes[1]) % 4] + bytes.substr(3, length);
            }
            ++files;
            EXPECT_EQ(disagreementInAnyReading(bytes), "") << entry.path();
        }
    }
    EXPECT_GE(files, 8u);
}

TEST(FindIniValue, AgreesWithTheDocumentOnRandomLines)
{
    // The characters that the grammar looks at, beside bytes that lead,
    // end or break characters of code page 932 and UTF-8.
    const std::string alphabet[] = {"[", "]", "=", ";", " ", "\t", "\r", "\n", "\r\n", "a", "k", "s",
                                    "\x81", "\x5B", "\x5D", "\x81\x5B", "\x83\x5D", "\x87\x90", "\x81\xE0",
                                    "\xE3\x81\x82", "\xC3", "\xFF", "\xA0", "\xB1", "\x80"};
    std::mt19937 rng(23);
    for (int round = 0; round < 400; ++round) {
        std::string file = round % 2 ? "[s]\r\n" : "";
        const std::size_t pieces = rng() % 40;
        for (std::size_t i = 0; i < pieces; ++i)
            file += alphabet[rng() % std::size(alphabet)];
        ASSERT_EQ(disagreementInAnyReading(file), "") << testing::PrintToString(file);
    }
}

namespace {

// The change in place against the whole save, in the readings a save can meet.
std::string inPlaceDisagreementInAnyReading(const std::string& bytes)
{
    for (const FileEncoding encoding :
         {detectEncoding(bytes), FileEncoding{}, FileEncoding{FileEncoding::utf8, false}}) {
        const std::string d = inplace_check::disagreementSavedOrNot(bytes, encoding);
        if (!d.empty())
            return d;
    }
    return "";
}

std::string resaved(const std::string& bytes)
{
    ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
    ini.parse(bytes);
    return ini.serialize();
}

}  // namespace

TEST(SetInPlace, GivesTheBytesOfAWholeSave)
{
    // Files in the saved form, and files one step from it: spaces around
    // "=", a lone LF, a comment, a key or a section met twice, a missing or
    // an extra empty line, sections and keys out of their saved order, an
    // empty value, marks, code page 932 characters whose second byte is "]"
    // or "=", and a character with two codes (0x8790 and 0x81E0).
    const std::string files[] = {
        "[s]\r\nk=v\r\n\r\n",
        "[s]\r\nk=\r\nj=1\r\n\r\n",
        "[s]\r\nk = v\r\n\r\n",
        "[s]\nk=v\n\n",
        "[s]\r\n;c\r\nk=v\r\n\r\n",
        "[s]\r\nk=v\r\nk=w\r\n\r\n",
        "[s]\r\nk=1\r\n\r\n[s]\r\nk=2\r\n\r\n",
        "[s]\r\nk=v\r\n",
        "[s]\r\nk=v\r\n\r\n\r\n",
        "[b]\r\nk=1\r\n\r\n[a]\r\nk=2\r\n\r\n",
        "[s]\r\nb=1\r\na=2\r\n\r\n",
        "[Window]\r\nw=1\r\n\r\n[Sound]\r\nbgm=on\r\n\r\n[User]\r\nname=x\r\n\r\n",
        "[s]\r\npath=1\r\nbgm=2\r\nvoice=3\r\n\r\n",
        "[s]\r\nk=\x83\x5D\x81\x81\r\n\x83\x5D=\x82\xA0\r\n\r\n",
        "[s]\r\n\x87\x90=nec\r\n\r\n[t]\r\n\x81\xE0=jis\r\n\r\n",
        "\xEF\xBB\xBF[s]\r\nk=\xE6\x97\xA5\xE6\x9C\xAC\r\n\r\n",
        std::string("\xFF\xFE[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0\r\0\n\0", 26),
        std::string("\xFE\xFF\0[\0s\0]\0\r\0\n\0k\0=\0v\0\r\0\n\0\r\0\n", 26),
    };
    for (const std::string& file : files)
        EXPECT_EQ(inPlaceDisagreementInAnyReading(file), "") << testing::PrintToString(file);
}

TEST(SetInPlace, TakesEveryKeyOfALargeSavedFile)
{
    // Past 392 entries the tables grow, and keys share buckets in trees
    // whose two orders differ: the keys of 7 sections, and 900 sections,
    // which the document visits in the other order. Names that differ in
    // their last digits alone have hashes in a row: those of the sections
    // are random letters, so that they share buckets.
    std::mt19937 rng(7);
    for (const int sections : {7, 900}) {
        for (const bool japanese : {false, true}) {
            ConfigIni ini(CharCnv::appendAnsi, CharCnv::fromAnsi);
            for (int s = 0; s < sections; ++s) {
                std::string name = "Section";
                while (name.size() < 14)
                    name += static_cast<char>('a' + rng() % 26);
                auto section = std::make_unique<Section>(name);
                for (int e = s; e < 3000; e += sections)
                    section->set("key" + std::to_string(e),
                                 (japanese ? "\xE6\x97\xA5 " : "value ") + std::to_string(e));
                ini.addSection(std::move(section));
            }
            // A file read back inserts its keys in its own order, which can
            // give the trees another shape: saved again until it stays.
            std::string saved = ini.serialize();
            for (std::string again; (again = resaved(saved)) != saved;)
                saved = again;
            std::size_t taken = 0;
            EXPECT_EQ(inplace_check::disagreement(saved, FileEncoding{}, taken), "");
            EXPECT_GE(taken, 60u * 3) << sections << japanese;
        }
    }
}

TEST(SetInPlace, GivesTheBytesOfAWholeSaveOnTheFuzzCorpusAndRandomLines)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(MOLU_FUZZ_CORPUS) / "ini"))
        EXPECT_EQ(inPlaceDisagreementInAnyReading(readBytes(entry.path())), "") << entry.path();
    const std::string alphabet[] = {"[", "]", "=", ";", " ", "\r\n", "\r\n", "\r\n", "\n", "a", "k", "s",
                                    "\x83\x5D", "\x87\x90", "\x81\xE0", "\xE3\x81\x82", "\xFF"};
    std::mt19937 rng(41);
    for (int round = 0; round < 300; ++round) {
        std::string file = "[s]\r\n";
        const std::size_t pieces = rng() % 40;
        for (std::size_t i = 0; i < pieces; ++i)
            file += alphabet[rng() % std::size(alphabet)];
        ASSERT_EQ(inPlaceDisagreementInAnyReading(file), "") << testing::PrintToString(file);
    }
}

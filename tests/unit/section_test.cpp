/*
 * Checks how a Section stores text by key and converts it on typed reads and writes. The read
 * tests take table rows of raw text and expected result, put each text under the key "k" through
 * withValue, and read it back with a default that shows when the fallback was used. The setter
 * tests go the other way and compare the stored text. The last test collects what write hands to
 * its callback, line by line.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config.h"

namespace {

// Stores the raw text under "k" with set, so the typed getters meet text that no typed setter
// would have produced.
std::unique_ptr<Section> withValue(const std::string& value)
{
    auto s = std::make_unique<Section>("s");
    s->set("k", value);
    return s;
}

}  // namespace

TEST(Section, SetGetHasRemoveCount)
{
    Section s("Sound");
    EXPECT_EQ(s.name(), "Sound");
    EXPECT_EQ(s.get("bgm", "default"), "default");
    s.set("bgm", "on");
    s.set("voice", "");
    s.set("bgm", "off");
    EXPECT_EQ(s.count(), 2u);
    EXPECT_EQ(s.get("bgm", "d"), "off");
    EXPECT_EQ(s.get("voice", "d"), "");  // empty value, not the default
    EXPECT_TRUE(s.has("voice"));
    EXPECT_FALSE(s.has("Voice"));
    // Removing a key that is not there must leave the count alone.
    s.remove("absent");
    s.remove("voice");
    EXPECT_EQ(s.count(), 1u);
    s.setName("Other");
    EXPECT_EQ(s.name(), "Other");
}

TEST(Section, GetBool)
{
    const struct {
        const char* value;
        bool expected;
    } cases[] = {{"true", true}, {"True", false}, {"TRUE", false}, {"false", false}, {"1", false},
                 {"yes", false}, {" true", false}, {"true ", false}, {"", false}};
    for (const auto& c : cases) {
        // The default passed is the opposite of the expected result, so a getter that fell back to
        // it would fail the row. "1" must therefore read as false even with a default of true.
        EXPECT_EQ(withValue(c.value)->getBool("k", !c.expected), c.expected) << c.value;
    }
    Section s("s");
    EXPECT_TRUE(s.getBool("k", true));
    EXPECT_FALSE(s.getBool("k", false));
}

TEST(Section, GetInt)
{
    const std::int32_t def = 4242;
    // Empty text and a lone "-" read as 0, not as the default. A later minus ends the number, so
    // "1-2" is 1, while a plus, space, dot or letter gives the default. Large values wrap modulo
    // 2^32: 4294967297 - 4294967296 = 1, and 2147483648 has the bit pattern of INT32_MIN.
    const struct {
        const char* value;
        std::int32_t expected;
    } cases[] = {
        {"12", 12}, {"-12", -12}, {"007", 7}, {"1-2", 1}, {"-", 0}, {"--5", 0}, {"", 0},
        {"+5", def}, {" 5", def}, {"5 ", def}, {"1.5", def}, {"0x10", def}, {"５", def},
        {"4294967297", 1}, {"2147483648", INT32_MIN}, {"-2147483648", INT32_MIN}, {"4294967295", -1},
        {"99999999999999999999", static_cast<std::int32_t>(1661992959u)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withValue(c.value)->getInt("k", def), c.expected) << c.value;
    EXPECT_EQ(Section("s").getInt("k", -3), -3);
}

TEST(Section, GetFloat)
{
    const float def = 99.0f;
    // A second dot or a later minus ends the number, so "1.2.3" is 1.2. Text without digits is 0,
    // but an exponent, a plus or a comma gives the default.
    const struct {
        const char* value;
        float expected;
    } cases[] = {
        {"1.5", 1.5f}, {"-.5", -0.5f}, {"1.2.3", 1.2f}, {"1-2", 1.0f}, {"-", 0.0f}, {".", 0.0f},
        {"-.", 0.0f}, {"", 0.0f}, {"1e5", def}, {"+1", def}, {"1,5", def}, {"0.1", 0.1f}, {"5.", 5.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(withValue(c.value)->getFloat("k", def), c.expected) << c.value;
    EXPECT_EQ(Section("s").getFloat("k", 2.5f), 2.5f);
    // Sixty nines are about 1e60, beyond the largest float of about 3.4e38.
    EXPECT_TRUE(std::isinf(withValue(std::string(60, '9'))->getFloat("k", def)));
}

TEST(Section, TypedSetters)
{
    Section s("s");
    // Floats are stored with up to six significant digits: 123456 stays plain, while 1e6 needs
    // seven digits and becomes "1e+06".
    const struct {
        void (*set)(Section&);
        const char* stored;
    } cases[] = {
        {[](Section& x) { x.setBool("k", false); }, "false"},
        {[](Section& x) { x.setBool("k", true); }, "true"},
        {[](Section& x) { x.setInt("k", -7); }, "-7"},
        {[](Section& x) { x.setInt("k", 0); }, "0"},
        {[](Section& x) { x.setInt("k", INT32_MIN); }, "-2147483648"},
        {[](Section& x) { x.setInt("k", INT32_MAX); }, "2147483647"},
        {[](Section& x) { x.setFloat("k", 3.0f); }, "3"},
        {[](Section& x) { x.setFloat("k", 0.1f); }, "0.1"},
        {[](Section& x) { x.setFloat("k", 1e6f); }, "1e+06"},
        {[](Section& x) { x.setFloat("k", -2.5f); }, "-2.5"},
        {[](Section& x) { x.setFloat("k", 1e-5f); }, "1e-05"},
        {[](Section& x) { x.setFloat("k", 123456.0f); }, "123456"},
        {[](Section& x) { x.setFloat("k", 0.0001f); }, "0.0001"},
    };
    for (const auto& c : cases) {
        c.set(s);
        EXPECT_EQ(s.get("k", ""), c.stored);
    }
    // All rows wrote to the same key of one section, so each replaced the one before.
    EXPECT_EQ(s.count(), 1u);
}

TEST(Section, WriteEmitsHeaderThenEntriesInKeyListOrder)
{
    Section s("Sound");
    for (const char* k : {"path", "bgm", "voice"})
        s.set(k, std::string(k) + "-v");
    // Replacing a value must not move its entry: bgm stays second.
    s.set("bgm", "replaced");
    std::vector<std::string> lines;
    s.write([&](std::string_view line) { lines.emplace_back(line); }, "\r\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"[Sound]\r\n", "path=path-v\r\n", "bgm=replaced\r\n",
                                               "voice=voice-v\r\n"}));
    Section empty("E");
    lines.clear();
    empty.write([&](std::string_view line) { lines.emplace_back(line); }, "\n");
    EXPECT_EQ(lines, std::vector<std::string>{"[E]\n"});
}

// molu-host's reading of its arguments and of lines of standard input: a
// command word and the one argument the shell split off it are one request;
// every other reading that is not certain is refused, and the hint proposes
// only the request that was evidently meant.
#include <gtest/gtest.h>

#include "requestargs.h"

namespace {

using Words = std::vector<std::string>;
using Kind = ArgumentProblem::Kind;

struct ArgumentsCase {
    Words arguments;
    Words requests;        // when they are sent
    Kind problem;          // otherwise
    std::string detail;   // quoteIt: the request; noArgument: the next argument; else the words
};

const ArgumentsCase kArgumentsCases[] = {
    {{"getini", "save\\config.ini,Sound,bgm"}, {"getini save\\config.ini,Sound,bgm"}, Kind::none, {}},
    {{"setini", "a.ini,s,k,v"}, {"setini a.ini,s,k,v"}, Kind::none, {}},
    {{"setini", "a.ini,s,k,a,b"}, {"setini a.ini,s,k,a,b"}, Kind::none, {}},
    {{"mkdir", "save"}, {"mkdir save"}, Kind::none, {}},
    {{"setini", "設定.ini,音声,音量,最大"}, {"setini 設定.ini,音声,音量,最大"}, Kind::none, {}},
    {{"putlog", "started"}, {"putlog started"}, Kind::none, {}},
    {{"version", "getini", "a.ini,s,k"}, {"version", "getini a.ini,s,k"}, Kind::none, {}},
    {{"getini", "a.ini,s,k", "getini", "b.ini,s,k"}, {"getini a.ini,s,k", "getini b.ini,s,k"}, Kind::none, {}},
    {{"getini", "a.ini,s,k", "putlog read it"}, {"getini a.ini,s,k", "putlog read it"}, Kind::none, {}},
    {{"version", "putlog"}, {"version", "putlog"}, Kind::none, {}},
    {{"putlog game started", "hello"}, {"putlog game started", "hello"}, Kind::none, {}},
    // Several words: one request evidently, but quotes are what say so.
    {{"putlog", "hello", "world"}, {}, Kind::quoteIt, "putlog hello world"},
    {{"version", "mkdir", "save", "data"}, {}, Kind::quoteIt, "mkdir save data"},
    {{"putlog", "hello world"}, {}, Kind::quoteIt, "putlog hello world"},
    {{"setini", "a.ini,s,k,on", "and", "off"}, {}, Kind::quoteIt, "setini a.ini,s,k,on and off"},
    {{"getini", "a.ini,s,k", "x"}, {}, Kind::quoteIt, "getini a.ini,s,k x"},
    // A command word whose next argument is a request of its own.
    {{"version", "mkdir", "getini a.ini,b,c"}, {}, Kind::noArgument, "getini a.ini,b,c"},
    {{"mkdir", "getini", "a.ini,s,k"}, {}, Kind::noArgument, "getini"},
    {{"putlog", "", "version"}, {}, Kind::noArgument, ""},
    // A request word among the words: which belong to the command is a guess.
    {{"putlog", "hello", "version"}, {}, Kind::unclear, "hello version"},
    {{"getini", "a.ini,s,k", "version"}, {}, Kind::unclear, "a.ini,s,k version"},
    {{"mkdir", "version"}, {}, Kind::unclear, "version"},
    {{"putlog", "hello", "putlog"}, {}, Kind::unclear, "hello putlog"},
    // Words that do not give the command's fields, joined or not.
    {{"getini", "a.ini,s"}, {}, Kind::wrongFields, "a.ini,s"},
    {{"getini", "a.ini,s,k,x"}, {}, Kind::wrongFields, "a.ini,s,k,x"},
    {{"getini", "a.ini,s", "k"}, {}, Kind::wrongFields, "a.ini,s k"},
    {{"setini", "a.ini,s,k"}, {}, Kind::wrongFields, "a.ini,s,k"},
    {{"version", "setini", "a.ini,s,k"}, {}, Kind::wrongFields, "a.ini,s,k"},
};

TEST(RequestArguments, EachCaseSendsOrRefuses)
{
    for (const ArgumentsCase& c : kArgumentsCases) {
        std::string name;
        for (const std::string& a : c.arguments)
            name += "[" + a + "]";
        SCOPED_TRACE(name);
        const Requests got = requestsOf(c.arguments);
        EXPECT_EQ(got.requests, c.requests);
        EXPECT_EQ(got.problem.kind, c.problem);
        const ArgumentProblem& p = got.problem;
        const std::string detail = p.kind == Kind::quoteIt ? p.request : p.kind == Kind::noArgument ? p.next : p.words;
        EXPECT_EQ(detail, c.detail);
        if (c.problem != Kind::none) {
            EXPECT_EQ(p.command, c.arguments[c.arguments[0] == "version" ? 1 : 0]);
        }
    }
}

struct LineCase {
    std::string line;
    LineMistake::Kind kind;
    std::string detail;  // the word, or the one request the line names
};

const LineCase kLineCases[] = {
    {"exit", LineMistake::endWord, "exit"},
    {"  QUIT ", LineMistake::endWord, "QUIT"},
    {"--help", LineMistake::option, "--help"},
    {"/? version", LineMistake::option, "/?"},
    {"\"version\"", LineMistake::quoted, "version"},
    {"\"getini a.ini,s,k\"", LineMistake::quoted, "getini a.ini,s,k"},
    {"\"version\" \"putlog x\"", LineMistake::quoted, ""},
    {"\"putlog\" hello world", LineMistake::quoted, ""},
    {"molu-host version", LineMistake::commandLine, "version"},
    {"molu-host getini a.ini,s,k", LineMistake::commandLine, "getini a.ini,s,k"},
    {"MOLU-HOST.EXE \"putlog a b\"", LineMistake::commandLine, "putlog a b"},
    {"C:\\tools\\molu-host.exe version", LineMistake::commandLine, "version"},
    {"molu-host version \"putlog x\"", LineMistake::commandLine, ""},
    {"molu-host", LineMistake::commandLine, ""},
    {"molu-host --utf8 version", LineMistake::option, "--utf8"},
    {"version", LineMistake::none, ""},
    {"putlog exit", LineMistake::none, ""},
    {"putlog \"quoted\" text", LineMistake::none, ""},
    {"getini molu-host.ini,s,k", LineMistake::none, ""},
};

TEST(RequestLines, LinesThatAreNoRequests)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(c.line);
        const LineMistake got = lineMistake(c.line);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.kind == LineMistake::endWord || got.kind == LineMistake::option ? got.word : got.request,
                  c.detail);
    }
}

TEST(RequestLines, SplitsWordsAsACommandLine)
{
    EXPECT_EQ(splitWords("  a \"b c\"\td\"e f\"  "), (Words{"a", "b c", "de f"}));
    EXPECT_EQ(splitWords("\"\" x"), (Words{"", "x"}));
    EXPECT_EQ(splitWords(" \t "), Words{});
}

}  // namespace

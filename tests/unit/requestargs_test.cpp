// molu-host's reading of its arguments and of lines of standard input: a
// command word and the one argument the shell split off it are one request;
// every other reading that is not certain is refused, and the hint proposes
// only the request that was evidently meant.
#include <gtest/gtest.h>

#include "requestargs.h"

namespace {

using Words = std::vector<std::wstring>;
using Kind = ArgumentProblem::Kind;

struct ArgumentsCase {
    Words arguments;
    Words requests;        // when they are sent
    Kind problem;          // otherwise
    std::wstring detail;   // quoteIt: the request; noArgument: the next argument; else the words
};

const ArgumentsCase kArgumentsCases[] = {
    {{L"getini", L"save\\config.ini,Sound,bgm"}, {L"getini save\\config.ini,Sound,bgm"}, Kind::none, {}},
    {{L"setini", L"a.ini,s,k,v"}, {L"setini a.ini,s,k,v"}, Kind::none, {}},
    {{L"setini", L"a.ini,s,k,a,b"}, {L"setini a.ini,s,k,a,b"}, Kind::none, {}},
    {{L"mkdir", L"save"}, {L"mkdir save"}, Kind::none, {}},
    {{L"putlog", L"started"}, {L"putlog started"}, Kind::none, {}},
    {{L"version", L"getini", L"a.ini,s,k"}, {L"version", L"getini a.ini,s,k"}, Kind::none, {}},
    {{L"getini", L"a.ini,s,k", L"getini", L"b.ini,s,k"}, {L"getini a.ini,s,k", L"getini b.ini,s,k"}, Kind::none, {}},
    {{L"getini", L"a.ini,s,k", L"putlog read it"}, {L"getini a.ini,s,k", L"putlog read it"}, Kind::none, {}},
    {{L"version", L"putlog"}, {L"version", L"putlog"}, Kind::none, {}},
    {{L"putlog game started", L"hello"}, {L"putlog game started", L"hello"}, Kind::none, {}},
    // Several words: one request evidently, but quotes are what say so.
    {{L"putlog", L"hello", L"world"}, {}, Kind::quoteIt, L"putlog hello world"},
    {{L"version", L"mkdir", L"save", L"data"}, {}, Kind::quoteIt, L"mkdir save data"},
    {{L"putlog", L"hello world"}, {}, Kind::quoteIt, L"putlog hello world"},
    {{L"setini", L"a.ini,s,k,on", L"and", L"off"}, {}, Kind::quoteIt, L"setini a.ini,s,k,on and off"},
    {{L"getini", L"a.ini,s,k", L"x"}, {}, Kind::quoteIt, L"getini a.ini,s,k x"},
    // A command word whose next argument is a request of its own.
    {{L"version", L"mkdir", L"getini a.ini,b,c"}, {}, Kind::noArgument, L"getini a.ini,b,c"},
    {{L"mkdir", L"getini", L"a.ini,s,k"}, {}, Kind::noArgument, L"getini"},
    {{L"putlog", L"", L"version"}, {}, Kind::noArgument, L""},
    // A request word among the words: which belong to the command is a guess.
    {{L"putlog", L"hello", L"version"}, {}, Kind::unclear, L"hello version"},
    {{L"getini", L"a.ini,s,k", L"version"}, {}, Kind::unclear, L"a.ini,s,k version"},
    {{L"mkdir", L"version"}, {}, Kind::unclear, L"version"},
    {{L"putlog", L"hello", L"putlog"}, {}, Kind::unclear, L"hello putlog"},
    // Words that do not give the command's fields, joined or not.
    {{L"getini", L"a.ini,s"}, {}, Kind::wrongFields, L"a.ini,s"},
    {{L"getini", L"a.ini,s,k,x"}, {}, Kind::wrongFields, L"a.ini,s,k,x"},
    {{L"getini", L"a.ini,s", L"k"}, {}, Kind::wrongFields, L"a.ini,s k"},
    {{L"setini", L"a.ini,s,k"}, {}, Kind::wrongFields, L"a.ini,s,k"},
    {{L"version", L"setini", L"a.ini,s,k"}, {}, Kind::wrongFields, L"a.ini,s,k"},
};

TEST(RequestArguments, EachCaseSendsOrRefuses)
{
    for (const ArgumentsCase& c : kArgumentsCases) {
        std::wstring name;
        for (const std::wstring& a : c.arguments)
            name += L"[" + a + L"]";
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        const Requests got = requestsOf(c.arguments);
        EXPECT_EQ(got.requests, c.requests);
        EXPECT_EQ(got.problem.kind, c.problem);
        const ArgumentProblem& p = got.problem;
        const std::wstring detail = p.kind == Kind::quoteIt ? p.request : p.kind == Kind::noArgument ? p.next : p.words;
        EXPECT_EQ(detail, c.detail);
        if (c.problem != Kind::none) {
            EXPECT_EQ(p.command, c.arguments[c.arguments[0] == L"version" ? 1 : 0]);
        }
    }
}

struct LineCase {
    std::wstring line;
    LineMistake::Kind kind;
    std::wstring detail;  // the word, or the one request the line names
};

const LineCase kLineCases[] = {
    {L"exit", LineMistake::endWord, L"exit"},
    {L"  QUIT ", LineMistake::endWord, L"QUIT"},
    {L"--help", LineMistake::option, L"--help"},
    {L"/? version", LineMistake::option, L"/?"},
    {L"\"version\"", LineMistake::quoted, L"version"},
    {L"\"getini a.ini,s,k\"", LineMistake::quoted, L"getini a.ini,s,k"},
    {L"\"version\" \"putlog x\"", LineMistake::quoted, L""},
    {L"\"putlog\" hello world", LineMistake::quoted, L""},
    {L"molu-host version", LineMistake::commandLine, L"version"},
    {L"molu-host getini a.ini,s,k", LineMistake::commandLine, L"getini a.ini,s,k"},
    {L"MOLU-HOST.EXE \"putlog a b\"", LineMistake::commandLine, L"putlog a b"},
    {L"C:\\tools\\molu-host.exe version", LineMistake::commandLine, L"version"},
    {L"molu-host version \"putlog x\"", LineMistake::commandLine, L""},
    {L"molu-host", LineMistake::commandLine, L""},
    {L"molu-host --utf8 version", LineMistake::option, L"--utf8"},
    {L"version", LineMistake::none, L""},
    {L"putlog exit", LineMistake::none, L""},
    {L"putlog \"quoted\" text", LineMistake::none, L""},
    {L"getini molu-host.ini,s,k", LineMistake::none, L""},
};

TEST(RequestLines, LinesThatAreNoRequests)
{
    for (const LineCase& c : kLineCases) {
        SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
        const LineMistake got = lineMistake(c.line);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.kind == LineMistake::endWord || got.kind == LineMistake::option ? got.word : got.request,
                  c.detail);
    }
}

TEST(RequestLines, SplitsWordsAsACommandLine)
{
    EXPECT_EQ(splitWords(L"  a \"b c\"\td\"e f\"  "), (Words{L"a", L"b c", L"de f"}));
    EXPECT_EQ(splitWords(L"\"\" x"), (Words{L"", L"x"}));
    EXPECT_EQ(splitWords(L" \t "), Words{});
}

}  // namespace

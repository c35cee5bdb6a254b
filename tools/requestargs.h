// Which of molu-host's arguments make which requests, and which lines of
// standard input are no requests at all. Each argument is one request, but
// a command word and one argument the shell split off it, with exactly the
// fields the command takes, are taken as the one request they were meant to
// be; anything less clear is refused, and nothing is sent.
#pragma once

#include <string>
#include <vector>

// Why the arguments cannot be sent, and what to say about it.
struct ArgumentProblem {
    enum Kind {
        none,
        quoteIt,      // the words after the command make its argument: `request`
        noArgument,   // the command is followed at once by `next`, a request of its own
        unclear,      // the words after the command (`words`) hold a request word
        wrongFields,  // the words after the command (`words`) do not give its fields
    };
    Kind kind = none;
    std::wstring command;
    std::wstring request;
    std::wstring next;
    std::wstring words;  // the arguments after the command, a space between each
};

struct Requests {
    std::vector<std::wstring> requests;  // empty when there is a problem
    ArgumentProblem problem;
};

// The requests that arguments (options already taken out) send.
Requests requestsOf(const std::vector<std::wstring>& arguments);

// The words of a text as a command line splits them: at spaces and tabs,
// with double quotes around a part that holds spaces.
std::vector<std::wstring> splitWords(const std::wstring& text);

// A line of standard input that is not a request, though one may be in it.
struct LineMistake {
    enum Kind {
        none,
        endWord,      // exit or quit
        option,       // an option of molu-host's command line
        quoted,       // a request typed with its quotes
        commandLine,  // a whole command line, molu-host first
    };
    Kind kind = none;
    std::wstring word;     // endWord, option: the word as typed
    std::wstring request;  // quoted, commandLine: the one request the line names; empty for none or several
};

LineMistake lineMistake(const std::wstring& line);

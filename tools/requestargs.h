// Which of molu-host's arguments make which requests, which lines of
// standard input are no requests at all, and what to say about them. Each
// argument is one request, but a command word and one argument the shell
// split off it, with exactly the fields the command takes, are taken as the
// one request they were meant to be; anything less clear is refused, and
// nothing is sent. Text is UTF-8: the words that matter are ASCII.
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
    std::string command;
    std::string request;
    std::string next;
    std::string words;  // the arguments after the command, a space between each
};

struct Requests {
    std::vector<std::string> requests;  // empty when there is a problem
    ArgumentProblem problem;
};

// The requests that arguments (options already taken out) send.
Requests requestsOf(const std::vector<std::string>& arguments);

// The words of a text as a command line splits them: at spaces and tabs,
// with double quotes around a part that holds spaces.
std::vector<std::string> splitWords(const std::string& text);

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
    std::string word;     // endWord, option: the word as typed
    std::string request;  // quoted, commandLine: the one request the line names; empty for none or several
};

LineMistake lineMistake(const std::string& line);

// What to say about arguments that send nothing.
std::string problemText(const ArgumentProblem& problem);

// The hint for a line that is no request, after `lead`; `console` when it
// was typed.
std::string mistakeText(const LineMistake& mistake, bool console, const std::string& lead);

// The usage's list of the requests: each one's form, what it does and an
// example.
std::string requestsHelp();

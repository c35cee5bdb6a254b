/*
 * Sorts command-line arguments and typed lines into requests that can go to the DLL and mistakes
 * that need a message. One command table drives the lookup, the test for whether a command takes
 * an argument, and the help list. For arguments, requestsOf yields either requests or one problem,
 * which problemText words for the user. For a line of input, lineMistake spots text that is no
 * request and reuses requestsOf to find the request inside it; mistakeText words the hint. Nothing
 * is sent or printed here, and no state is kept between calls.
 */
#include "requestargs.h"

#include <algorithm>

#include "messages.h"

namespace {

// The DLL's commands, with the help's words for them.
struct Command {
    const char* name;
    Msg arguments;  // Count_ for none
    Msg does;
    // Holds the quotes a user must type, because requestsHelp prints it unchanged after "molu-host
    // ".
    const char* example;
};

constexpr Command kCommands[] = {
    {"version", Msg::Count_, Msg::DoesVersion, "version"},
    {"mkdir", Msg::ArgsMkdir, Msg::DoesMkdir, "\"mkdir save\""},
    {"getini", Msg::ArgsGetini, Msg::DoesGetini, "\"getini config.ini,Sound,bgm\""},
    {"setini", Msg::ArgsSetini, Msg::DoesSetini, "\"setini config.ini,Sound,bgm,on\""},
    {"putlog", Msg::ArgsPutlog, Msg::DoesPutlog, "\"putlog game started\""},
};

const Command* commandNamed(const std::string& word)
{
    // The comparison is exact and case-sensitive, so "MKDIR" or a whole "mkdir save" finds
    // nothing.
    for (const Command& command : kCommands)
        if (word == command.name)
            return &command;
    return nullptr;
}

bool takesArgument(const std::string& word)
{
    const Command* command = commandNamed(word);
    return command && command->arguments != Msg::Count_;
}

bool isCommand(const std::string& word) { return commandNamed(word) != nullptr; }

// A command's arguments as the help writes them, "FILE,SECTION,KEY".
std::string argumentsOf(const std::string& word) { return say(commandNamed(word)->arguments); }

// Columns a text takes on a console: two for each character of three or
// more UTF-8 bytes (the Japanese of our messages), one for the others.
std::size_t columns(const std::string& text)
{
    std::size_t n = 0;
    for (const char c : text) {
        // Without the cast, a signed char would make every byte from 0x80 up negative and the 0xE0
        // test would fail.
        const auto b = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) add nothing, so only lead bytes count: E3 81 82 gives 2 +
        // 0 + 0 = 2, and C3 A9 gives 1 + 0 = 1.
        n += (b & 0xC0) == 0x80 ? 0 : b >= 0xE0 ? 2 : 1;
    }
    return n;
}

bool hasSpace(const std::string& text) { return text.find_first_of(" \t") != std::string::npos; }

// A whole request in one argument, with its spaces: only quotes give that.
bool quotedRequest(const std::string& argument)
{
    return hasSpace(argument) && isCommand(argument.substr(0, argument.find(' ')));
}

// Whether an argument has the fields its command takes: getini three,
// setini four or more (the value takes the rest), mkdir and putlog any text.
bool fits(const std::string& command, const std::string& argument)
{
    if (argument.empty())
        return false;
    // Only commas are counted, so "config.ini,Sound,bgm" has 2 and suits getini, and empty fields
    // pass too.
    const auto commas = std::count(argument.begin(), argument.end(), ',');
    if (command == "getini")
        return commas == 2;
    if (command == "setini")
        return commas >= 3;
    return true;
}

bool isOption(const std::string& word) { return !word.empty() && (word[0] == '-' || word[0] == '/'); }

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

bool isMoluHost(const std::string& word)
{
    // With no slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole word.
    const std::string name = lowered(word.substr(word.find_last_of("\\/") + 1));
    return name == "molu-host" || name == "molu-host.exe";
}

// The one request that words given as arguments would send; empty when they
// send none, several, or cannot be sent.
std::string oneRequest(const std::vector<std::string>& words)
{
    // requestsOf empties its list when there is a problem, so a size of 1 also means that nothing
    // was refused.
    const Requests requests = requestsOf(words);
    return requests.requests.size() == 1 ? requests.requests[0] : std::string();
}

}  // namespace

Requests requestsOf(const std::vector<std::string>& arguments)
{
    Requests out;
    ArgumentProblem& problem = out.problem;
    const std::size_t n = arguments.size();
    // Each pass either moves i forward or sets a problem, which ends the loop.
    for (std::size_t i = 0; i < n && problem.kind == ArgumentProblem::none;) {
        const std::string& command = arguments[i];
        // Unknown words, "version" and quoted requests such as "mkdir save" all go out untouched,
        // one request each.
        if (!takesArgument(command)) {
            out.requests.push_back(command);
            ++i;
            continue;
        }
        // The arguments that may be its own run up to one that is evidently
        // a request of its own: an empty one, a quoted request, or a command
        // word with more after it.
        std::size_t end = i + 1;
        // For mkdir save getini a,b,c the run stops at getini, since more follows it, and two
        // requests result. A command word that comes last stays in the run, as "version" does
        // anywhere, and is caught below as unclear.
        while (end < n && !arguments[end].empty() && !quotedRequest(arguments[end]) &&
               !(takesArgument(arguments[end]) && end + 1 < n))
            ++end;
        if (end == i + 1) {
            if (end == n) {
                out.requests.push_back(command);  // alone at the end: sent as typed
                ++i;
                continue;
            }
            problem = {ArgumentProblem::noArgument, command, {}, arguments[end], {}};
            break;
        }
        std::string words;
        bool requestWord = false;  // "version", say, might be meant as a request of its own
        for (std::size_t j = i + 1; j < end; ++j) {
            words += (j > i + 1 ? " " : "") + arguments[j];
            requestWord = requestWord || isCommand(arguments[j]);
        }
        // Tested before fits, because mkdir and putlog accept any text: "putlog version" would
        // otherwise be sent as a single request.
        if (requestWord) {
            problem = {ArgumentProblem::unclear, command, {}, {}, words};
        } else if (end == i + 2 && !hasSpace(words) && fits(command, words)) {
            out.requests.push_back(command + " " + words);
            i = end;
        } else if (fits(command, words)) {
            // Reached by several words, as in putlog game started, or by one argument with a space
            // inside. The joined text is only suggested, not sent, since the original spacing
            // between the words is lost.
            problem = {ArgumentProblem::quoteIt, command, command + " " + words, {}, words};
        } else {
            problem = {ArgumentProblem::wrongFields, command, {}, {}, words};
        }
    }
    // Requests accepted before the problem are dropped too, so a bad command line is refused whole
    // rather than half sent.
    if (problem.kind != ArgumentProblem::none)
        out.requests.clear();
    return out;
}

std::vector<std::string> splitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // inWord is kept apart from word so that "" still yields an empty word. A quote left open runs
    // to the end of the text, and a backslash is an ordinary character.
    bool inWord = false, quoted = false;
    for (const char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

LineMistake lineMistake(const std::string& line)
{
    // Trimming serves the classification only. A blank line counts as no mistake, and past this
    // point text holds at least one character, so text[0] is valid.
    const std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    const std::string text = line.substr(first, line.find_last_not_of(" \t") - first + 1);
    const std::string word = lowered(text);
    // The whole trimmed line must match, in any letter case, so "exit now" is not an end word.
    if (word == "exit" || word == "quit")
        return {LineMistake::endWord, text, {}};
    std::vector<std::string> words = splitWords(text);
    if (isOption(text))
        return {LineMistake::option, words.empty() ? text : words[0], {}};
    if (text[0] == '"')
        return {LineMistake::quoted, {}, oneRequest(words)};
    if (!words.empty() && isMoluHost(words[0])) {
        words.erase(words.begin());
        // Options are looked for first, since requestsOf expects them already taken out: molu-host
        // --echo version is reported for "--echo", not as a request.
        const auto option = std::find_if(words.begin(), words.end(), isOption);
        if (option != words.end())
            return {LineMistake::option, *option, {}};
        return {LineMistake::commandLine, {}, oneRequest(words)};
    }
    return {};
}

std::string problemText(const ArgumentProblem& problem)
{
    const std::string& command = problem.command;
    switch (problem.kind) {
    case ArgumentProblem::none:
        return std::string();
    case ArgumentProblem::quoteIt:
        return say(Msg::QuoteHint, {command, problem.request});
    case ArgumentProblem::noArgument:
        // argumentsOf follows its lookup without a null check. That holds because requestsOf sets
        // a problem only for a command that passed takesArgument.
        return say(Msg::NoArgument, {command, problem.next, argumentsOf(command)});
    case ArgumentProblem::unclear:
        return say(Msg::UnclearArguments, {command, problem.words, argumentsOf(command)});
    case ArgumentProblem::wrongFields:
        return say(Msg::WrongFields, {command, problem.words, argumentsOf(command)});
    }
    return std::string();
}

std::string mistakeText(const LineMistake& mistake, bool console, const std::string& lead)
{
    // lead is added only to a real mistake, so the caller can take an empty result to mean that
    // the line should be sent.
    switch (mistake.kind) {
    case LineMistake::none:
        return std::string();
    case LineMistake::endWord:
        return lead + say(console ? Msg::EndWordConsole : Msg::EndWordPiped, {mistake.word});
    case LineMistake::option:
        return lead + say(Msg::LineOption, {mistake.word});
    case LineMistake::quoted:
        return lead + (mistake.request.empty() ? say(Msg::QuotedMany) : say(Msg::QuotedOne, {mistake.request}));
    case LineMistake::commandLine:
        return lead + (mistake.request.empty() ? say(Msg::CommandLineMany) : say(Msg::CommandLineOne, {mistake.request}));
    }
    return std::string();
}

std::string requestsHelp()
{
    std::vector<std::string> forms;
    std::size_t width = 0;
    // The first pass finds the widest form, so the subtraction in the padding below cannot go
    // under zero. With a widest form of 30 columns, "version" gets 30 + 2 - 7 = 25 spaces.
    for (const Command& command : kCommands) {
        forms.push_back(command.name + (command.arguments == Msg::Count_ ? "" : " " + say(command.arguments)));
        width = std::max(width, columns(forms.back()));
    }
    std::string text = say(Msg::RequestsHeading);
    // forms was filled in table order, so index i names the same command in both.
    for (std::size_t i = 0; i < forms.size(); ++i)
        text += "  " + forms[i] + std::string(width + 2 - columns(forms[i]), ' ') + say(kCommands[i].does) +
                "\n      molu-host " + kCommands[i].example + "\n";
    return text;
}

#include "requestargs.h"

#include <algorithm>

namespace {

bool takesArgument(const std::wstring& word)
{
    return word == L"mkdir" || word == L"getini" || word == L"setini" || word == L"putlog";
}

bool isCommand(const std::wstring& word) { return word == L"version" || takesArgument(word); }

bool hasSpace(const std::wstring& text) { return text.find_first_of(L" \t") != std::wstring::npos; }

// A whole request in one argument, with its spaces: only quotes give that.
bool quotedRequest(const std::wstring& argument)
{
    return hasSpace(argument) && isCommand(argument.substr(0, argument.find(L' ')));
}

// Whether an argument has the fields its command takes: getini three,
// setini four or more (the value takes the rest), mkdir and putlog any text.
bool fits(const std::wstring& command, const std::wstring& argument)
{
    if (argument.empty())
        return false;
    const auto commas = std::count(argument.begin(), argument.end(), L',');
    if (command == L"getini")
        return commas == 2;
    if (command == L"setini")
        return commas >= 3;
    return true;
}

bool isOption(const std::wstring& word) { return !word.empty() && (word[0] == L'-' || word[0] == L'/'); }

std::wstring lowered(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
    return text;
}

bool isMoluHost(const std::wstring& word)
{
    const std::wstring name = lowered(word.substr(word.find_last_of(L"\\/") + 1));
    return name == L"molu-host" || name == L"molu-host.exe";
}

// The one request that words given as arguments would send; empty when they
// send none, several, or cannot be sent.
std::wstring oneRequest(const std::vector<std::wstring>& words)
{
    const Requests requests = requestsOf(words);
    return requests.requests.size() == 1 ? requests.requests[0] : std::wstring();
}

}  // namespace

Requests requestsOf(const std::vector<std::wstring>& arguments)
{
    Requests out;
    ArgumentProblem& problem = out.problem;
    const std::size_t n = arguments.size();
    for (std::size_t i = 0; i < n && problem.kind == ArgumentProblem::none;) {
        const std::wstring& command = arguments[i];
        if (!takesArgument(command)) {
            out.requests.push_back(command);
            ++i;
            continue;
        }
        // The arguments that may be its own run up to one that is evidently
        // a request of its own: an empty one, a quoted request, or a command
        // word with more after it.
        std::size_t end = i + 1;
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
        std::wstring words;
        bool requestWord = false;  // "version", say, might be meant as a request of its own
        for (std::size_t j = i + 1; j < end; ++j) {
            words += (j > i + 1 ? L" " : L"") + arguments[j];
            requestWord = requestWord || isCommand(arguments[j]);
        }
        if (requestWord) {
            problem = {ArgumentProblem::unclear, command, {}, {}, words};
        } else if (end == i + 2 && !hasSpace(words) && fits(command, words)) {
            out.requests.push_back(command + L" " + words);
            i = end;
        } else if (fits(command, words)) {
            problem = {ArgumentProblem::quoteIt, command, command + L" " + words, {}, words};
        } else {
            problem = {ArgumentProblem::wrongFields, command, {}, {}, words};
        }
    }
    if (problem.kind != ArgumentProblem::none)
        out.requests.clear();
    return out;
}

std::vector<std::wstring> splitWords(const std::wstring& text)
{
    std::vector<std::wstring> words;
    std::wstring word;
    bool inWord = false, quoted = false;
    for (const wchar_t c : text) {
        if (c == L'"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == L' ' || c == L'\t') && !quoted) {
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

LineMistake lineMistake(const std::wstring& line)
{
    const std::size_t first = line.find_first_not_of(L" \t");
    if (first == std::wstring::npos)
        return {};
    const std::wstring text = line.substr(first, line.find_last_not_of(L" \t") - first + 1);
    const std::wstring word = lowered(text);
    if (word == L"exit" || word == L"quit")
        return {LineMistake::endWord, text, {}};
    std::vector<std::wstring> words = splitWords(text);
    if (isOption(text))
        return {LineMistake::option, words.empty() ? text : words[0], {}};
    if (text[0] == L'"')
        return {LineMistake::quoted, {}, oneRequest(words)};
    if (!words.empty() && isMoluHost(words[0])) {
        words.erase(words.begin());
        const auto option = std::find_if(words.begin(), words.end(), isOption);
        if (option != words.end())
            return {LineMistake::option, *option, {}};
        return {LineMistake::commandLine, {}, oneRequest(words)};
    }
    return {};
}

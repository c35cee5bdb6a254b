// One host request and the outcome of one command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The host passes no buffer size: no reply is longer than this many bytes,
// followed by one 0 byte.
constexpr std::size_t kReplyCapacity = 1023;

class Result {
public:
    Result(std::int32_t code, std::string text);
    virtual ~Result() = default;

    virtual void set(std::int32_t code, std::string text);
    virtual void setText(std::string text);
    virtual const std::string& text() const;
    virtual void setCode(std::int32_t code);
    virtual std::int32_t code() const;

private:
    std::string text_;
    std::int32_t code_;
};

// A failure's reply text in two stretches: `utf8` (a path as the request gave
// it), which the reply converts to the ANSI code page, followed by `ansi` (a
// system message, already in the ANSI code page).
struct FailureText {
    std::string utf8;
    std::string ansi;
};

class Plugin {
public:
    Plugin(const char* parameter, std::int32_t* codeCell, char* textBuffer);
    virtual ~Plugin() = default;

    virtual void setCode(std::int32_t code);
    virtual void setText(const std::string& text);
    virtual void setResult(std::int32_t code, const std::string& text);
    virtual void setFailure(const FailureText& failure);
    virtual std::string command() const;
    virtual std::string argument() const;
    virtual bool isEmpty() const;

private:
    void writeReply(const std::string& bytes);

    std::string parameter_;
    std::int32_t* codeCell_;
    char* textBuffer_;
};

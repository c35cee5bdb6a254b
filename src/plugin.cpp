#include "plugin.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "charcnv.h"

Result::Result(std::int32_t code, std::string text)
    : code_(0)
{
    Result::set(code, std::move(text));
}

void Result::set(std::int32_t code, std::string text)
{
    code_ = code;
    text_ = std::move(text);
}

void Result::setText(std::string text) { text_ = std::move(text); }
const std::string& Result::text() const { return text_; }
void Result::setCode(std::int32_t code) { code_ = code; }
std::int32_t Result::code() const { return code_; }

Plugin::Plugin(const char* parameter, std::int32_t* codeCell, char* textBuffer)
    : parameter_(CharCnv::fromAnsi(parameter ? std::string(parameter) : std::string())),
      codeCell_(codeCell),
      textBuffer_(textBuffer)
{
    // Reached only after the parameter's conversion: if that throws, both cells stay untouched.
    textBuffer_[0] = '\0';
}

void Plugin::setCode(std::int32_t code) { *codeCell_ = code; }

void Plugin::setText(const std::string& text)
{
    // The limit counts converted bytes: in code page 932, 500 kana are 1500 bytes of UTF-8 but
    // 1000 here, and stay whole.
    std::string bytes = CharCnv::toAnsi(text);
    if (bytes.size() > kReplyCapacity)
        bytes = CharCnv::toAnsiWithin(CharCnv::utf8ToWide(text), kReplyCapacity);
    writeReply(bytes);
}

void Plugin::setResult(std::int32_t code, const std::string& text)
{
    setCode(code);
    setText(text);
}

namespace {

// Length of the longest prefix of `s` within `limit` bytes that does not end
// inside a UTF-8 sequence.
std::size_t utf8Cut(const std::string& s, std::size_t limit)
{
    if (s.size() <= limit)
        return s.size();
    std::size_t n = limit;
    // s[n] is the first byte left out. For "aあい" (7 bytes) and limit 5, s[5] continues a character
    // and s[4] starts one, so 4 is returned.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

// The ANSI bytes of the longest whole-character prefix of `text` within
// `room` bytes, each character the code page lacks as the system replaces
// it; `whole` tells whether all of it fitted. Text that is not UTF-8 (no
// path is) goes as it is.
std::string ansiWithin(const std::string& text, std::size_t room, bool& whole)
{
    std::string bytes;
    if (CharCnv::isAscii(text)) {
        bytes = text.substr(0, room);
        whole = bytes.size() == text.size();
        return bytes;
    }
    try {
        const std::u16string wide = CharCnv::utf8ToWide(text);
        bytes = CharCnv::wideToAnsi(wide);
        whole = bytes.size() <= room;
        return whole ? bytes : CharCnv::toAnsiWithin(wide, room);
    } catch (const EncodingError&) {
        bytes = text.substr(0, utf8Cut(text, room));
        whole = bytes.size() == text.size();
        return bytes;
    }
}

}  // namespace

void Plugin::setFailure(const FailureText& failure)
{
    setCode(-2);
    std::string bytes = CharCnv::toAnsi("例外:");
    std::size_t room = kReplyCapacity - bytes.size();
    bool wholePath = false;
    const std::string path = ansiWithin(failure.utf8, room, wholePath);
    bytes += path;
    room -= path.size();
    if (wholePath) {
        if (failure.ansi.size() <= room)
            bytes += failure.ansi;
        else
            bytes += CharCnv::toAnsiWithin(CharCnv::ansiToWide(failure.ansi), room);
    }
    writeReply(bytes);
}

std::string Plugin::command() const
{
    const std::size_t space = parameter_.find(' ');
    return space == std::string::npos ? parameter_ : parameter_.substr(0, space);
}

std::string Plugin::argument() const
{
    // Only the first space separates; later ones stay in the argument.
    const std::size_t space = parameter_.find(' ');
    return space == std::string::npos ? std::string() : parameter_.substr(space + 1);
}

bool Plugin::isEmpty() const { return parameter_.empty(); }

// The host reads the reply up to its first 0 byte; a value holding a 0 byte
// ends there, and nothing after that 0 byte is written.
void Plugin::writeReply(const std::string& bytes)
{
    // Without a 0 byte find gives npos, the largest value, so the size wins.
    const std::size_t n = std::min(bytes.find('\0'), bytes.size());
    std::memcpy(textBuffer_, bytes.data(), n);
    textBuffer_[n] = '\0';
}

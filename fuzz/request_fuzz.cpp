// Whole requests through the export, in a scratch directory: return value 0,
// a code from {1, 0, -1, -2}, a NUL-terminated reply of at most 1024 bytes,
// nothing written after it, and nothing written outside the scratch directory.
// An input that starts with 0x01 is a file and a setini of it instead: the
// file (with the mark that its second byte picks) is written first, and a
// save must leave it read in the same encoding, or refuse and keep it; a
// setini that replies 1 must be read back by a getini of the same fields:
// its value with white space trimmed at both ends, as the code page gives
// it back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "charcnv.h"
#include "fileencoding.h"
#include "molu.h"

namespace {

std::filesystem::path sandbox;  // holds only "scratch"
std::filesystem::path scratch;
int runs = 0;

bool sandboxHoldsOnlyScratch()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(sandbox)) {
        if (e.path().filename() != "scratch")
            return false;
        ++n;
    }
    return n == 1;
}

std::string request(const std::string& parameter, std::int32_t& code)
{
    std::vector<char> buffer(4096, '\xCC');
    code = 0x5A5A5A5A;
    NScrPlugInMain(0, 0, parameter.c_str(), &code, buffer.data());
    return buffer.data();
}

// The getini of a setini's fields, and the reply it must give: the value
// (all after the third comma of the request's text: a byte the code page
// cannot read may take a comma with it) with its two ends trimmed, in the
// code page. Empty for a request of fewer than three fields.
std::pair<std::string, std::string> readBackOf(const std::string& setini)
{
    const std::string text = CharCnv::fromAnsi(setini);
    std::size_t comma = text.find(' ');
    for (int i = 0; i < 3 && comma != std::string::npos; ++i)
        comma = text.find(',', comma + 1);
    std::string value = comma == std::string::npos ? "" : text.substr(comma + 1);
    const char* const space = " \t\n\v\f\r";
    const std::size_t begin = value.find_first_not_of(space);
    value = begin == std::string::npos ? "" : value.substr(begin, value.find_last_not_of(space) - begin + 1);
    return {CharCnv::toAnsi("getini" + text.substr(6, comma - 6)), CharCnv::toAnsi(value)};
}

std::string readAll(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// 0x01, the mark (its index in marks), the file's length n, n bytes, then
// the fields of the setini.
void fileAndSetini(const std::uint8_t* data, std::size_t size)
{
    static const char* const marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    if (size < 3)
        return;
    const std::size_t length = std::min<std::size_t>(data[2], size - 3);
    const std::string file = std::string(marks[data[1] % 4]) + std::string(reinterpret_cast<const char*>(data + 3), length);
    std::string fields(reinterpret_cast<const char*>(data + 3 + length), size - 3 - length);
    fields = fields.substr(0, fields.find('\0'));
    std::ofstream("f.ini", std::ios::binary | std::ios::trunc).write(file.data(), static_cast<std::streamsize>(file.size()));
    std::int32_t code;
    const std::string setini = "setini f.ini," + fields;
    request(setini, code);
    const std::string saved = readAll("f.ini");
    if (code == 1 && !detectEncoding(saved).readsAs(detectEncoding(file)))
        std::abort();  // the save changed how the file reads
    if (code != 1 && saved != file)
        std::abort();  // a refused or failed save touched the file
    if (code == 1 && !isWellFormed(saved, detectEncoding(saved)))
        std::abort();  // the next save would refuse what this one wrote
    if (code == 1) {
        const auto [getini, value] = readBackOf(setini);
        std::int32_t readCode;
        if (request(getini, readCode) != value || readCode != 1)
            std::abort();  // acknowledged, but not what a read gives back
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char pattern[] = "/tmp/molu-fuzz-XXXXXX";
    sandbox = mkdtemp(pattern);
    scratch = sandbox / "scratch";
    std::filesystem::create_directory(scratch);
    std::filesystem::current_path(scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > 0 && data[0] == 1) {
        fileAndSetini(data, size);
        return 0;
    }
    std::string parameter(reinterpret_cast<const char*>(data), size);
    parameter = parameter.substr(0, parameter.find('\0'));  // the host passes a C string
    std::vector<char> buffer(4096, '\xCC');
    std::int32_t code = 0x5A5A5A5A;
    if (NScrPlugInMain(0, 0, parameter.c_str(), &code, buffer.data()) != 0)
        std::abort();
    if (code != 1 && code != 0 && code != -1 && code != -2)
        std::abort();
    const std::size_t n = strnlen(buffer.data(), buffer.size());
    if (n > 1023)
        std::abort();
    for (std::size_t i = n + 1; i < buffer.size(); ++i)
        if (buffer[i] != '\xCC')
            std::abort();
    if (!sandboxHoldsOnlyScratch())
        std::abort();
    if (++runs % 500 == 0) {  // keep the scratch directory small
        for (const auto& e : std::filesystem::directory_iterator(scratch))
            std::filesystem::remove_all(e.path());
    }
    return 0;
}

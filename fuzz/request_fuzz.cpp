// Whole requests through the export, in a scratch directory: return value 0,
// a code from {1, 0, -1, -2}, a NUL-terminated reply of at most 1024 bytes,
// nothing written after it, and nothing written outside the scratch directory.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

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

// A change made in place gives the bytes of the set and whole save it stands
// in for, in the reading the file's bytes choose and in the ANSI code page;
// a file in the saved form is taken for every key it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "inplace_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const FileEncoding encoding : {detectEncoding(bytes), FileEncoding{}}) {
        const std::string d = inplace_check::disagreementSavedOrNot(bytes, encoding);
        if (!d.empty()) {
            std::fprintf(stderr, "%s\n", d.c_str());
            std::abort();
        }
    }
    return 0;
}

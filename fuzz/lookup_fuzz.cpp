// The lookup that reads a file in place gives what the document gives, for
// the names and keys that the file holds, in every reading of its bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "lookup_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const FileEncoding encoding :
         {detectEncoding(bytes), FileEncoding{}, FileEncoding{FileEncoding::utf8, false}}) {
        const std::string d = lookupDisagreement(bytes, encoding);
        if (!d.empty()) {
            std::fprintf(stderr, "%s\n", d.c_str());
            std::abort();
        }
    }
    return 0;
}

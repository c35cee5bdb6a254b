// Sends the given requests to the library in rotation, forever or COUNT
// times: the process that the crash test kills in the middle of saves.
//   molu-request-loop COUNT|0 REQUEST...
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "molu.h"

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fputs("usage: molu-request-loop COUNT|0 REQUEST...\n", stderr);
        return 2;
    }
    const long count = std::atol(argv[1]);
    std::vector<char> buffer(4096);
    for (long i = 0; count == 0 || i < count; ++i) {
        std::int32_t code = 0;
        NScrPlugInMain(0, 0, argv[2 + i % (argc - 2)], &code, buffer.data());
        if (code != 1) {
            std::fprintf(stderr, "request %ld: %d %s\n", i, code, buffer.data());
            return 1;
        }
    }
    return 0;
}

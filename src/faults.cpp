// A test build: the planned call of the primitives fails. One request at a
// time runs in a fault test, so the plan is plain state of the test process.
#include "faults.h"

namespace {
unsigned gTarget = 0, gCalls = 0, gWrites = 0;
std::uint32_t gError = 0;
bool gShort = false;
const char* gReached = nullptr;
}  // namespace

void faults::plan(unsigned call, std::uint32_t error, bool shortWrite)
{
    gTarget = call;
    gError = error;
    gShort = shortWrite;
    gCalls = gWrites = 0;
    gReached = nullptr;
}

std::uint32_t faults::injected(const char* primitive)
{
    if (gShort || gTarget == 0 || ++gCalls != gTarget)
        return 0;
    gReached = primitive;
    return gError;
}

std::size_t faults::writable(std::size_t size)
{
    if (!gShort || gTarget == 0 || ++gWrites != gTarget)
        return size;
    gReached = "a write";
    return size / 2;
}

unsigned faults::counted() { return gShort ? gWrites : gCalls; }
const char* faults::reached() { return gReached; }

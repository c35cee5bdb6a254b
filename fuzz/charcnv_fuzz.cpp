// Code-page conversion: toAnsi fails only with EncodingError; fromAnsi never
// fails and gives well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "charcnv.h"
#include "fileencoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        const std::string ansi = CharCnv::toAnsi(bytes);
        // Valid UTF-8 went through: its wide form must match the strict decoder's.
        if (CharCnv::wideToUtf8(CharCnv::utf8ToWide(bytes)) != bytes)
            std::abort();
        (void)ansi;
    } catch (const EncodingError&) {
    }
    const std::string utf8 = CharCnv::fromAnsi(bytes);
    try {
        CharCnv::utf8ToWide(utf8);
    } catch (const EncodingError&) {
        std::abort();  // fromAnsi produced ill-formed UTF-8
    }
    // Bytes that come back from a round trip as they are are text that a
    // save writes back unchanged: a setini takes them without the check.
    if (readsBackAsIs(bytes) &&
        (!readsAsAnsi(bytes) || CharCnv::wideToAnsi(CharCnv::ansiToWide(bytes)) != bytes))
        std::abort();
    // The capped conversion never exceeds its budget.
    const std::string cut = CharCnv::toAnsiWithin(CharCnv::utf8ToWide(utf8), size % 64);
    if (cut.size() > size % 64)
        std::abort();
    return 0;
}

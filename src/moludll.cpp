// The library's entry points and the command dispatch.
#include <cstdint>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "command.h"
#include "file.h"
#include "molu.h"
#include "plugin.h"

namespace {

// The fields between the commas; the last of `most` fields takes the rest
// of the argument, commas included.
std::vector<std::string> splitFields(const std::string& argument, std::size_t most)
{
    std::vector<std::string> fields;
    if (argument.empty())
        return fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = fields.size() + 1 < most ? argument.find(',', start) : std::string::npos;
        if (comma == std::string::npos) {
            fields.push_back(argument.substr(start));
            return fields;
        }
        fields.push_back(argument.substr(start, comma - start));
        start = comma + 1;
    }
}

const char* const kTooFewFields = "エラー:引数が足りません。";

// The failure scope: the only place where failures are caught.
void runCommand(Plugin& plugin, Result (*command)(const Plugin&))
{
    try {
        const Result result = command(plugin);
        plugin.setResult(result.code(), result.text());
    } catch (const FileException& e) {
        plugin.setFailure({e.path() + ": ", e.systemText()});
    } catch (const std::bad_alloc&) {
        plugin.setFailure({"Out of memory", ""});
    } catch (const std::exception& e) {
        plugin.setFailure({e.what(), ""});
    } catch (...) {
        plugin.setFailure({"Unknown failure", ""});
    }
}

Result mkdirCommand(const Plugin& plugin) { return doMkdir(plugin.argument()); }
Result putlogCommand(const Plugin& plugin) { return doPutlog(plugin.argument()); }

Result getiniCommand(const Plugin& plugin)
{
    // Fields after the third are not read.
    const std::vector<std::string> f = splitFields(plugin.argument(), 4);
    if (f.size() < 3)
        return Result(-1, kTooFewFields);
    return doGetini(f[0], f[1], f[2]);
}

Result setiniCommand(const Plugin& plugin)
{
    // The value is the rest of the argument, commas included.
    const std::vector<std::string> f = splitFields(plugin.argument(), 4);
    if (f.size() < 3)
        return Result(-1, kTooFewFields);
    return doSetini(f[0], f[1], f[2], f.size() > 3 ? f[3] : std::string());
}

struct CommandRow {
    const char* word;
    Result (*run)(const Plugin&);
};

const CommandRow kCommands[] = {
    {"mkdir", mkdirCommand},
    {"getini", getiniCommand},
    {"putlog", putlogCommand},
    {"setini", setiniCommand},
};

void dispatch(Plugin& plugin)
{
    const std::string word = plugin.command();
    if (word == "version") {
        plugin.setResult(1, "0.20");
        return;
    }
    for (const CommandRow& row : kCommands) {
        if (word == row.word) {
            runCommand(plugin, row.run);
            return;
        }
    }
    plugin.setResult(-1, "エラー:不正なコマンドです。");
}

}  // namespace

extern "C" std::int32_t NScrPlugInMain(std::int32_t, std::int32_t, const char* parameter,
                                       std::int32_t* codeCell, char* textBuffer)
{
    // Without both cells there is nowhere to reply: nothing is done.
    if (!codeCell || !textBuffer)
        return 0;
    // Nothing thrown may reach the host: a request that cannot even be built
    // (memory exhausted) leaves the cells as they are.
    try {
        Plugin plugin(parameter, codeCell, textBuffer);
        if (plugin.isEmpty()) {
            plugin.setResult(-1, "エラー:パラメータがありません。");
            return 0;
        }
        dispatch(plugin);
    } catch (...) {
    }
    return 0;
}

#ifdef _WIN32
#include <windows.h>

// The statically linked runtime takes a TLS slot and memory on a load's
// first exception or local static, and gives neither back when the library
// is freed: a host that loads the library for every call would run out of
// TLS slots. So the first load pins the module, and FreeLibrary never
// unloads it. Without the pin the load is refused rather than made leaky.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason != DLL_PROCESS_ATTACH)
        return TRUE;
    HMODULE self = nullptr;
    return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                              reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&DllMain)), &self);
}
#endif

// Microbenchmarks of the core: INI parsing throughput, the string table
// against std::unordered_map, and code-page conversion both ways.
#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "charcnv.h"
#include "ini.h"
#include "stringtable.h"

namespace {

// Each benchmark builds its input before the timing loop, so only the loop body is measured, and
// then reports bytes or items as iterations times input size. The parsing and conversion runs draw
// on the same synthetic INI text, while the table and map runs draw on one key list, so both
// containers get equal strings in equal order. Parsing takes a pass-through encoder beside the
// real decoder.
void same(std::string_view s, std::pmr::string& out) { out.append(s); }

// About 10 MB in the saved layout; Japanese values in code page 932 bytes.
std::string iniText(bool japanese)
{
    std::string text;
    // The size is tested only between sections, so the text ends on a whole section, a little past
    // 10 MiB. A section is about 21.8 KB, which gives some 480 of them.
    for (int s = 0; text.size() < (10u << 20); ++s) {
        text += "[Section" + std::to_string(s) + "]\r\n";
        for (int e = 0; e < 1000; ++e) {
            text += "key" + std::to_string(e) + "=";
            // Both values are ten bytes long, so the two texts have the same size and layout and
            // their parse rates compare directly.
            text += japanese ? "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x92\x6C" : "value text";
            text += std::to_string(e) + "\r\n";
        }
        text += "\r\n";
    }
    return text;
}

void parse(benchmark::State& state, bool japanese)
{
    const std::string text = iniText(japanese);
    for (auto _ : state) {
        // A fresh document each time, so no parse meets the sections of the one before; its
        // construction and destruction are timed too.
        ConfigIni ini(same, CharCnv::fromAnsi);
        benchmark::DoNotOptimize(ini.parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void ParseAscii(benchmark::State& state) { parse(state, false); }
void ParseCp932(benchmark::State& state) { parse(state, true); }

std::vector<std::string> keys(std::size_t n)
{
    std::vector<std::string> out;
    // Distinct indices give distinct numbers (key0, key7919, key15838), so every insertion adds a
    // new entry and none overwrites.
    for (std::size_t i = 0; i < n; ++i)
        out.push_back("key" + std::to_string(i * 7919));
    return out;
}

void TableInsert(benchmark::State& state)
{
    const auto k = keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // The table starts empty in each iteration and grows inside the timed region. It keeps
        // views of its keys, which is sound here because k outlives it.
        StringTable<std::string> table;
        for (const auto& key : k)
            table.getOrInsert(key) = key;
        benchmark::DoNotOptimize(table.length());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k.size()));
}

void MapInsert(benchmark::State& state)
{
    const auto k = keys(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::unordered_map<std::string, std::string> map;
        for (const auto& key : k)
            map[key] = key;
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k.size()));
}

void TableFind(benchmark::State& state)
{
    const auto k = keys(static_cast<std::size_t>(state.range(0)));
    StringTable<std::string> table;
    for (const auto& key : k)
        table.getOrInsert(key) = key;
    // Filled beforehand, so only lookups are timed, and each one is a hit.
    for (auto _ : state)
        for (const auto& key : k)
            benchmark::DoNotOptimize(table.find(key));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k.size()));
}

void MapFind(benchmark::State& state)
{
    const auto k = keys(static_cast<std::size_t>(state.range(0)));
    std::unordered_map<std::string, std::string> map;
    for (const auto& key : k)
        map[key] = key;
    for (auto _ : state)
        for (const auto& key : k)
            benchmark::DoNotOptimize(map.find(key));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k.size()));
}

void FromAnsiCp932(benchmark::State& state)
{
    const std::string text = iniText(true).substr(0, 1 << 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(CharCnv::fromAnsi(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ToAnsiCp932(benchmark::State& state)
{
    // The cut is made on code-page bytes, before decoding. The rate below counts the UTF-8 bytes
    // read, not the code-page bytes produced.
    const std::string text = CharCnv::fromAnsi(iniText(true).substr(0, 1 << 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(CharCnv::toAnsi(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

}  // namespace

BENCHMARK(ParseAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(TableInsert)->Arg(1000)->Arg(100000);
BENCHMARK(MapInsert)->Arg(1000)->Arg(100000);
BENCHMARK(TableFind)->Arg(1000)->Arg(100000);
BENCHMARK(MapFind)->Arg(1000)->Arg(100000);
BENCHMARK(FromAnsiCp932)->Unit(benchmark::kMillisecond);
BENCHMARK(ToAnsiCp932)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();

// Reading a hive written by another process: a key with many values, and one deep key path.
#include "win/Registry.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// A private registry folder, removed when the program ends.
struct BenchRegistry {
    BenchRegistry()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern must be a writable
        // array; the returned pointer refers to this local buffer and is copied into the member.
        char pattern[] = "/tmp/tevok-regbench-XXXXXX";
        if (const char* made = mkdtemp(pattern))
            m_folder = made;
    }
    ~BenchRegistry()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder, ignored);
    }
    std::string m_folder;
};

std::string BenchFolder()
{
    // Built on the first call and destroyed at program exit, so every hive of the run goes to the
    // same folder.
    static const BenchRegistry registry;
    return registry.m_folder;
}

void WriteHive(const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // hive before the registry folder is set again.
    std::ofstream(BenchFolder() + "/HKEY_LOCAL_MACHINE.hive", std::ios::binary | std::ios::trunc) << text;
    win::SetRegistryFolder(BenchFolder()); // drops what was loaded
}

// Opens the key (which loads the hive) and reads one value.
void LoadAndRead(benchmark::State& state, const std::string& hive, const std::string& path, const char* value)
{
    for (auto _ : state) {
        // Each iteration needs a hive not yet loaded; rewriting it is kept out of the measured
        // time.
        state.PauseTiming();
        WriteHive(hive);
        state.ResumeTiming();
        HKEY key = nullptr;
        if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != 0) {
            state.SkipWithError("key not found");
            return;
        }
        DWORD size = 0;
        // With a null data pointer the query returns only the value's size.
        RegQueryValueEx(key, value, nullptr, nullptr, nullptr, &size);
        RegCloseKey(key);
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * hive.size()));
}

void KeyWithManyValues(benchmark::State& state)
{
    std::string hive = "[Software\\Many]\n";
    for (int i = 0; i < state.range(0); ++i)
        hive += "\"Value" + std::to_string(i) + "\"=dword:0000002a\n";
    LoadAndRead(state, hive, "Software\\Many", "Value0");
}
BENCHMARK(KeyWithManyValues)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

void DeepKeyPath(benchmark::State& state)
{
    std::string path = "Software";
    // Counting starts at 1 because "Software" is the first level: an argument of 64 appends 63
    // subkeys.
    for (int i = 1; i < state.range(0); ++i)
        path += "\\k";
    LoadAndRead(state, "[" + path + "]\n\"Leaf\"=dword:00000001\n", path, "Leaf");
}
BENCHMARK(DeepKeyPath)->Arg(64)->Arg(512)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

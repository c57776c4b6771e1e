// Costs of the settings file: reading a profile of many sections, loading and saving the program's
// settings, saving the presets. Run by hand: build/bin/SettingsBench.
#include "ExperimentDoc.h"
#include "Settings.h"

#include "win/Profile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string BenchFolder()
{
    const std::string folder = std::filesystem::temp_directory_path().string() + "/tevok-settings-bench/";
    std::filesystem::create_directories(folder);
    return folder;
}

// A profile of `sections` sections of two keys each; reading it was quadratic in the sections.
void ProfileManySections(benchmark::State& state)
{
    const std::string path = BenchFolder() + "many.ini";
    {
        std::ofstream out(path, std::ios::trunc);
        for (int i = 0; i < state.range(0); ++i)
            out << "[S" << i << "]\nk=" << i << "\nname=section " << i << "\n";
    }
    std::string buffer(1 << 22, '\0');
    for (auto _ : state) {
        benchmark::DoNotOptimize(GetPrivateProfileString(nullptr, nullptr, "", buffer.data(),
                                                         static_cast<DWORD>(buffer.size()), path.c_str()));
        benchmark::DoNotOptimize(GetPrivateProfileInt("S1", "k", 0, path.c_str()));
    }
}
BENCHMARK(ProfileManySections)->Arg(4000)->Arg(40000)->Unit(benchmark::kMillisecond);

void SettingsLoad(benchmark::State& state)
{
    const std::string path = BenchFolder() + "load.ini";
    SaveSettings(path);
    for (auto _ : state)
        LoadSettings(path);
}
BENCHMARK(SettingsLoad)->Unit(benchmark::kMillisecond);

// One replacement of the file per save; every other save changes a value, so each one writes.
void SettingsSave(benchmark::State& state)
{
    const std::string path = BenchFolder() + "save.ini";
    int n = 0;
    for (auto _ : state) {
        g_settings.Change([&n](AppSettings& s) { s.KEY_STIMULATE = ++n; });
        benchmark::DoNotOptimize(SaveSettings(path));
    }
}
BENCHMARK(SettingsSave)->Unit(benchmark::kMillisecond);

void PresetsSave(benchmark::State& state)
{
    const std::string path = BenchFolder() + "presets.ini";
    CExperimentDoc doc;
    int n = 0;
    for (auto _ : state) {
        doc.mode = ++n % 2;
        benchmark::DoNotOptimize(doc.SavePresets(path));
    }
}
BENCHMARK(PresetsSave)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

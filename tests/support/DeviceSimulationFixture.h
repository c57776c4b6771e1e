// Tests of the main program's device wrappers run on the two servers' simulations: the fixture
// registers the servers (and the parameter library they hand notifiers from) into the test's own
// registry and writes, per test, the program's simulation switch and the simulated devices'
// values. A test program that uses it defines PARAM_MODULE, TEVOKMIC_MODULE and, for the camera,
// TEVOKCAM_MODULE with TEVOK_GRABBER_MODULE, TEVOK_CVTEVOK8_MODULE and TEVOK_QUARROW_MODULE as the
// modules' paths.
#pragma once

#include "ComRegistration.h"

#include "Settings.h"

#include "com/Com.h"
#include "win/Profile.h"
#include "win/StationPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace tevok::test {

// What the simulated devices are this test.
struct DeviceSimulation {
    int testSimulation = 1; // SETTING TEST_SIMULATION of the program
    int model = 21; // SIMULATION Model: the simulated head type (21 the cooled head, 7 an uncooled one)
    int dishType = 1; // SIMULATION DishType: 0 the four-well dish, 1 a single dish
};

class DeviceSimulationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_paramModule.Result(), S_OK);
        ASSERT_EQ(m_micModule.Result(), S_OK);
#ifdef TEVOKCAM_MODULE
        // The camera's capture graphs are made of the media components.
        for (const char* module :
             {TEVOKCAM_MODULE, TEVOK_GRABBER_MODULE, TEVOK_CVTEVOK8_MODULE, TEVOK_QUARROW_MODULE}) {
            m_camModules.push_back(std::make_unique<ScopedModuleRegistration>(module));
            ASSERT_EQ(m_camModules.back()->Result(), S_OK) << module;
        }
#endif
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        m_savedSettings = *g_settings.Snapshot();
        Simulate(DeviceSimulation{});
    }
    void TearDown() override
    {
        g_settings.Replace(m_savedSettings);
        CoFreeUnusedLibrariesEx(0, 0);
        CoUninitialize();
    }

    // Applies to what is created or read from now on.
    void Simulate(const DeviceSimulation& simulation)
    {
        g_settings.Change([&](AppSettings& s) { s.TEST_SIMULATION = simulation.testSimulation; });
        const std::string file = win::StationSettingsFile();
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        // Nothing another test simulated stays.
        WritePrivateProfileString("SIMULATION", nullptr, nullptr, file.c_str());
        WritePrivateProfileString("SIMULATION", "Model", std::to_string(simulation.model).c_str(), file.c_str());
        WritePrivateProfileString("SIMULATION", "DishType", std::to_string(simulation.dishType).c_str(), file.c_str());
    }

    ScopedModuleRegistration m_paramModule{PARAM_MODULE};
    ScopedModuleRegistration m_micModule{TEVOKMIC_MODULE};
    std::vector<std::unique_ptr<ScopedModuleRegistration>> m_camModules;
    AppSettings m_savedSettings;
};

} // namespace tevok::test

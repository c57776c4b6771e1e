// Tests of the main program's device wrappers run on the two servers' simulations: the fixture
// registers the servers (and the parameter library they hand notifiers from) into the test's own
// registry and writes, per test, the program's simulation switch and the simulated devices'
// values. A test program that uses it defines PARAM_MODULE, TEVOKMIC_MODULE and, once the camera
// server is built, TEVOKCAM_MODULE as the modules' paths.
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

namespace tevok::test {

// What the simulated devices are this test.
struct DeviceSimulation {
    int testSimulation = 1; // SETTING TEST_SIMULATION of the program
    int model = 12; // SIMULATION Model: the simulated camera head (EnumModel)
    int dishType = 1; // SIMULATION DishType: 0 the four-well dish, 1 a single dish
};

class DeviceSimulationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_paramModule.Result(), S_OK);
        ASSERT_EQ(m_micModule.Result(), S_OK);
#ifdef TEVOKCAM_MODULE
        m_camModule = std::make_unique<ScopedModuleRegistration>(TEVOKCAM_MODULE);
        ASSERT_EQ(m_camModule->Result(), S_OK);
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
        WritePrivateProfileString("SIMULATION", "Model", std::to_string(simulation.model).c_str(), file.c_str());
        WritePrivateProfileString("SIMULATION", "DishType", std::to_string(simulation.dishType).c_str(), file.c_str());
    }

    ScopedModuleRegistration m_paramModule{PARAM_MODULE};
    ScopedModuleRegistration m_micModule{TEVOKMIC_MODULE};
    std::unique_ptr<ScopedModuleRegistration> m_camModule;
    AppSettings m_savedSettings;
};

} // namespace tevok::test

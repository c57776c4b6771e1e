// The camera controller model behind the camera driver on a bus of the test's own, for the main
// window's tests on the models (the test target defines KSCAMUSB_MODULE).
#pragma once

#include "camera/CameraControllerModel.h"
#include "kernel/KernelHost.h"
#include "kernel/UsbBus.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace mainwndtest {

enum class ModelFrames {
    kModelDefault,
    // Head 21 sending 16-bit frames of the size a capture setting asks for (640 x 512 with the
    // information line, 480 lines kept), so frames pass the driver and the server.
    kCaptureSetting,
};

class CameraOnBus {
public:
    explicit CameraOnBus(ModelFrames frames = ModelFrames::kModelDefault)
    {
        if (frames == ModelFrames::kCaptureSetting) {
            camera::CameraControllerModel::Options options;
            options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8 | camera::kFormatY160;
            options.formats.sizes = {{640, 480}, {640, 481}, {640, 512}, {640, 513}};
            options.frames.format = camera::FrameFormat::Y160;
            options.frames.width = 640;
            options.frames.height = 512;
            options.frames.informationLine = true;
            model = std::make_shared<camera::CameraControllerModel>(options);
            // The status block says so: head 21, 640 x 480 at first.
            for (const auto& [field, value] : {std::pair{33, 21},
                                               {27, 6},
                                               {1, 0},
                                               {49, 640},
                                               {50, 480},
                                               {28, 1},
                                               {35, 0},
                                               {2, 0},
                                               {31, 100},
                                               {32, 13}})
                model->SetStatusField(field, value);
        } else {
            model = std::make_shared<camera::CameraControllerModel>();
        }
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KSCAMUSB_MODULE;
        binding.serviceName = "KsCamUsb";
        binding.hardwareIds = {{camera::kVendorId, camera::kProductId}};
        binding.properties = {{"FriendlyName", "Corvo_USB-BOX_CAM"}, {"ProductID", "7322"}};
        EXPECT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
        m_bus.Attach(model);
    }
    // The host goes while the camera stays plugged in, as when the program ends.
    ~CameraOnBus() { m_host.reset(); }

    std::shared_ptr<camera::CameraControllerModel> model;

private:
    kernel::UsbBus m_bus;
    std::unique_ptr<kernel::KernelHost> m_host;
};

} // namespace mainwndtest

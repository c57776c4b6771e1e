// The stand's and accessories' commands of the controller model, and its firmware-write mode.
#pragma once

#include "hardware/MicroscopeModel.h"

#include <memory>
#include <string>
#include <vector>

namespace hw {

// Adds the commands of the stand and its accessories to the model's command set: set commands
// are taken and kept by operation code, reads answer in the controller's reply forms.
void AddAccessoryCommands(MicroscopeModel& model);

// The controller's firmware-write mode: "fWPG" answers "qWPGA"; from then on each line of
// S-records (each record followed by a carriage return) is one batch, answered "oWPG1", or
// "oWPG2" when it holds a termination record (S7, S8, S9). Busy answers ("nWPG1") can be asked
// for ahead of the next batches.
class FirmwareWriter {
public:
    bool ModeEntered() const;
    // The batches taken, each as its records.
    std::vector<std::vector<std::string>> Batches() const;
    void AnswerBusy(int count);

private:
    friend std::shared_ptr<FirmwareWriter> EnableFirmwareWrite(MicroscopeModel& model);
    bool Take(const std::string& line, std::vector<std::string>& replies);

    mutable win::Mutex m_mutex;
    bool m_mode TEVOK_GUARDED_BY(m_mutex) = false;
    int m_busy TEVOK_GUARDED_BY(m_mutex) = 0;
    std::vector<std::vector<std::string>> m_batches TEVOK_GUARDED_BY(m_mutex);
};

std::shared_ptr<FirmwareWriter> EnableFirmwareWrite(MicroscopeModel& model);

} // namespace hw

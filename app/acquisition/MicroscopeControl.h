// The main program's one access to the microscope server: the stand object, the bound controller,
// the cached microscope state that the panels read, settings, moves, the four-well dish and the
// controller's memories. Every operation reports a failed device call itself and returns its
// HRESULT. Called from the interface thread and from workers: the cache and the dirty flags are
// atomics, so a panel reading them while a stage move writes them reads whole values.
#pragma once

#include "DeviceOwner.h"

#include "tevokmic/TevokMicStand.h"

#include <atomic>
#include <cstdint>
#include <string>

class CObCondition;

// The cached microscope state. Copies go field by field.
struct MicroscopeState {
    MicroscopeState();
    MicroscopeState(const MicroscopeState& other) { *this = other; }
    MicroscopeState& operator=(const MicroscopeState& other);

    std::atomic<std::int32_t> objective{1};
    std::atomic<std::int32_t> x{0}, xMin{0}, xMax{6000};
    std::atomic<std::int32_t> y{0}, yMin{0}, yMax{6000};
    std::atomic<std::int32_t> z{0}, zMin{-10000}, zMax{1000};
    std::atomic<std::int32_t> diaVoltage{0};
    std::atomic<std::int32_t> ndPosition{1};
    std::atomic<std::int32_t> chamberSetPoint{0}, waterSetPoint{0};
    std::atomic<std::int32_t> chamberTemperatureA{0}, waterTemperature{0}, outsideTemperature{0},
        chamberTemperatureB{0};
    std::atomic<std::int32_t> well{1};
    std::atomic<std::int32_t> repositionCount{10};
    std::atomic<std::int32_t> lampOn{0};
    std::atomic<std::int32_t> fiberMounted{0};
    std::atomic<std::int32_t> epiShutter{0};
    std::atomic<std::int32_t> temperatureStable{0};
    std::atomic<std::int32_t> observationMode{1};
    std::atomic<std::int32_t> nosepieceType{0};
    std::atomic<std::int32_t> temperatureMounted{0};
    std::atomic<std::int32_t> dishType{0};
    std::atomic<std::uint8_t> errorStatus{0}, initErrorStatus{0}, runErrorStatus{0};
    std::atomic<std::int32_t> wellReferenceX{3145}, wellReferenceY{3145};
    // Last position used in each well 1..4 (index well - 1).
    std::atomic<std::int32_t> storedX[4], storedY[4], storedZ[4];
};

class MicroscopeControl {
public:
    explicit MicroscopeControl(IDeviceOwner* owner = nullptr);
    virtual ~MicroscopeControl();
    MicroscopeControl(const MicroscopeControl&) = delete;
    MicroscopeControl& operator=(const MicroscopeControl&) = delete;

    void SetOwner(IDeviceOwner* owner) { m_pOwner = owner; }

    // Lifecycle and fixed data
    HRESULT Create();
    HRESULT Release();
    HRESULT Connect();
    HRESULT Disconnect();
    HRESULT GetMicroscopeInfo();
    HRESULT GetTemperatureInfo();
    HRESULT GetMicroscopeData(BOOL all);
    BOOL IsNosepieceTypeLow() const { return m_state.nosepieceType == NosepieceTypeLow; }
    BOOL IsDishTypeFourReam() const { return m_state.dishType == DishTypeFourReam; }

    // Settings
    HRESULT SendObservationMode(int mode, BOOL force);
    HRESULT SendNosepiecePosition(int objective, BOOL force);
    HRESULT SendDiaIsOn(int on);
    HRESULT SendDia(int voltage, BOOL force);
    HRESULT SendEpi(int open);
    HRESULT SendND(int position);
    HRESULT SendChamber(int tenths);
    HRESULT SendWater(int tenths);
    HRESULT SendTemperatureControl();
    HRESULT SendTimelapseMode(int on);
    HRESULT SendShutterMode(int mode);
    HRESULT SendRepositionCount(int count);
    // presets: the running document's observation-preset table [objective][channel][table].
    HRESULT InitializeSetting(const CObCondition (&presets)[3][3][2], BOOL live);
    HRESULT InitializeControl();
    HRESULT ApplyChannelSetting(const CObCondition& condition, BOOL force);
    HRESULT PutSetting(const CObCondition& condition, int x, int y, int z, int moveFlag);
    HRESULT PutSetting(const CObCondition& condition, int x, int y, int moveFlag);

    // Moves (speed -1: the axis' SPEED setting)
    HRESULT MoveAbsoluteXY(int x, int y, BOOL reposition, int speed);
    HRESULT MoveAbsoluteZ(int z, BOOL reposition, int speed);
    // kind 1 a plain move, 2 a move with repositioning.
    HRESULT MoveAbsoluteXYZ(int x, int y, int z, int kind);
    HRESULT MoveContinuousXY(int directionX, int directionY, int speed);
    HRESULT MoveContinuousZ(int direction, int speed);
    HRESULT StopXY();
    HRESULT StopZ();
    HRESULT Repositioning();
    HRESULT MoveToWellPosition();
    HRESULT SendDish(int well, BOOL inRun, int kind, BOOL force);
    HRESULT InitializeDish();
    HRESULT MemoryMarkerPosition();
    HRESULT ControlHeater(int on);

    // Run bracketing and controller memories
    HRESULT PreCapture();
    HRESULT FinalCapture();
    HRESULT PreStreamCapture();
    HRESULT FinalStreamCapture();
    HRESULT EnableErgoController();
    HRESULT DisableErgoController();
    HRESULT UpdateInitialTemperature();
    HRESULT UpdateZDriveOrigin();

    // Queries
    int GetErrorStatus();
    int IsMemorizeTrigger();
    int IsCapturingTrigger();
    int IsChamberCoverOpened();
    int IsFilterCoverOpened();
    int GetDiaAF();
    std::string GetErrorInfoText();

    // Text 0 for an information line, else the failure text of the operation.
    static HRESULT WriteLog(const char* text, HRESULT hr);

    // Dirty flags, set by the main window from the watchers (0 or 1).
    std::atomic<std::int32_t> m_bObjectiveDirty{0};
    std::atomic<std::int32_t> m_bObservationModeDirty{0};
    std::atomic<std::int32_t> m_bXDirty{0};
    std::atomic<std::int32_t> m_bYDirty{0};
    std::atomic<std::int32_t> m_bZDirty{0};
    std::atomic<std::int32_t> m_bDiaVoltageDirty{0};
    std::atomic<std::int32_t> m_bLampOnDirty{0};
    std::atomic<std::int32_t> m_bFiberMountedDirty{0};
    std::atomic<std::int32_t> m_bEpiShutterDirty{0};
    std::atomic<std::int32_t> m_bNDPositionDirty{0};
    std::atomic<std::int32_t> m_bChamberTemperatureADirty{0};
    std::atomic<std::int32_t> m_bWaterTemperatureDirty{0};
    std::atomic<std::int32_t> m_bOutsideTemperatureDirty{0};
    std::atomic<std::int32_t> m_bChamberTemperatureBDirty{0};
    std::atomic<std::int32_t> m_bTemperatureStableDirty{0};
    std::atomic<std::int32_t> m_bWellDirty{0};
    // Set by GetMicroscopeData when the value differs; cleared by the observation-condition panel.
    std::atomic<std::int32_t> m_bObservationModeChanged{0};
    std::atomic<std::int32_t> m_bObjectiveChanged{0};

    IOrlan2s* m_pMicroscope = nullptr;
    std::atomic<std::int32_t> m_bConnected{0};
    MicroscopeState m_state;
    IDeviceOwner* m_pOwner = nullptr;
    std::atomic<std::int32_t> m_bStartTemperatureLogPending{0};
    // Cleared by SendDish when it moves, set when that move ended with an autofocus.
    std::atomic<std::int32_t> m_bFocusedAfterDish{0};

private:
    template <class Body> HRESULT Run(const char* failureText, Body&& body);
    template <class Body> HRESULT RunWrite(const char* failureText, Body&& body);
    HRESULT ReadTemperatureInfo();
    HRESULT ReadMicroscopeData(BOOL all);
    HRESULT DishMove(int well, BOOL inRun, int kind, BOOL force, bool& statusShown);
    HRESULT BatchSetting(const CObCondition& condition, LONG mask, int x, int y, int z, int moveFlag);
    HRESULT MoveXY(int x, int y, BOOL reposition, int speed);
    HRESULT MoveZ(int z, BOOL reposition, int speed);
    void StoreWellPosition(int well);
    int DishPosition(HRESULT& hr);
};

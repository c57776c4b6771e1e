// Enumerations of the camera server's interface that the main program's records carry.
// Kept free of COM headers so that the camera interface header and plain model code can share it.
#pragma once

// The microscope server's interface header carries the same enumeration; whichever comes first
// defines it.
#ifndef TEVOK_ENUM_STATUS_DEFINED
#define TEVOK_ENUM_STATUS_DEFINED
// 32 bits as on the interface, so that any value a client passes is one of the type's values.
enum EnumStatus : int {
    StatusUnknown = -1,
    StatusFalse = 0,
    StatusTrue = 1,
};
#endif

enum EnumExposure {
    ExposureUnknown = -1,
    ExposureAuto = 0,
    ExposureShutterAuto = 1,
    ExposureManual = 2,
    ExposureFocusAuto = 3,
};

enum EnumModel {
    ModelUnknown = -1,
    ModelKS9RC2 = 0,
    ModelKS9RP2 = 1,
    ModelKS9RcC2 = 2,
    ModelKS9RcP2 = 3,
    ModelKS3HvC2 = 4,
    ModelKS3HvP2 = 5,
    ModelKS3HNC2 = 6,
    ModelKS3HNP2 = 7,
    ModelKS3HNcC2 = 8,
    ModelKS3HNcP2 = 9,
    ModelTx5C2 = 10,
    ModelTx5P2 = 11,
    ModelRm4McC2 = 12,
    ModelRm4McP2 = 13,
};

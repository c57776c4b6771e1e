#pragma once

#include <string>

// Codes of the acquisition conditions turned into names, milliseconds, magnifications and micrometres,
// and names back into codes. Rounding is to the nearest integer with ties to even throughout.

// Exposure step indices 9..39.
std::string GetExposureName(int index);
std::string GetExposureNameMs(int index);
int GetExposureMs(int index);
int GetExposureMsAlt(int index);
int FindExposureIndex(const std::string& text);
int GetExposureEstimateMs(int index);
int GetExposureEstimateShortMs(int index);
int GetCaptureExposureMs(int index);
int AddCaptureTimeout(int milliseconds);
int GetTriggeredCaptureMs(int index);
int AddTriggeredCaptureWait(int milliseconds);

// Resolution codes 0..5.
std::string GetResolutionName(int code);
std::string GetImageSizeName(int code);
int FindResolutionCode(const std::string& text);

int FindToneIndex(const std::string& text);

// Lamp levels 1..6.
std::string GetEpiLampLevelName(int level);

// Nosepiece type as the microscope reports it (EnumNosepieceType; 0 normal).
void InitObjectiveTable(int nosepieceType);
// Objectives 1..3; nosepiece kind 0 normal, 1 low magnification, anything else the connected nosepiece.
int GetObjectiveMagnification(int objective, int nosepieceKind);
std::string GetObjectiveName(int objective, int nosepieceKind);
int FindObjectiveIndex(const std::string& text, int nosepieceKind);

// Nominal camera frame in stage XY pulses (camera kind as EnumModel).
void GetFieldOfView(int cameraKind, int magnification, int& width, int& height);
// The same in micrometres.
void GetFieldOfViewScaled(int cameraKind, int magnification, double& width, double& height);

double PulsesToMicronsXY(int pulses);
double PulsesToMicronsZ(int pulses);
int MicronsToPulsesXY(double microns);
int MicronsToPulsesZ(double microns);

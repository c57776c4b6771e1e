// The tables that go with exported images: incubation temperatures, marks and stimulation events,
// and the ratio series of the intensity measurement with a picture of its graph. Lines end in "\n".
// A field holding a comma, a double quote, CR or LF is quoted; every other field is written as is.
#pragma once

#include "win/WinTypes.h"

#include <functional>
#include <string>

class CExperimentDoc;
class CxImage;

// TRUE when written, or when there is nothing to write (no file is then made); FALSE on a file error.
BOOL WriteTemperatureCsv(const CExperimentDoc* document, const std::string& path);
BOOL WriteMarkCsv(const CExperimentDoc* document, const std::string& path);

// Fills the image with the time-course graph at the given size (the viewer's graph renders it).
using GraphRenderer = std::function<void(CxImage* image, int width, int height)>;
constexpr int kIntensityGraphWidth = 800;
constexpr int kIntensityGraphHeight = 200;

// Either path may be empty. FALSE when the table cannot be written (then no picture is made) or
// when the picture could not be rendered or saved.
BOOL WriteIntensityCsv(const CExperimentDoc* document, const std::string& csvPath, const std::string& picturePath,
                       const GraphRenderer& renderGraph);

// The field as a CSV field: quoted, with its quotes doubled, only when it holds a comma, a quote,
// CR or LF.
std::string CsvField(const std::string& text);

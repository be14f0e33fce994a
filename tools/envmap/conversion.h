// The conversion behind convert_picture_file, over any decoder that
// streams a picture's rows into a sink.
#ifndef TOOLS_ENVMAP_CONVERSION_H
#define TOOLS_ENVMAP_CONVERSION_H

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "convert.h"
#include "picture_stream.h"

namespace envmap {

// Decodes a picture into the sink: "" once every row is in, else why not.
using DecodeStep = std::function<std::string(RowSink &sink)>;

// Runs decode into a reduction for the map, then renders the map as
// convert_picture_file does. "" on success, else the reason.
std::string convert_picture(const DecodeStep &decode, const ConvertOptions &options,
                            std::vector<uint8_t> *bgra, ConvertReport *report);

}  // namespace envmap

#endif

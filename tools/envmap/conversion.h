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

// What the conversion does with rows of the picture's reduction that have
// been summed and that nothing is thought to read again:
// - Keep: keeps them all, for a decode that cannot be run twice;
// - HandBack: hands their memory to the rows still to come; should a read
//   reach one of them after all, decode runs again and every row is kept;
// - HandBackRingToo: hands back every row once summed, those the ring
//   reads too, so that tests see that second run.
enum class SummedRows { Keep, HandBack, HandBackRingToo };

// Runs decode into a reduction for the map, then renders the map as
// convert_picture_file does. "" on success, else the reason.
std::string convert_picture(const DecodeStep &decode, const ConvertOptions &options,
                            std::vector<uint8_t> *bgra, ConvertReport *report,
                            SummedRows summedRows = SummedRows::Keep);

}  // namespace envmap

#endif

/*
 * Binds a file path to the streaming conversion: decode_picture_file feeds the picture's rows into
 * the sink that convert_picture supplies.
 */
#include "convert.h"

#include "conversion.h"
#include "picture_stream.h"

namespace envmap {

std::string convert_picture_file(const std::string &path, const ConvertOptions &options,
                                 std::vector<uint8_t> *bgra, ConvertReport *report) {
    return convert_picture([&](RowSink &sink) { return decode_picture_file(path, sink); }, options, bgra, report);
}

}  // namespace envmap

#include "convert.h"

#include <sys/stat.h>

#include "conversion.h"
#include "picture_stream.h"

namespace envmap {

std::string convert_picture_file(const std::string &path, const ConvertOptions &options,
                                 std::vector<uint8_t> *bgra, ConvertReport *report) {
    // A file, unlike a pipe, can be decoded a second time.
    struct stat info;
    const bool file = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    return convert_picture([&](RowSink &sink) { return decode_picture_file(path, sink); }, options,
                           bgra, report, file ? SummedRows::HandBack : SummedRows::Keep);
}

}  // namespace envmap

// The orientation tag of an EXIF block: a small parser of our own that
// reads only the first directory (IFD0), within the block's bytes.
#ifndef TOOLS_PICTURES_EXIF_ORIENTATION_H
#define TOOLS_PICTURES_EXIF_ORIENTATION_H

#include <cstddef>
#include <cstdint>

namespace envmap {

// tiff: the TIFF structure EXIF holds (from its "II" or "MM" byte order
// mark on), as in a PNG eXIf chunk. 1 to 8; 1 when the tag is missing,
// out of range or the block is damaged.
int exif_orientation(const uint8_t *tiff, size_t size);

// The same for the payload of a JPEG APP1 marker: "Exif\0\0", then TIFF.
int jpeg_app1_orientation(const uint8_t *payload, size_t size);

}  // namespace envmap

#endif

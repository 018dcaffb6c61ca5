// The static HDR10 metadata of a video stream (mastering display and
// content light level), from the stream's own side data or, as H.265 and
// H.264 carry it, from the side data of its first decoded frame; and what of
// its dynamic metadata an -o output cannot keep.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavutil/mastering_display_metadata.h>
}

struct AVStream;

struct HdrMetadata {
  bool has_mastering = false;
  AVMasteringDisplayMetadata mastering{};
  bool has_light_level = false;
  AVContentLightMetadata light_level{};
  // What is not kept, by name ("HDR10+ dynamic metadata", "Dolby Vision").
  std::vector<std::string> dynamic;

  // x265's own words for it ("master-display=G(...)...:max-cll=1000,400");
  // empty when there is nothing.
  std::string x265_params() const;
  // Adds it to an output stream's side data, for the muxer; false when out
  // of memory.
  bool add_to(AVStream& stream) const;
};

// Opens the file once more on its own, so the caller's reading is not
// moved, and decodes up to its first frame. Nothing is found in a file that
// cannot be read.
HdrMetadata read_hdr_metadata(const std::string& path, int video_stream);

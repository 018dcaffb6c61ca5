// The containers of -o and what each is given: the muxer of a file name's
// extension (.mp4, .mkv, .mov), the encoder of a codec's name, whether the
// container holds that codec, the muxer's own options, and the tags it
// writes: the source's global tags, and its own codec tag where players
// want one.
#pragma once

#include <string>

struct AVFormatContext;
struct AVStream;
class OptionDictionary;

// The muxer of an output file's extension, in any letter case; null for any
// other extension.
const char* muxer_for(const std::string& path);
// FFmpeg's encoder of "h264", "h265" or "ffv1"; null for any other name.
const char* encoder_for(const std::string& codec);
bool is_matroska(const AVFormatContext& output);

// Why a file of this name cannot hold video of this codec (an extension
// other than .mp4, .mkv or .mov, a codec the container cannot hold, an
// encoder this FFmpeg lacks); empty when it can. Nothing is opened.
std::string container_problem(const std::string& path, const std::string& codec);

// The muxer's options for the output whose video stream is `video`.
void set_muxer_options(OptionDictionary& options, const AVFormatContext& output,
                       const AVStream& video);
// The source's global tags (creation_time, title, ...) on the output, but
// those that describe the source file's own make-up.
void copy_global_tags(const AVFormatContext& source, AVFormatContext& output);
// The video stream's codec tag, set after its codec is opened: H.265 in MP4
// and MOV as Apple's players want it.
void tag_video_codec(const AVFormatContext& output, AVStream& video, const std::string& codec);

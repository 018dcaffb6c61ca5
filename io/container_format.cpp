#include "io/container_format.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

#include "io/ffmpeg_handles.h"
#include "io/frame_timeline.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

// Tags that describe the source file's own make-up (Matroska's in capitals);
// the muxer writes its own.
bool is_muxer_tag(const char* key) {
  for (const char* own : {"major_brand", "minor_version", "compatible_brands", "encoder"})
    if (strcasecmp(key, own) == 0) return true;
  return false;
}

}  // namespace

const char* muxer_for(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".mp4") return "mp4";
  if (extension == ".mkv") return "matroska";
  if (extension == ".mov") return "mov";
  return nullptr;
}

const char* encoder_for(const std::string& codec) {
  if (codec == "h264") return "libx264";
  if (codec == "h265") return "libx265";
  if (codec == "ffv1") return "ffv1";
  return nullptr;
}

bool is_matroska(const AVFormatContext& output) {
  return std::strcmp(output.oformat->name, "matroska") == 0;
}

std::string container_problem(const std::string& path, const std::string& codec) {
  const char* muxer = muxer_for(path);
  if (!muxer) return "the file name must end in .mp4, .mkv or .mov";
  const char* encoder_name = encoder_for(codec);
  if (!encoder_name) return "unknown codec \"" + codec + "\"";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoder_name);
  if (!encoder) return std::string(encoder_name) + " is not available";
  const AVOutputFormat* format = av_guess_format(muxer, nullptr, nullptr);
  if (!format) return "cannot make the container";
  // MOV's muxer writes FFV1 under its own tag, though its answer to the
  // query leaves it out.
  const bool ffv1_in_mov = encoder->id == AV_CODEC_ID_FFV1 && std::strcmp(muxer, "mov") == 0;
  if (!ffv1_in_mov && avformat_query_codec(format, encoder->id, FF_COMPLIANCE_NORMAL) == 0)
    return "this container cannot hold " + codec;
  return {};
}

void set_muxer_options(OptionDictionary& options, const AVFormatContext& output,
                       const AVStream& video) {
  if (is_matroska(output)) return;
  // Every global tag as it is (make, model, location...), not only those
  // with an iTunes atom.
  options.set("movflags", "use_metadata_tags");
  // The video's clock for the edit lists too, which place the first frame
  // (in milliseconds by default).
  const std::string clock = std::to_string(track_timescale(video.time_base));
  options.set("video_track_timescale", clock);
  options.set("movie_timescale", clock);
}

void copy_global_tags(const AVFormatContext& source, AVFormatContext& output) {
  const AVDictionaryEntry* tag = nullptr;
  while ((tag = av_dict_get(source.metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
    if (!is_muxer_tag(tag->key)) av_dict_set(&output.metadata, tag->key, tag->value, 0);
}

void tag_video_codec(const AVFormatContext& output, AVStream& video, const std::string& codec) {
  // FFmpeg's own default, hev1, they refuse.
  if (codec == "h265" && !is_matroska(output))
    video.codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
}

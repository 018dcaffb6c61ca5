// Which stream of a file is its video: the one the file source decodes and
// the one an -o output replaces with the stabilized frames (every other
// video stream is named as left out), so both agree on one index.
#pragma once

struct AVFormatContext;

// The first video stream marked as the default one (the track a player
// shows), else the first video stream; never a cover picture attached to
// the sound, and only a stream FFmpeg has a decoder for. -1 when there is
// none.
int video_stream_of(const AVFormatContext* format);

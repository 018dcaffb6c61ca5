// How many frames a video file holds as a player finds them: the packets of
// its video stream that the demuxer reads, without decoding. A file cut
// short counts what is left of it; one that cannot be opened (an MP4 whose
// index was never written) holds none.
#pragma once

#include <string>

long count_held_frames(const std::string& path);

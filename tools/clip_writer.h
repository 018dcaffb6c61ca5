// Writes generated frames to a video file through OpenCV's FFmpeg back end.
#pragma once

#include <functional>
#include <opencv2/core.hpp>
#include <string>

// FFV1 keeps fixtures lossless, so tests measure the program, not the codec.
int lossless_fourcc();

bool write_frames(const std::string& path, int fourcc, double fps, cv::Size size, int count,
                  const std::function<cv::Mat(int)>& frame);

// Comparisons of frames with their ground truth.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

// Peak signal-to-noise ratio in dB over the pixels where mask is nonzero
// (every pixel without a mask); infinity for identical pixels.
double psnr(const cv::Mat& a, const cv::Mat& b, const cv::Mat& mask = cv::Mat());

// Every frame of a video file, decoded through the FFmpeg back end.
std::vector<cv::Mat> read_all_frames(const std::string& path);

// Frames of the shaken scene (tools/shaken_scene.h) in memory, for the
// scripted host's source.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "tools/shaken_scene.h"

std::vector<cv::Mat> scene_frames(const ShakeOptions& options);
// `count` frames of 160x120 with the scene's default shake.
std::vector<cv::Mat> shaky_frames(int count);

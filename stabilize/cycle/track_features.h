// The tracking step: pyramidal Lucas-Kanade from the previous grey image to
// the current one. The current image's pyramid is kept, so that the next
// frame reuses it as its previous pyramid instead of building it again.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/cycle/working_set.h"

void track_features(const cv::Mat& prev_grey, const cv::Mat& grey, Pyramid& prev_pyramid,
                    Pyramid& pyramid, const std::vector<cv::Point2f>& prev_points,
                    std::vector<cv::Point2f>& points, int feature_count, std::vector<uchar>& status,
                    int& tracking_flags);

// Where the points of a grey image lie in another grey image: the same
// tracker, without the pyramids of the frame cycle. `found` holds the first
// guesses on entry (the points themselves when it is empty) and the
// positions found on return.
void track_into(const cv::Mat& grey, const cv::Mat& other_grey, const cv::Point2f* points,
                int count, std::vector<cv::Point2f>& found, std::vector<uchar>& status);

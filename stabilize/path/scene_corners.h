// The corners a frame's motion was measured from, each marked as the
// scene's, as apart from it (it moved otherwise once: a subject) or unknown
// (counted as the scene's), carried into the next frame's fit. A corner
// found afresh takes the mark of the nearest corner of the same frame whose
// mark is known, where one lies near, so that a subject's region stays out
// of the scene's fit even while the subject happens to move as the scene
// does.
#pragma once

#include <opencv2/core.hpp>
#include <vector>

enum SceneMark : uchar { kUnknownCorner = 0, kSceneCorner = 1, kApartCorner = 2 };

// For each of `corners`: the mark of the nearest of `marked` within
// `radius`, else unknown.
std::vector<uchar> mark_corners(const std::vector<cv::Point2f>& corners,
                                const std::vector<cv::Point2f>& marked,
                                const std::vector<uchar>& marks, float radius);

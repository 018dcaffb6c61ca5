// The view of tavrin-cli --recover, held to the reference frame itself with
// the precise tracker's reference check (stabilize/precise/reference_check.h):
// each estimate is checked against the reference's grey image and corrected
// by it, and where the view was lost the frame is registered against that
// image from afar. The view the run takes up again is the reference's, and
// owes nothing to the frames in between: its error does not grow from one
// recovery to the next.
#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <vector>

#include "stabilize/precise/reference_check.h"

// The reference as the checks read it: its grey image, pyramid and corners.
std::shared_ptr<const ReferenceImage> make_reference_image(const cv::Mat& reference_grey);

// The estimate (frame to reference, 2x3 CV_64F) corrected by a near check
// against the reference; empty when the frame, warped by it, does not show
// enough of the reference closely enough to be held to it. When it holds,
// the reference learns which of its corners sit on something that moves
// (ReferenceImage::judge): in a copy, since checkpoints share the old one.
cv::Mat checked_estimate(std::shared_ptr<const ReferenceImage>& reference, const cv::Mat& grey,
                         const cv::Mat& estimate);

// The motion that carries the frame onto the reference, searched for from
// afar from each guess in turn (empty guesses are passed over); empty when
// none holds.
cv::Mat register_to_reference(const ReferenceImage& reference, const cv::Mat& grey,
                              const std::vector<cv::Mat>& guesses);

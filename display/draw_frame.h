// DrawFrameToPicture: draws one frame into the picture area (the child with
// id 1000) of a dialog, stretched to the area's client size, by way of a
// temporary CvvImage. Nothing of the frame is kept. When the dialog, the
// picture area or its device context is gone, nothing is drawn or touched.
#pragma once

#include <opencv2/core.hpp>

class CWnd;

// The id of the picture area among the main dialog's controls.
constexpr int kPictureAreaId = 1000;

// `frame`: 8-bit, 1, 3 or 4 channels; `origin` its row order (0: first row at
// the top, 1: at the bottom). An empty frame, or one of two channels or of a
// side of 10000 or more, draws nothing.
void DrawFrameToPicture(CWnd* dialog, const cv::Mat& frame, int origin = 0);

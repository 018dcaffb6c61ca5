// DrawFrameToPicture: draws one frame into the picture area (the child with
// id 1000) of a dialog, stretched to the area's client size. A frame larger
// than the area is area-averaged (halftone) once, straight into a buffer of
// the area's size, and that is drawn 1:1; any other frame goes by way of a
// temporary CvvImage and the stretch modes. The buffers are reused from
// frame to frame, but what is drawn depends on this frame alone. When the
// dialog, the picture area or its device context is gone, nothing is drawn
// or touched. To be called on the GUI thread.
#pragma once

#include <opencv2/core.hpp>

class CWnd;

// The id of the picture area among the main dialog's controls.
constexpr int kPictureAreaId = 1000;

// `frame`: 8-bit, 1, 3 or 4 channels; `origin` its row order (0: first row at
// the top, 1: at the bottom). An empty frame, or one of two channels or of a
// side of 10000 or more, draws nothing.
void DrawFrameToPicture(CWnd* dialog, const cv::Mat& frame, int origin = 0);

// The client size of the dialog's picture area; empty when it is gone. To be
// called on the GUI thread.
cv::Size PictureAreaSize(CWnd* dialog);

// The frame as a picture area of `area` size draws it 1:1: area-averaged
// into `scaled` where the area shrinks it, else the frame itself. Any thread.
cv::Mat ShrinkForPicture(const cv::Mat& frame, cv::Size area, cv::Mat& scaled);

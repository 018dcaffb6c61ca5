// Icon 128, the application icon, drawn by our own code: a camera lens
// inside a steadying frame, on a dark blue tile.
#pragma once

#include <QIcon>
#include <QImage>

// One image of the icon, size x size pixels, with transparency.
QImage draw_app_icon(int size);

// The icon with its images of 16, 24, 32, 48 and 256 pixels.
QIcon make_app_icon();

constexpr int kAppIconSizes[] = {16, 24, 32, 48, 256};

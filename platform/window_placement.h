// Where a new top-level window goes: fully inside the screen's available
// area, clear of the windows already there (the dialog, the console, other
// image windows) where room allows. Pure geometry on frame rectangles, so
// it is the same with a window manager (frames with title bars) and without.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

class QWidget;

// A frame rectangle of `frame` size (or smaller, down to `min_scale` of it,
// keeping its proportions) inside `area`, overlapping none of `taken`;
// nothing when there is no such place.
std::optional<QRect> find_free_window_place(const QSize& frame, const QRect& area,
                                            const std::vector<QRect>& taken, double min_scale);

// A frame rectangle of `frame` size (or smaller, down to `min_scale` of it,
// keeping its proportions) inside `area`, overlapping none of `taken`. The
// free spots are tried top first, then left first, so a window goes right
// of the dialog before it goes below it. When nothing is free, the window
// keeps its size (cut to the area) where it covers the least of `taken`.
QRect find_window_place(const QSize& frame, const QRect& area, const std::vector<QRect>& taken,
                        double min_scale = 0.5);

// The frame margins of a top-level window: the real ones once the window
// manager has framed it, otherwise those of `framed_like` (a window framed
// by the same manager), otherwise none.
QMargins frame_margins(const QWidget& window, const QWidget* framed_like = nullptr);

// The frame rectangles of the visible top-level windows other than
// `except` (menus and tool tips left out).
std::vector<QRect> visible_window_frames(const QWidget* except);

// The available area of the screen the window is on (the primary screen
// when it is on none yet).
QRect available_area(const QWidget* window);

// Moves and resizes a top-level window so that its frame is `frame`.
void set_frame_geometry(QWidget& window, const QRect& frame, const QMargins& margins);

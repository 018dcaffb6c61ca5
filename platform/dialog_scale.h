// The dialog font on a given screen, and the one scale of every window of
// the program. Qt's own device pixel scaling is off (its whole steps would
// double everything at 144 dpi), so fonts carry the screen's scale: their
// size follows the logical DPI in the steps Windows scales by (100 %, 125 %,
// 150 %, 200 %), and the layout in dialog units grows with it. Where the
// dialog would then not fit the available area (with room below it for the
// console), a smaller font is taken: the largest one whose base units keep
// the template's proportions and every label inside its control. The main
// dialog's scale then becomes the program's: the application's font (menus,
// file dialogs, message boxes), the owned dialogs and the console use it.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <functional>

#include "platform/dialog_template.h"

// The screen's scale for fonts: logical DPI / 96 in quarter steps, at
// least one half.
double font_scale_for_dpi(double logical_dpi);

// The font for the template, scaled by `scale`, fitted to `available`
// (logical pixels; an empty rectangle fits anything). `frame` is what the
// window manager's frame may add around the client area. `room_below` gives
// the height another window needs below the dialog at a scale; without it
// the dialog takes three quarters of the height at most.
QFont fitted_dialog_font(const DialogTemplate& t, double scale, const QRect& available,
                         const QSize& frame = QSize(16, 40),
                         const std::function<int(double scale)>& room_below = {});

// The scale of the template's font against its size at 96 dpi.
double dialog_font_scale(const DialogTemplate& t, const QFont& font);

// The program's scale (0 until the main dialog has set it). Setting it
// scales the application's font to match, from its size at 96 dpi.
void set_program_scale(double scale);
double program_scale();
// The program's scale, or the screen's until the main dialog has set one.
double program_or_screen_scale();

// The client size of the template in pixels with this font.
QSize dialog_client_size(const DialogTemplate& t, const QFont& font);

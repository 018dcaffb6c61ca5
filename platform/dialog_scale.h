// The dialog font on a given screen. High-DPI screens are served as Qt 5
// serves them (device pixel ratio from AA_EnableHighDpiScaling, in whole
// steps); what that leaves of the screen's scale, the font carries: its
// point size follows the logical DPI in the steps Windows scales by (100 %,
// 125 %, 150 %, 200 %), so the layout in dialog units grows with it. Where
// the dialog would then not fit the available area (with room below it for
// the console), a smaller font is taken: the largest one whose base units
// keep the template's proportions and every label inside its control.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "platform/dialog_template.h"

// The screen's scale for fonts: logical DPI / 96 in quarter steps, at
// least one half.
double font_scale_for_dpi(double logical_dpi);

// The font for the template, scaled by `scale`, fitted to `available`
// (logical pixels; an empty rectangle fits anything). `frame` is what the
// window manager's frame may add around the client area.
QFont fitted_dialog_font(const DialogTemplate& t, double scale, const QRect& available,
                         const QSize& frame = QSize(16, 40));

// The client size of the template in pixels with this font.
QSize dialog_client_size(const DialogTemplate& t, const QFont& font);

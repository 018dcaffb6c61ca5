// A dialog template: caption, size, styles and font of a dialog and its
// controls in template order, all positions and sizes in dialog units.
#pragma once

#include <string>
#include <vector>

enum class ControlKind {
  kPushButton,
  kStaticText,
  kStaticIcon,  // text: the icon resource id, as a number
  kBlackRect,   // a static black rectangle (the picture area)
};

struct DialogControl {
  ControlKind kind;
  int id;
  std::string text;  // UTF-8
  int x, y, cx, cy;  // dialog units
  unsigned style;
};

struct DialogTemplate {
  int id;
  std::string caption;  // UTF-8
  int x, y, cx, cy;     // dialog units; the size is the client size
  unsigned style;
  unsigned ex_style;
  std::string font_face;
  int font_points;
  std::vector<DialogControl> controls;  // template order = tab order
};

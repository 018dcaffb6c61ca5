// The program's resources: the main dialog (102), the About box (100), the
// About item's text (101) and the application icon (128).
#include "platform/resources.h"
#include "res/app_icon.h"
#include "res/resource.h"

namespace {

// The style shared by the main dialog's buttons; WS_TABSTOP lets the Tab key reach each of them.
constexpr unsigned kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// The picture starts at x 95 and is 331 wide, so it ends at 426, clear of the button column that
// starts at 465. A wider picture needs the buttons moved and the dialog's width of 551 raised with
// it.
DialogTemplate main_dialog() {
  return {
      IDD_TAVRIN_DIALOG,
      "Tavrin",
      0,
      0,
      551,
      281,
      WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_SETFONT | DS_FIXEDSYS,
      WS_EX_APPWINDOW,
      "MS Shell Dlg",
      9,
      {
          {ControlKind::kBlackRect, IDC_PICTURE, "", 95, 25, 331, 222,
           WS_CHILD | WS_VISIBLE | SS_BLACKRECT},
          {ControlKind::kPushButton, IDC_OPEN_CAMERA, "OpenCamera", 465, 38, 50, 14, kButton},
          {ControlKind::kPushButton, IDC_STOP, "STOP", 466, 143, 50, 14, kButton},
          {ControlKind::kPushButton, IDC_OPEN_VIDEO, "OpenVideo", 465, 73, 50, 14, kButton},
          {ControlKind::kPushButton, IDC_GRABCUT, "grabCut", 466, 110, 50, 14, kButton},
          {ControlKind::kPushButton, IDC_MARKER_DESHAKE, "Marker deshake", 467, 174, 51, 16,
           kButton},
      }};
}

// The icon control names its picture by the id written as text, "128", so it has to stay the id
// the icon is registered under below. BS_DEFPUSHBUTTON makes the IDOK button the one that Enter
// presses.
DialogTemplate about_box() {
  return {IDD_ABOUTBOX,
          "关于 Tavrin",
          0,
          0,
          170,
          62,
          WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
          0,
          "MS Shell Dlg",
          9,
          {
              {ControlKind::kStaticIcon, IDC_STATIC, std::to_string(IDR_MAINFRAME), 14, 14, 21, 20,
               WS_CHILD | WS_VISIBLE | SS_ICON},
              {ControlKind::kStaticText, IDC_STATIC, "Tavrin，1.0 版", 42, 14, 114, 8,
               WS_CHILD | WS_VISIBLE | SS_NOPREFIX | WS_GROUP},
              {ControlKind::kPushButton, IDOK, "确定", 113, 41, 50, 14,
               WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP},
          }};
}

}  // namespace

void register_tavrin_resources() {
  add_dialog_template(main_dialog());
  add_dialog_template(about_box());
  add_string_resource(IDS_ABOUTBOX, "关于 Tavrin(&A)...");
  // The function itself is handed over, not its result, so no pixmap is drawn by this line; a
  // QPixmap needs a QGuiApplication to exist first.
  add_icon_resource(IDR_MAINFRAME, make_app_icon);
}

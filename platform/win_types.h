// The few Windows names the program's code is written in: message and
// command ids, window and control styles, and the handle types, as plain
// values of this layer.
#pragma once

#include <cstdint>

// Gives the Windows names the types and numbers this layer works with. WPARAM, LPARAM and LRESULT
// are as wide as a pointer, so a message can carry one. Icon and cursor handles are the same
// pointer type, so an icon can be returned where a cursor is asked for. MAKEWPARAM packs two
// 16-bit halves that LOWORD and HIWORD take apart again.
class QIcon;

using UINT = unsigned int;
using BOOL = int;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using HICON = const QIcon*;
using HCURSOR = HICON;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

// Messages the message maps route.
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_QUERYDRAGICON = 0x0037;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;

constexpr int BN_CLICKED = 0;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// Comes back from LOWORD as 65535, so ids are compared after masking to 16 bits.
constexpr int IDC_STATIC = -1;
constexpr int ID_HELP = 0xE146;  // 57670

// Window-menu commands.
constexpr UINT SC_SIZE = 0xF000;
constexpr UINT SC_MOVE = 0xF010;
constexpr UINT SC_MINIMIZE = 0xF020;
constexpr UINT SC_MAXIMIZE = 0xF030;
constexpr UINT SC_CLOSE = 0xF060;
constexpr UINT SC_RESTORE = 0xF120;

// Menu item flags.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
// MF_STRING is 0 and cannot be tested for; an item is a text item when this bit is clear.
constexpr UINT MF_SEPARATOR = 0x0800;

// Window and dialog styles.
constexpr unsigned WS_POPUP = 0x80000000u;
constexpr unsigned WS_CHILD = 0x40000000u;
constexpr unsigned WS_VISIBLE = 0x10000000u;
constexpr unsigned WS_CAPTION = 0x00C00000u;
constexpr unsigned WS_SYSMENU = 0x00080000u;
constexpr unsigned WS_THICKFRAME = 0x00040000u;
constexpr unsigned WS_GROUP = 0x00020000u;
constexpr unsigned WS_TABSTOP = 0x00010000u;
// This and WS_MAXIMIZEBOX have the same bits as WS_GROUP and WS_TABSTOP: the meaning depends on
// whether the style is a window's or a control's.
constexpr unsigned WS_MINIMIZEBOX = 0x00020000u;
constexpr unsigned WS_MAXIMIZEBOX = 0x00010000u;
constexpr unsigned WS_EX_APPWINDOW = 0x00040000u;
constexpr unsigned DS_MODALFRAME = 0x80u;
constexpr unsigned DS_SETFONT = 0x40u;
constexpr unsigned DS_FIXEDSYS = 0x0008u;
constexpr unsigned BS_PUSHBUTTON = 0x0u;
constexpr unsigned BS_DEFPUSHBUTTON = 0x1u;
constexpr unsigned SS_ICON = 0x3u;
constexpr unsigned SS_BLACKRECT = 0x4u;
constexpr unsigned SS_NOPREFIX = 0x80u;
constexpr unsigned SS_NOTIFY = 0x100u;

constexpr int ICON_SMALL = 0;
constexpr int ICON_BIG = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;

// The masks keep a negative id's upper bits out of the high half: MAKEWPARAM(-1, 0) gives 0xFFFF.
constexpr WPARAM MAKEWPARAM(int low, int high) {
  return (static_cast<WPARAM>(static_cast<unsigned>(low) & 0xFFFFu)) |
         (static_cast<WPARAM>(static_cast<unsigned>(high) & 0xFFFFu) << 16);
}
constexpr int LOWORD(WPARAM w) { return static_cast<int>(w & 0xFFFFu); }
constexpr int HIWORD(WPARAM w) { return static_cast<int>((w >> 16) & 0xFFFFu); }

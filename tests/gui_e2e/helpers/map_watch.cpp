// Tells whether a window was shown, however briefly:
//   map-watch TIMEOUT_S NAME COMMAND
// Watches the windows of the screen's root (menus and other popups are
// there, also under a window manager), runs COMMAND, and prints the id of
// the first window named NAME that is mapped from then on (in decimal, as
// xdotool gives ids). A menu that is closed again a moment after it opened
// is still seen, where polling for visible windows would miss it. Nothing
// printed and status 1 when none was mapped within the time.
#include <poll.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The window's name: _NET_WM_NAME (UTF-8), else WM_NAME.
std::string window_name(xcb_connection_t* c, xcb_window_t w, xcb_atom_t net_wm_name,
                        xcb_atom_t utf8) {
  for (auto [property, type] : {std::pair{net_wm_name, utf8}, {XCB_ATOM_WM_NAME, XCB_ATOM_ANY}}) {
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr),
        &std::free);
    if (reply && xcb_get_property_value_length(reply.get()) > 0)
      return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                         static_cast<size_t>(xcb_get_property_value_length(reply.get())));
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: map-watch TIMEOUT_S NAME COMMAND\n");
    return 2;
  }
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<long>(std::atof(argv[1]) * 1000));
  const std::string name = argv[2];
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(c)) return 1;
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const xcb_atom_t net_wm_name = atom(c, "_NET_WM_NAME"), utf8 = atom(c, "UTF8_STRING");

  // The watch is in place (the server has it) before the command runs.
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  if (xcb_generic_error_t* error = xcb_request_check(
          c, xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask))) {
    std::free(error);
    return 1;
  }
  if (std::system(argv[3]) != 0) return 1;

  pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
  while (std::chrono::steady_clock::now() < end) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
      xcb_window_t mapped = XCB_WINDOW_NONE;
      if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
        mapped = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
      std::free(event);
      if (mapped != XCB_WINDOW_NONE && window_name(c, mapped, net_wm_name, utf8) == name) {
        std::printf("%u\n", mapped);
        xcb_disconnect(c);
        return 0;
      }
    }
    if (xcb_connection_has_error(c)) return 1;
    poll(&fd, 1, 100);
  }
  xcb_disconnect(c);
  return 1;
}

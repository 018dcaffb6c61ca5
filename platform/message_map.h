// The message map: a table from a message (and, for a command, the control
// id and notification code) to a member handler. Each class has its own
// table and points to its base class's table; a message goes to the first
// matching entry, searching the most derived table first.
#pragma once

#include <functional>
#include <vector>

#include "platform/win_types.h"

class CWnd;

struct MessageMapEntry {
  UINT message;
  int id;    // WM_COMMAND only: the control id
  int code;  // WM_COMMAND only: the notification code
  std::function<LRESULT(CWnd&, WPARAM, LPARAM)> handler;
};

struct MessageMap {
  const MessageMap* base;
  std::vector<MessageMapEntry> entries;
};

// The entry that handles the message, or null (then the window's default
// processing applies).
const MessageMapEntry* find_message_entry(const MessageMap* map, UINT message, WPARAM wparam);

// Entries, named after the framework's map macros. T is the class whose
// member the handler is; the window the message reaches is one.
template <class T>
MessageMapEntry ON_BN_CLICKED(int id, void (T::*handler)()) {
  return {WM_COMMAND, id, BN_CLICKED, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*handler)();
            return 0;
          }};
}

template <class T>
MessageMapEntry ON_COMMAND(int id, void (T::*handler)()) {
  return ON_BN_CLICKED<T>(id, handler);
}

template <class T>
MessageMapEntry ON_WM_SYSCOMMAND(void (T::*handler)(UINT, LPARAM)) {
  return {WM_SYSCOMMAND, 0, 0, [handler](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
            (static_cast<T&>(w).*handler)(static_cast<UINT>(wp), lp);
            return 0;
          }};
}

template <class T>
MessageMapEntry ON_WM_PAINT(void (T::*handler)()) {
  return {WM_PAINT, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*handler)();
            return 0;
          }};
}

template <class T>
MessageMapEntry ON_WM_QUERYDRAGICON(HCURSOR (T::*handler)()) {
  return {WM_QUERYDRAGICON, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<T&>(w).*handler)());
          }};
}

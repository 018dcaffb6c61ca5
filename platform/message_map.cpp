/*
 * Linear search, table by table, so of two entries that both match the earlier one wins.
 */
#include "platform/message_map.h"

const MessageMapEntry* find_message_entry(const MessageMap* map, UINT message, WPARAM wparam) {
  for (; map != nullptr; map = map->base) {
    for (const MessageMapEntry& entry : map->entries) {
      if (entry.message != message) continue;
      // Masking the id lets -1 match a low word of 0xFFFF.
      if (message == WM_COMMAND &&
          (LOWORD(wparam) != (entry.id & 0xFFFF) || HIWORD(wparam) != entry.code))
        continue;
      return &entry;
    }
  }
  return nullptr;
}

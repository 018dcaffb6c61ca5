/*
 * The commit is tried only after a successful write; either failure returns false.
 */
#include "report/whole_file.h"

#include "report/file_beside.h"

bool write_whole_file(const std::string& path, const std::string& bytes, std::string* reason) {
  FileBeside file(path);
  if (file.write(bytes) && file.commit()) return true;
  if (reason) *reason = file.reason();
  return false;
}

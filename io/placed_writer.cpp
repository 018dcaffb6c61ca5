/*
 * Passes the outcome of the inner writer to the placement, which needs the inner writer released
 * first.
 */
#include "io/placed_writer.h"

#include <cerrno>
#include <cstring>

PlacedWriter::PlacedWriter(const std::string& path, const MakeWriter& make)
    : placement_(FilePlacement::beside(path)), inner_(make(placement_.writing)) {}

void PlacedWriter::finish(bool complete) {
  // The destructor calls this again after release(); the flag keeps the file from being placed
  // twice.
  if (finished_) return;
  finished_ = true;
  const bool made = inner_->is_opened();
  if (complete)
    inner_->release();
  else
    inner_->release_unfinished();
  if (!made) return;
  PlaceFailure failure;
  kept_as_ = placement_.place(complete && !inner_->failed(), &failure);
  if (failure == PlaceFailure::kNotOnDisk) error_ = std::strerror(errno);
  if (failure == PlaceFailure::kNotRenamed)
    error_ = std::string("cannot replace the file: ") + std::strerror(errno);
}

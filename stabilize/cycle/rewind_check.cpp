/*
 * Copies a run state deeply and later compares a restored state with that copy. Both passes go
 * through for_each_member_of_state, which hands each member to a functor whose overloads treat
 * images, pyramids and plain values differently. The copy must be taken while the state is still
 * as it should be restored, since the comparison takes it as the truth. The first mismatch ends
 * the comparison with an exception.
 */
#include "stabilize/cycle/rewind_check.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace {

struct DeepCopy {
  void operator()(const std::string&, cv::Mat& to, const cv::Mat& from, Sharing) const {
    to = from.clone();
  }
  // Copying the levels vector alone would share pixel buffers, and a later write in place would
  // change the copy as well.
  void operator()(const std::string&, Pyramid& to, const Pyramid& from, Sharing) const {
    to.built = from.built;
    to.levels.clear();
    for (const cv::Mat& level : from.levels) to.levels.push_back(level.clone());
  }
  template <class T>
  void operator()(const std::string&, T& to, const T& from, Sharing) const {
    to = from;
  }
};

bool same_header(const cv::Mat& a, const cv::Mat& b) {
  return a.dims == b.dims && a.size == b.size && a.type() == b.type();
}

// Needs equal headers, which Compare checks first. It goes row by row because rows of a cv::Mat
// may have padding between them.
bool same_bytes(const cv::Mat& a, const cv::Mat& b) {
  if (a.empty()) return true;
  const size_t row = a.cols * a.elemSize();
  for (int y = 0; y < a.rows; ++y)
    if (std::memcmp(a.ptr(y), b.ptr(y), row) != 0) return false;
  return true;
}

[[noreturn]] void differs(const std::string& name, const char* what) {
  throw std::logic_error("the rewind put back " + name + " with other " + what +
                         " than at the checkpoint");
}

struct Compare {
  void operator()(const std::string& name, const cv::Mat& back, const cv::Mat& deep,
                  Sharing sharing) const {
    if (!same_header(back, deep)) differs(name, "size or type");
    // Images that are not kept may hold other pixels, so only their size and type count.
    if (sharing == Sharing::kKept && !same_bytes(back, deep)) differs(name, "bytes");
  }
  void operator()(const std::string& name, const Pyramid& back, const Pyramid& deep,
                  Sharing sharing) const {
    if (back.built != deep.built) differs(name + ".built", "value");
    if (back.levels.size() != deep.levels.size()) differs(name + ".levels", "count");
    // Levels of a pyramid not marked built are compared by size and type only, whatever sharing
    // was passed in.
    for (size_t i = 0; i < back.levels.size(); ++i)
      (*this)(name + ".levels[" + std::to_string(i) + "]", back.levels[i], deep.levels[i],
              deep.built ? sharing : Sharing::kMadeAnew);
  }
  template <class T>
  void operator()(const std::string& name, const T& back, const T& deep, Sharing) const {
    if (!(back == deep)) differs(name, "value");
  }
};

}  // namespace

bool rewind_check_enabled() {
  // The static initialiser runs once, so changing the variable later in the process has no effect.
  static const bool enabled = [] {
    const char* value = std::getenv("TAVRIN_CHECK_REWIND");
    return value && *value && std::string(value) != "0";
  }();
  return enabled;
}

RunState deep_copy(const RunState& state) {
  RunState copy;
  for_each_member_of_state(copy, state, DeepCopy{});
  return copy;
}

void check_rewind(const RunState& put_back, const RunState& deep) {
  for_each_member_of_state(put_back, deep, Compare{});
}

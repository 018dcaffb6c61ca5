/*
 * Fills the corners that a frame's warp leaves empty with pixels of the frames around it. The
 * constructor chains the logged motions, numbers the shots and, where no ratio was chosen, looks
 * for the widest crop that the neighbours can cover; this is geometry alone and needs no pixels.
 * render() then warps one frame, maps its neighbours into the same output through neighbours() and
 * to_output(), and fills what is left from their images in the frame window. Frames must be
 * rendered in rising order, since source() discards corrected images behind the current reach.
 */
#include "session/follow/follow_fill.h"

#include <algorithm>
#include <cmath>
#include <iomanip>

#include "stabilize/border/window_fill.h"
#include "stabilize/path/similarity.h"
#include "stabilize/warp/warp_coverage.h"

// The window holds the frame itself and as many on either side, hence one off and then half: room
// for 9 frames gives a reach of 4, room for 8 gives 3.5, cut to 3. Where not even one frame fits,
// the negative value is clamped to 0, which leaves the frame without neighbours.
int FollowFill::reach_for(size_t frame_bytes) {
  if (frame_bytes == 0) return kFillReach;
  const double frames = std::floor(kWindowBytes / static_cast<double>(frame_bytes));
  return static_cast<int>(std::clamp((frames - 1) / 2, 0.0, static_cast<double>(kFillReach)));
}

FollowFill::FollowFill(const MotionLog& log, const PathStage& path,
                       std::shared_ptr<FrameWindow> window, int reach, bool ratio_chosen,
                       std::ostream& console, std::vector<ReadoutMotion> bends,
                       std::optional<ReadoutNote> note)
    : path_(path),
      reach_(reach),
      window_(std::move(window)),
      size_(log.frame_size()),
      crop_(path.crop()),
      bends_(std::move(bends)),
      note_(note) {
  if (reach_ < kFillReach)
    console << "follow: the fill reaches " << reach_ << " frames before and after each, not "
            << kFillReach << ": the frames of " << size_.width << "x" << size_.height
            << " around each would take more than " << std::lround(kWindowBytes / 1e6) << " MB"
            << std::endl;
  int shot = 0;
  const std::vector<TrackedFrame>& frames = log.frames();
  for (size_t t = 0; t < frames.size(); ++t) {
    // A reference after the first frame has no motion into the one before, so the shot number goes
    // up and neighbours() does not chain across it.
    if (t > 0 && frames[t].event == FrameEvent::kReference) ++shot;
    shot_.push_back(shot);
    to_previous_.push_back(full(cv::Matx23d(frames[t].motion)));
  }
  if (crop_.empty()) return;
  const long count = static_cast<long>(frames.size());
  if (!ratio_chosen) {
    // The path's own crop is the lower bound, so filling can only widen the view. The share of the
    // view is the square of the scale: 0.90 of each side keeps 81%.
    crop_ = crop_of_width(widest_covered(crop_.width), size_);
    const double kept = crop_.scale * crop_.scale * 100;
    console << std::fixed << std::setprecision(2) << "follow: the frames within " << reach_
            << " of each fill the corners of a crop that keeps " << crop_.scale
            << " of the width and height (" << std::setprecision(0) << kept << "% of the view)"
            << std::endl;
    console.unsetf(std::ios::fixed);
    console << std::setprecision(6);
  }
  // Counted at the final crop, as neither a ratio that was asked for nor the search's lower bound
  // is sure to be covered.
  long short_of_cover = 0;
  for (long t = 0; t < count; ++t)
    if (!covered(t, crop_.width)) ++short_of_cover;
  if (short_of_cover > 0)
    console << "follow: " << short_of_cover << " of the frames have corners that no frame within "
            << reach_ << " of them shows; those stay black" << std::endl;
}

// Lists the frame first, then the others by distance: one before, one after, two before and so on.
// Each side stops for good at the clip's end or a change of shot. The index must lie within the
// log; render() checks that before it calls.
std::vector<FollowFill::Neighbour> FollowFill::neighbours(long index) const {
  const long count = static_cast<long>(to_previous_.size());
  const cv::Matx33d view = full(cv::Matx23d(path_.view_motion(static_cast<size_t>(index))));
  std::vector<Neighbour> near = {{index, view}};
  // Frame index into the earlier frame, and the later frame into frame index.
  cv::Matx33d into_earlier = cv::Matx33d::eye(), from_later = cv::Matx33d::eye();
  bool past = true, future = true;
  for (long d = 1; d <= reach_ && (past || future); ++d) {
    const long earlier = index - d, later = index + d;
    past = past && earlier >= 0 && shot_[earlier] == shot_[index];
    if (past) {
      // For frame 10 at distance 2 this is the motion of 9 into 8 times that of 10 into 9. Its
      // inverse brings frame 8 into frame 10, and the view is applied last.
      into_earlier = to_previous_[earlier + 1] * into_earlier;
      near.push_back({earlier, view * into_earlier.inv()});
    }
    future = future && later < count && shot_[later] == shot_[index];
    if (future) {
      // The later side needs no inverse: the motion of 11 into 10 times that of 12 into 11 brings
      // frame 12 into frame 10 directly.
      from_later = from_later * to_previous_[later];
      near.push_back({later, view * from_later});
    }
  }
  return near;
}

// Keeps the order of the neighbours, because render() pairs matrices and images by position.
std::vector<cv::Matx23d> FollowFill::to_output(const std::vector<Neighbour>& near,
                                               const CropWindow& crop) const {
  std::vector<cv::Matx23d> out;
  for (const Neighbour& n : near)
    out.push_back(cv::Matx23d(crop_matrix(cv::Mat(top_rows(n.to_view)), crop, size_)));
  return out;
}

bool FollowFill::covered(long index, int width) const {
  return sources_cover(to_output(neighbours(index), crop_of_width(width, size_)), size_, size_);
}

// Narrows one width over the whole clip. A frame already covered at the current width costs a
// single test; only one that is not starts a search, and the width never grows again.
int FollowFill::widest_covered(int narrowest) const {
  const long count = static_cast<long>(to_previous_.size());
  int widest = size_.width;
  for (long t = 0; t < count; ++t) {
    if (covered(t, widest)) continue;
    // Covered at lo (or nothing is, and the path's own crop stays), not at hi.
    int lo = narrowest, hi = widest;
    // Halves the range until the two widths are neighbours. From 100 to 104 with cover up to 101:
    // 102 fails, 101 holds, and 101 is taken.
    while (hi - lo > 1) {
      const int mid = lo + (hi - lo) / 2;
      (covered(t, mid) ? lo : hi) = mid;
    }
    widest = lo;
  }
  // The union of the frames need not grow as the crop narrows: the frames
  // passed at a wider crop are checked again at the one taken.
  for (bool all = false; !all && widest > narrowest;) {
    all = true;
    for (long t = 0; t < count && all; ++t) all = covered(t, widest);
    // Gives up one pixel and checks the whole clip again, down to the narrowest width, which is
    // taken without a check.
    if (!all) --widest;
  }
  return widest;
}

// Empty when there is no readout note; 0 for a frame that has no bend of its own.
std::optional<double> FollowFill::wobble_px(long index) const {
  if (!note_) return std::nullopt;
  if (index < 0 || static_cast<size_t>(index) >= bends_.size()) return 0.0;
  return readout_wobble_px(bends_[index], size_);
}

// Returns the neighbour's image with its readout bend taken out, or null when the window does not
// hold it. The correction is made once and reused by the following frames. Further calls with the
// same current frame erase nothing within reach, so pointers gathered for one render stay usable.
const cv::Mat* FollowFill::source(long index, long current) {
  const cv::Mat* frame = window_->frame(index);
  if (bends_.empty() || !frame) return frame;
  // Those out of reach of this frame are out of reach of the frames after.
  put_back_.erase(put_back_.begin(), put_back_.lower_bound(current - reach_));
  auto [at, made] = put_back_.try_emplace(index);
  if (made) readout_warp(*frame, cv::Matx23d(1, 0, 0, 0, 1, 0), bends_.at(index), at->second, true);
  return &at->second;
}

cv::Mat FollowFill::render(const Frame& frame, const StepResult& step) {
  const cv::Mat& input = frame.pixels;
  // The buffer is reused and the returned image shares it, so the next render of the same size and
  // type overwrites this one's pixels.
  adjusted_.create(input.size(), input.type());
  const cv::Mat motion = step_motion(step);
  const CropWindow crop = crop_.empty() ? crop_of_width(input.cols, input.size()) : crop_;
  const long index = frame.index;
  // The bend and the crop are applied in one warp, so the pixels are interpolated once.
  if (!bends_.empty() && index >= 0 && static_cast<size_t>(index) < bends_.size())
    readout_warp(input, cv::Matx23d(crop_matrix(motion, crop, input.size())), bends_[index],
                 adjusted_, true);
  else
    crop_warp(input, motion, crop, adjusted_);
  // The spans of each output row that the frame's own warp covers; the rest is what the neighbours
  // may fill.
  const std::vector<RowSpan> own =
      covered_spans(crop_matrix(motion, crop, input.size()), input.size(), input.size());
  // A frame the analysis pass did not plan has no neighbours to fill from.
  if (crop_.empty() || index < 0 || index >= static_cast<long>(to_previous_.size())) {
    black_ = static_cast<int64_t>(input.total()) - covered_count(own);
    return adjusted_;
  }
  std::vector<FillSource> sources;
  const std::vector<Neighbour> near = neighbours(index);
  const std::vector<cv::Matx23d> into_output = to_output(near, crop_);
  for (size_t k = 0; k < near.size(); ++k) {
    // The frame itself fills nothing its own warp left: its sources are the
    // others.
    const cv::Mat* image =
        near[k].index == index ? (bends_.empty() ? &input : nullptr) : source(near[k].index, index);
    // A neighbour that is missing or differs in size or type is passed over, and the corners make
    // do with the remaining sources.
    if (image && image->size() == input.size() && image->type() == input.type())
      sources.push_back({image, into_output[k]});
  }
  black_ = fill_from_sources(adjusted_, own, sources);
  return adjusted_;
}

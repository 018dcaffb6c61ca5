#include "session/drivers/run_outputs.h"

#include <filesystem>

#include "io/file_problems.h"

namespace {

// The folder of an output and why the file could not be made there: what
// stands in the way on the file system, else the writer's own reason.
std::string where_and_why(const std::string& path, const FrameWriter& writer) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
  std::string why = why_not_creatable(path);
  if (why.empty()) why = writer.error();
  if (why.empty()) why = "the writer could not open it";
  return " in " + folder.string() + ": " + why;
}

}  // namespace

std::string RunOutputs::why_cannot_hold(cv::Size size) const {
  const std::string why = host_.places().why_files_cannot_hold(settings(0, size));
  if (why.empty()) return why;
  // -o FILE.avi names both files.
  std::string files = host_.places().output_label(kNames[0]);
  if (host_.places().output_label(kNames[1]) != files)
    files += " and " + host_.places().output_label(kNames[1]);
  return "larger than " + files + " can hold: " + why;
}

void RunOutputs::write(int file, const cv::Mat& frame, bool kept, double time) {
  if (released_) return;
  if (!writers_[0]) {
    for (int i = 0; i < 2; ++i) {
      writers_[i] = host_.output().create_writer(settings(i, frame.size()));
      if (!writers_[i]->is_opened()) {
        const std::string line =
            "cannot create video file: " + host_.places().output_label(kNames[i]) +
            where_and_why(host_.places().output_path(kNames[i]), *writers_[i]);
        host_.messages().out() << line << std::endl;
        not_created_ = true;
        not_created_lines_.push_back(line);
      }
    }
  }
  if (kept)
    writers_[file]->write_kept(frame, time);
  else
    writers_[file]->write_at(frame, time);
}

void RunOutputs::release(bool input_ended) {
  if (released_) return;
  released_ = true;
  for (auto& writer : writers_) {
    if (!writer) continue;
    if (input_ended)
      writer->release();
    else
      writer->release_unfinished();
  }
}

std::string RunOutputs::failure() const {
  // A file that was never created was said when it was not: its writer's
  // failure is not said again.
  for (int i = 0; i < 2; ++i)
    if (writers_[i] && writers_[i]->is_opened() && writers_[i]->failed()) {
      // The line says "cannot write" itself.
      std::string why = writers_[i]->error();
      const std::string write = "cannot write: ";
      if (why.rfind(write, 0) == 0) why.erase(0, write.size());
      std::error_code error;
      const std::filesystem::path folder =
          std::filesystem::absolute(host_.places().output_path(kNames[i]), error).parent_path();
      return host_.places().output_label(kNames[i]) + " in " + folder.string() + ": " + why;
    }
  return {};
}

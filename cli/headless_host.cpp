#include "cli/headless_host.h"

#include <atomic>
#include <filesystem>
#include <iostream>
#include <opencv2/imgcodecs.hpp>

#include "cli/console_stream.h"
#include "cli/progress_source.h"
#include "io/avi_writer.h"
#include "io/container_writer.h"
#include "io/held_frames.h"
#include "io/large_frame_memory.h"
#include "io/null_writer.h"
#include "io/picture_depth.h"
#include "io/placed_writer.h"
#include "io/salvage_file.h"
#include "io/video_source.h"
#include "report/motion_report.h"
#include "session/drivers/run_loop.h"
#include "session/pipeline.h"
#include "session/stages/report_observer.h"

namespace {

std::atomic<int> stop_signal_number{0};

bool has_extension(const std::string& path, const std::string& extension) {
  std::string found = std::filesystem::path(path).extension().string();
  for (char& c : found) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return found == extension;
}

}  // namespace

void HeadlessHost::request_stop(int signal) {
  int none = 0;
  stop_signal_number.compare_exchange_strong(none, signal);  // the first one counts
}
bool HeadlessHost::stop_requested() { return stop_signal_number != 0; }
int HeadlessHost::stop_signal() { return stop_signal_number; }

IoOverlap HeadlessHost::io_overlap() const {
  return options_.overlap_io ? IoOverlap::kWithinBudget : IoOverlap::kNever;
}

std::unique_ptr<FrameSource> HeadlessHost::note_source(std::unique_ptr<FrameSource> source) {
  if (!source->is_opened()) return source;
  source_rate_ = source->frame_rate();
  give_large_frames_back(source->frame_size());
  return source;
}

std::unique_ptr<FrameSource> HeadlessHost::as_taken(std::unique_ptr<FrameSource> source) {
  if (options_.progress) source = std::make_unique<ProgressSource>(std::move(source));
  return source;
}

std::unique_ptr<FrameSource> HeadlessHost::file_source(const std::string& path) {
  // An -o output keeps the source's colour: its frames are decoded with the
  // source's own matrix and range; a run that writes the PIM1 files reads
  // them as it always did.
  const std::string& output = options_.run.output;
  // A pipe's -o file holds its frames alone, as OpenCV decodes them (see
  // create_output_file).
  const bool own_colour = !output.empty() && !has_extension(output, ".avi") && !is_read_once(path);
  std::unique_ptr<FrameSource> source = open_video_file_source(path, own_colour);
  source_failure_ = source->open_failure();
  return note_source(std::move(source));
}

bool HeadlessHost::reads_a_pipe() const {
  return options_.camera.empty() && is_read_once(options_.input);
}

std::unique_ptr<FrameSource> HeadlessHost::camera_source() {
  return note_source(open_camera_source(options_.camera));
}

std::optional<std::string> HeadlessHost::camera_file() const {
  return camera_file_of(options_.camera);
}

std::unique_ptr<FrameWriter> HeadlessHost::file_writer(const WriterSettings& settings) {
  const std::string& output = options_.run.output;
  if (!output.empty() && settings.name != "adjusted.avi") return std::make_unique<NullWriter>();
  if (output.empty()) return create_avi_writer(options_.output_dir, settings);
  return create_output_file(settings);
}

std::string HeadlessHost::why_files_cannot_hold(const WriterSettings& settings) const {
  // -o FILE.mp4 (.mkv, .mov) writes only what its codec is given; the AVI
  // files' codecs have sides they cannot exceed.
  const std::string& output = options_.run.output;
  if (!output.empty() && !has_extension(output, ".avi")) return {};
  const std::string problem = avi_settings_problem(settings);
  return problem.empty() ? problem : problem + " (-o with .mp4, .mkv or .mov writes them)";
}

std::unique_ptr<FrameWriter> HeadlessHost::create_output_file(const WriterSettings& settings) {
  const std::string& output = options_.run.output;
  // -o out/{stem}.mp4 makes its folder.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::absolute(output).parent_path(), error);
  // A pipe was read for the frames: the rest of it cannot be read again.
  const bool from_pipe = reads_a_pipe();
  if (from_pipe)
    out() << output << " holds the video alone, in 8 bits: " << options_.input
          << " is a pipe, read once for its frames, so its sound, subtitles, tags and colour are "
             "not copied"
          << std::endl;
  if (has_extension(output, ".avi")) {
    if (options_.camera.empty() && !from_pipe) {
      // PIM1 is 8-bit 4:2:0 MPEG-1.
      const AVPixelFormat source = video_format_of(options_.input);
      if (is_deep_format(source) || has_fine_chroma(source))
        out() << output << " " << narrowed_line(source, AV_PIX_FMT_YUV420P, "PIM1") << std::endl;
      for (const std::string& line : ContainerWriter::streams_left_out(options_.input, output))
        out() << output << " leaves out the source's " << line << std::endl;
    }
    const WriterSettings avi = {output, settings.fourcc, settings.fps, settings.size, true};
    auto writer = std::make_unique<PlacedWriter>(output, [&avi](const std::string& path) {
      return create_avi_writer("", {path, avi.fourcc, avi.fps, avi.size, true});
    });
    placed_avi_ = writer.get();
    return writer;
  }
  // The source's frame rate and time line; a camera's frames keep the times
  // they were captured at.
  WriterSettings video = settings;
  if (source_rate_ > 0) video.fps = source_rate_;
  ContainerOptions container;
  container.codec = options_.run.codec;
  container.crf = options_.run.crf;
  container.preset = options_.run.preset;
  if (options_.camera.empty() && !from_pipe)
    container.source = std::filesystem::absolute(options_.input);
  auto writer = std::make_unique<ContainerWriter>(std::filesystem::absolute(output).string(), video,
                                                  container);
  if (writer->is_opened()) {
    if (!writer->narrowed().empty()) out() << output << " " << writer->narrowed() << std::endl;
    if (!writer->cut().empty()) out() << output << " " << writer->cut() << std::endl;
    for (const std::string& line : writer->converted())
      out() << output << " keeps the source's " << line << std::endl;
    for (const std::string& line : writer->left_out())
      out() << output << " leaves out the source's " << line << std::endl;
    left_out_said_ = writer->left_out().size();
    output_file_ = writer.get();
  }
  return writer;
}

bool HeadlessHost::keeps_every_stream() {
  const std::string& output = options_.run.output;
  if (!options_.run.strict_streams || output.empty() || !options_.camera.empty()) return true;
  if (reads_a_pipe()) {
    end_lines_.push_back(output + " cannot keep the streams of " + options_.input +
                         ", a pipe read once for its frames; with --strict-streams the run does "
                         "not start");
    out() << end_lines_.back() << std::endl;
    return false;
  }
  const std::vector<std::string> lines = ContainerWriter::streams_left_out(options_.input, output);
  for (const std::string& line : lines) {
    end_lines_.push_back(output + " cannot keep the source's " + line +
                         "; with --strict-streams the run does not start");
    out() << end_lines_.back() << std::endl;
  }
  return lines.empty();
}

std::string HeadlessHost::output_kept_as() const {
  if (output_file_) return output_file_->kept_as();
  return placed_avi_ ? placed_avi_->kept_as() : std::string();
}

void HeadlessHost::tell_output_end() {
  if (output_file_) {
    const std::vector<std::string>& left_out = output_file_->left_out();
    for (size_t i = left_out_said_; i < left_out.size(); ++i)
      out() << options_.run.output << " leaves out the source's " << left_out[i] << std::endl;
  }
  const std::string kept = output_kept_as();
  if (kept.empty()) return;
  // Named as -o names the file, in its folder.
  const std::filesystem::path shown = std::filesystem::path(options_.run.output).parent_path() /
                                      std::filesystem::path(kept).filename();
  const bool playable = !output_file_ || output_file_->kept_playable();
  // A file that filled before its first frame holds no picture: it is not
  // kept, and the line does not point to it.
  std::error_code removed;
  if (playable && count_held_frames(kept) == 0 && std::filesystem::remove(kept, removed)) {
    end_lines_.push_back("the run did not finish, so " + options_.run.output +
                         " is not replaced: it wrote no frame, so nothing was kept");
    out() << end_lines_.back() << std::endl;
    return;
  }
  // Without its index an MP4 or MOV does not play: that is said instead.
  end_lines_.push_back(playable ? "the run did not finish, so " + options_.run.output +
                                      " is not replaced: what it wrote is in " + shown.string()
                                : "the run did not finish, so " + options_.run.output +
                                      " is not replaced, and nothing playable was kept: " +
                                      shown.string() + " lacks the index players need");
  out() << end_lines_.back() << std::endl;
}

std::string HeadlessHost::output_label(const std::string& name) const {
  return options_.run.output.empty() || !has_extension(name, ".avi") ? name : options_.run.output;
}

std::string HeadlessHost::output_path(const std::string& name) const {
  const std::string& output = options_.run.output;
  // -o FILE stands for the run's videos; an image of the run ("init.jpg")
  // goes into --output-dir, else beside FILE.
  if (!output.empty() && has_extension(name, ".avi")) return output;
  if (!options_.output_dir.empty())
    return (std::filesystem::path(options_.output_dir) / name).string();
  if (!output.empty()) return (std::filesystem::path(output).parent_path() / name).string();
  return name;
}

std::vector<std::string> HeadlessHost::extra_outputs() const {
  std::vector<std::string> files;
  const RunPlan& plan = options_.run.plan;
  if (!plan.report_dir.empty()) files = motion_report_files(plan.report_dir, plan.follow);
  // Where an -o run that does not finish keeps what it wrote.
  const std::string& output = options_.run.output;
  if (!output.empty()) {
    const std::string salvage = salvage_name(output);
    if (!salvage.empty()) files.push_back(salvage);
  }
  return files;
}

bool HeadlessHost::save_image(const std::string& name, const cv::Mat& image) {
  return cv::imwrite(output_path(name), image);
}

RunCommand HeadlessHost::answer(KeyWait wait) {
  if (stop_requested()) return RunCommand::kStop;
  return wait == KeyWait::kPrompt ? RunCommand::kStartAdjusting : RunCommand::kNone;
}

void HeadlessHost::pass_started(int pass, int passes, bool analysing) {
  if (pass == 0)
    set_progress_label("");
  else
    set_progress_label("pass " + std::to_string(pass) + " of " + std::to_string(passes) +
                       (analysing ? ", tracking: " : ": "));
}

RunEnd HeadlessHost::run(RunKind kind) {
  RunPlan plan = options_.run.plan;
  plan.kind = kind;
  plan.marker_needs_camera = false;
  if (kind != RunKind::kCamera && !keeps_every_stream()) return RunEnd::kRefused;
  Pipeline pipeline = build_pipeline(plan);
  // What the run's report observer collected is written once the run ended.
  const std::shared_ptr<ReportObserver> report = pipeline.report;
  const std::unique_ptr<SteppedSession> session = make_session(std::move(pipeline), *this);
  const RunEnd end = run_to_end(*session, [this](KeyWait wait) { return answer(wait); });
  // An input file that could not be read is told on standard error apart.
  if (end != RunEnd::kUnreadable || kind == RunKind::kCamera) end_lines_ = session->end_lines();
  tell_output_end();
  outputs_incomplete_ = session->outputs_incomplete();
  made_files_ = session->made_files();
  // After a failed file the report counts what the stabilized file holds,
  // not what was handed to its writer (a muxer may have held every frame
  // until the end that could not be written).
  if (outputs_incomplete_ && session->made_files()) {
    // -o keeps what a run that did not finish wrote under a name of its own.
    const std::string kept = output_kept_as();
    report->keep_written(count_held_frames(kept.empty() ? output_path("adjusted.avi") : kept));
  }
  // A run that read nothing leaves everything as it was: no report either.
  if (end == RunEnd::kRefused || end == RunEnd::kUnreadable) return end;
  if (!write_report(*report)) outputs_incomplete_ = true;
  report->tell_disagreement(out());
  return end;
}

bool HeadlessHost::write_report(ReportObserver& report) {
  if (!report.report()) return true;
  const std::vector<std::string> errors = write_motion_report(*report.report());
  for (const std::string& error : errors) {
    end_lines_.push_back("cannot write the report into " + options_.run.plan.report_dir + ": " +
                         error);
    out() << end_lines_.back() << std::endl;
  }
  return errors.empty();
}

std::ostream& HeadlessHost::out() { return console_stream(); }
std::ostream& HeadlessHost::err() { return std::cerr; }

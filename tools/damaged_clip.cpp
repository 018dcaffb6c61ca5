/*
 * Makes unusual test clips in two ways. Re-encoding and joining go through run_ffmpeg, which
 * starts the command and waits for it; noise and rotation load the whole file into memory, change
 * bytes in place and write everything back at the same length. Truncation alone resizes the file
 * without reading it. The functions share no state and report by a bool, so a caller chains them
 * by path, each step after the one that made its input.
 */
#include "tools/damaged_clip.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

extern char** environ;

namespace {

// A file that cannot be opened gives an empty vector, which makes both overwrite_bytes and
// set_mp4_rotation return false.
std::vector<char> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool write_bytes(const std::string& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

uint32_t read_be32(const std::vector<char>& bytes, size_t at) {
  uint32_t value = 0;
  // The cast to uint8_t stops a byte of 0x80 or more from sign-extending over the higher bytes.
  // Bytes 00 00 00 5C give 92.
  for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void write_be32(std::vector<char>& bytes, size_t at, int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(bits >> (24 - 8 * i) & 0xFF);
}

}  // namespace

bool run_ffmpeg(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "ffmpeg", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns an error number and leaves no child to wait for when it fails.
  if (spawned != 0) return false;
  int status = 0;
  // A signal can interrupt the wait, which then returns -1, so it is repeated until the status is
  // in.
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool transcode(const std::string& in, const std::string& out,
               const std::vector<std::string>& codec_arguments) {
  // ffmpeg applies options to the next file named, so the codec arguments must stand between the
  // input and OUT. The map keeps the video streams and drops sound.
  std::vector<std::string> arguments = {"-i", in, "-map", "0:v"};
  arguments.insert(arguments.end(), codec_arguments.begin(), codec_arguments.end());
  arguments.push_back(out);
  return run_ffmpeg(arguments);
}

bool overwrite_bytes(const std::string& path, double at, size_t count, unsigned seed) {
  std::vector<char> bytes = read_bytes(path);
  if (bytes.empty()) return false;
  // The standard fixes the mt19937 sequence, so one seed gives the same damage everywhere.
  std::mt19937 noise(seed);
  // With at = 0.5 a file of 1000 bytes is changed from byte 500 on; a count that runs past the end
  // stops there.
  const auto start = static_cast<size_t>(at * static_cast<double>(bytes.size()));
  for (size_t i = start; i < bytes.size() && i < start + count; ++i)
    bytes[i] = static_cast<char>(noise() & 0xFF);
  return write_bytes(path, bytes);
}

bool truncate_file(const std::string& path, double fraction) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  if (error) return false;
  // The product is rounded down: half of 1001 bytes leaves 500.
  std::filesystem::resize_file(path, static_cast<uintmax_t>(static_cast<double>(size) * fraction),
                               error);
  return !error;
}

// The matrix of a track header ('tkhd') is a b u / c d v / x y w, a to d, x
// and y in 16.16 fixed point, u v w in 2.30; a point (p, q) is shown at
// (a p + c q + x, b p + d q + y), y growing downwards.
bool set_mp4_rotation(const std::string& path, int clockwise_degrees) {
  std::vector<char> bytes = read_bytes(path);
  constexpr int32_t one = 1 << 16;
  // Angles other than 90, 180 and 270 keep this identity matrix, which clears a turn already in
  // the file.
  int32_t a = one, b = 0, c = 0, d = one;
  if (clockwise_degrees == 90) a = 0, b = one, c = -one, d = 0;
  if (clockwise_degrees == 180) a = -one, d = -one;
  if (clockwise_degrees == 270) a = 0, b = -one, c = one, d = 0;
  bool patched = false;
  // Looks for the type name at every byte instead of walking the boxes; it starts at 4 because the
  // box size stands in the four bytes before the name.
  for (size_t at = 4; at + 4 <= bytes.size(); ++at) {
    if (bytes[at] != 't' || bytes[at + 1] != 'k' || bytes[at + 2] != 'h' || bytes[at + 3] != 'd')
      continue;
    const uint32_t box_size = read_be32(bytes, at - 4);
    const bool version1 = bytes[at + 4] == 1;
    // Skips the name, version and flags, then times, track number and duration (longer in version
    // 1), then 16 bytes of other fields.
    const size_t matrix = at + 4 + 4 + (version1 ? 32 : 20) + 16;
    // The exact size rejects chance matches in the picture data. Version 0: 4 + 44 bytes up to the
    // matrix, 36 of matrix and 8 of width and height make 92.
    if (box_size != (version1 ? 104u : 92u) || matrix + 44 > bytes.size()) continue;
    if (read_be32(bytes, matrix + 36) == 0) continue;  // no width: not the video track
    const int32_t width = static_cast<int32_t>(read_be32(bytes, matrix + 36));
    const int32_t height = static_cast<int32_t>(read_be32(bytes, matrix + 40));
    // The turn alone moves the picture to negative coordinates; this shift brings it back. At 90
    // degrees a 640x360 picture sends (p, q) to (360 - q, p). Width and height are already 16.16,
    // like x and y.
    const int32_t x = clockwise_degrees == 90 ? height : clockwise_degrees == 180 ? width : 0;
    const int32_t y = clockwise_degrees == 180 ? height : clockwise_degrees == 270 ? width : 0;
    const int32_t values[9] = {a, b, 0, c, d, 0, x, y, 1 << 30};
    for (size_t i = 0; i < 9; ++i) write_be32(bytes, matrix + 4 * i, values[i]);
    patched = true;
  }
  return patched && write_bytes(path, bytes);
}

bool join_clips(const std::vector<std::string>& parts, const std::string& out) {
  const std::string list = out + ".parts.txt";
  {
    // The inner block closes the list, and so flushes it, before ffmpeg reads it. Paths are
    // absolute because ffmpeg takes relative ones from the list's folder, and "-safe 0" lets it
    // accept them.
    std::ofstream file(list);
    for (const auto& part : parts)
      file << "file '" << std::filesystem::absolute(part).string() << "'\n";
  }
  const bool joined = run_ffmpeg({"-f", "concat", "-safe", "0", "-i", list, "-c", "copy", out});
  std::filesystem::remove(list);
  return joined;
}

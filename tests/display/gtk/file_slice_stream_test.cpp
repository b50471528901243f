// The stream that WebKit reads an answer's file body from: exactly the announced length, whatever
// another program does to the file once the answer is announced, and an error when the file ends
// before it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/scheme_responder.hpp"

namespace {

namespace fs = std::filesystem;

class TempFile {
 public:
  TempFile() {
    std::string pattern = (fs::temp_directory_path() / "qora-slice-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("mkstemp");
    ::close(fd);
    path_ = pattern;
  }
  ~TempFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

struct Outcome {
  std::string bytes;
  bool failed = false;
  int code = 0;
};

// Everything the stream gives, as WebKit takes it: piece after piece until the end or an error.
Outcome read_whole(GInputStream* stream) {
  Outcome outcome;
  char piece[4096];
  for (;;) {
    GError* failure = nullptr;
    const gssize got = g_input_stream_read(stream, piece, sizeof piece, nullptr, &failure);
    if (got < 0) {
      outcome.failed = true;
      outcome.code = failure->code;
      g_error_free(failure);
      break;
    }
    if (got == 0) break;
    outcome.bytes.append(piece, static_cast<std::size_t>(got));
  }
  return outcome;
}

// The stream of an answer whose body is `length` bytes of the file open as `fd` (taken).
GInputStream* body_stream(int fd, std::uint64_t length) {
  qora::platform::SchemeResponse response{.status = 200};
  response.file_body = qora::platform::FileBody{std::make_shared<qora::platform::OpenedFile>(fd), length};
  gint64 announced = 0;
  GInputStream* stream = qora::gtk::response_body_stream(response, announced);
  EXPECT_EQ(announced, static_cast<gint64>(length));
  return stream;
}

TEST(FileBodyStream, GivesTheAnnouncedLengthOrFailsWhateverHappensToTheFileMeanwhile) {
  const std::string announced(100000, 'a');
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> change;  // made once the answer is announced
    bool fails;
  };
  const std::vector<Case> cases{
      {"unchanged", [](const fs::path&) {}, false},
      {"bytes added at the end", [](const fs::path& p) {
         std::ofstream(p, std::ios::binary | std::ios::app) << std::string(30000, 'b');
       }, false},
      {"cut in place", [](const fs::path& p) { fs::resize_file(p, 40000); }, true},
      {"emptied in place", [](const fs::path& p) { fs::resize_file(p, 0); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFile file;
    std::ofstream(file.path(), std::ios::binary) << announced;
    const int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    GInputStream* stream = body_stream(fd, announced.size());
    c.change(file.path());
    const Outcome outcome = read_whole(stream);
    g_object_unref(stream);
    EXPECT_EQ(outcome.failed, c.fails);
    if (c.fails) {
      EXPECT_EQ(outcome.code, G_IO_ERROR_PARTIAL_INPUT);
      EXPECT_LT(outcome.bytes.size(), announced.size());
    } else {
      EXPECT_TRUE(outcome.bytes == announced) << outcome.bytes.size() << " bytes read";
    }
  }
}

TEST(FileBodyStream, AReadThatFailsFailsTheStream) {
  const int folder = ::open(fs::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  GInputStream* stream = body_stream(folder, 10);
  const Outcome outcome = read_whole(stream);
  g_object_unref(stream);
  EXPECT_TRUE(outcome.failed);
  EXPECT_EQ(outcome.code, G_IO_ERROR_IS_DIRECTORY);
}

}  // namespace

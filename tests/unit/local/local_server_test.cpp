/*
 * Drives serve_local_request through a fake app with a recording responder, then checks the
 * status, content type, fixed headers and body of each answer. The local mode exists only while a
 * home page is found under the resources' standalone folder. Pages, files below "static" and fonts
 * from a FontIndex state are served on the caller's thread, while "__fichier__" requests go to
 * request threads and are answered later. A scheduling subclass holds those threads' tasks so a
 * test can run them in any order.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>
#include <vector>

#include "../office_fonts/fixture_fonts.hpp"
#include "files/files.hpp"
#include "local/local_server.hpp"
#include "office_fonts/office_fonts.hpp"
#include "support/fake_platform.hpp"

using namespace qora::fake;
using namespace qora::local;
using qora::office_fonts::FontIndex;
using qora::office_fonts::font_face_rule;
using qora::test_fonts::fixture_fonts;
using qora::test_fonts::read_bytes;
using qora::test_fonts::write_bytes;

namespace {

// Every answer here carries exactly these two headers, 404 and 405 included, and expect_answer
// compares the whole set.
const Headers kLocalHeaders{{"Cache-Control", "no-cache"}, {"X-Content-Type-Options", "nosniff"}};
const std::string kHtml = "text/html; charset=utf-8";
const std::string kPlain = "text/plain; charset=utf-8";
// The body of every 404 the routing gives, whatever made the route fail.
const std::string kNotFound = "Page absente de l'application.";
// The trailing slash is part of the route: "/dalvor/local/vantrel" alone is not found.
const std::string kHome = "/dalvor/local/vantrel/";
// The font stylesheet always starts with this line, so with no Office fonts it is the whole body.
const std::string kFirstLine =
    "/* Polices de Microsoft Office trouv\u00e9es sur cet ordinateur (office_fonts) */\n";

// Creates the missing parent folders first, so a fixture file can be written at any depth in one
// call.
void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

class LocalServer : public ::testing::Test {
 protected:
  // Merely setting QORA_LOCAL_LOG, even to "", turns on a log line per answer. Unsetting it around
  // each test keeps one test's lines out of another's captured stderr.
  LocalServer() { ::unsetenv("QORA_LOCAL_LOG"); }
  ~LocalServer() override { ::unsetenv("QORA_LOCAL_LOG"); }

  std::filesystem::path standalone() { return app.resources / "standalone"; }

  // The offline pages as a small fixture: each page names itself and carries its placeholders.
  void install_pages() {
    write_file(standalone() / "pages" / "home.html", "<p>accueil</p>");
    // Each placeholder appears twice, and the expected bodies show both occurrences replaced, not
    // only the first.
    write_file(standalone() / "pages" / "new.html",
               "<p>nouveau qora-modele-demande / qora-modele-demande</p>");
    write_file(standalone() / "pages" / "native.html", "<p>ouvrir</p>");
    write_file(standalone() / "pages" / "editor.html",
               "<p>00000000-0000-4000-8000-000000000000|00000000-0000-4000-8000-000000000000</p>");
  }

  SchemeResponse get(const std::string& target, const std::string& method = "GET") {
    auto responder = std::make_shared<RecordingResponder>();
    serve_local_request(app,
                        SchemeRequest{.method = method,
                                      .uri = "qora-local://localhost" + target,
                                      .webview_label = "local",
                                      .webview_url = "qora-local://localhost" + kHome},
                        responder);
    // Exactly one answer is expected by the time the call returns. None means the request went to
    // another thread; two would mean it was answered twice.
    EXPECT_EQ(responder->answers, 1) << target;
    // A missing answer yields an empty response rather than a crash, so the test then also fails
    // on its status.
    return responder->response.value_or(SchemeResponse{});
  }

  FakeApp app;
};

void expect_answer(const SchemeResponse& r, int status, const std::string& type,
                   const std::string& body) {
  EXPECT_EQ(r.status, status);
  EXPECT_EQ(r.content_type, type);
  EXPECT_EQ(r.headers, kLocalHeaders);
  EXPECT_EQ(body_bytes(r), body);
}

}  // namespace

// The result is the standalone folder only when pages/home.html resolves to a regular file. A
// folder of that name does not count, while a link pointing anywhere, even outside the resources,
// does.
TEST_F(LocalServer, TheLocalModeExistsOnlyWithAHomePage) {
  EXPECT_EQ(standalone_home_page(app), std::nullopt);
  std::filesystem::create_directories(standalone() / "pages" / "home.html");  // a folder
  EXPECT_EQ(standalone_home_page(app), std::nullopt);
  std::filesystem::remove(standalone() / "pages" / "home.html");
  write_file(app.config / "elsewhere.html", "x");
  std::filesystem::create_symlink(app.config / "elsewhere.html", standalone() / "pages" / "home.html");
  EXPECT_EQ(standalone_home_page(app), standalone());
}

// Pages, fonts and static files all need the local mode. Without it, each answers 404 with the
// same text.
TEST_F(LocalServer, WithoutTheLocalModeEveryRouteIsNotFound) {
  for (const std::string& target : {kHome, kHome + "nouveau/", std::string("/__polices__/office.css"),
                                   std::string("/static/app.js")}) {
    expect_answer(get(target), 404, kPlain, kNotFound);
  }
}

TEST_F(LocalServer, OnlyGetAndHeadOutsideTheFileService) {
  // Refused before the local mode is even looked for.
  for (const char* method : {"POST", "PUT", "get", "OPTIONS"}) {
    // The method is checked first and case-sensitively: even "get" gets 405, with an empty body,
    // before the home page is looked for.
    expect_answer(get(kHome, method), 405, kPlain, "");
  }
  install_pages();
  // HEAD is accepted like GET, and the body seen here is the page itself.
  expect_answer(get(kHome, "HEAD"), 200, kHtml, "<p>accueil</p>");
}

TEST_F(LocalServer, PagesAndTheirSubstitutions) {
  install_pages();
  const std::string id = "AbCdEf01-2345-4789-89ab-CDEF01234567";
  struct Case {
    std::string target;
    std::string body;
  };
  // The "modele" value comes from the first pair before any fragment and fills both placeholders.
  // A value holding a space, a non-ASCII letter or a slash is replaced by nothing, as is one over
  // 80 bytes: 80 "m" pass, 81 do not. A missing value also leaves them empty.
  const std::vector<Case> cases{
      {kHome, "<p>accueil</p>"},
      {kHome + "?fichier=abc", "<p>accueil</p>"},
      {kHome + "ouvrir", "<p>ouvrir</p>"},
      {kHome + "nouveau", "<p>nouveau  / </p>"},
      {kHome + "nouveau/?modele=lettre_2024-a", "<p>nouveau lettre_2024-a / lettre_2024-a</p>"},
      {kHome + "nouveau/?modele=a&modele=b", "<p>nouveau a / a</p>"},
      {kHome + "nouveau/?x=1&modele=b#modele=c", "<p>nouveau b / b</p>"},
      {kHome + "nouveau/?modele=a+b", "<p>nouveau  / </p>"},
      {kHome + "nouveau/?modele=%C3%A9", "<p>nouveau  / </p>"},
      {kHome + "nouveau/?modele=..%2Fx", "<p>nouveau  / </p>"},
      {kHome + "nouveau/?modele=" + std::string(80, 'm'),
       "<p>nouveau " + std::string(80, 'm') + " / " + std::string(80, 'm') + "</p>"},
      {kHome + "nouveau/?modele=" + std::string(81, 'm'), "<p>nouveau  / </p>"},
      {kHome + id + "/", "<p>" + id + "|" + id + "</p>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    expect_answer(get(c.target), 200, kHtml, c.body);
  }
}

TEST_F(LocalServer, MissingPages) {
  install_pages();
  std::filesystem::remove(standalone() / "pages" / "new.html");
  // A missing new.html is not an error: the home page is served instead, with 200.
  expect_answer(get(kHome + "nouveau/?modele=x"), 200, kHtml, "<p>accueil</p>");
  std::filesystem::remove(standalone() / "pages" / "native.html");
  expect_answer(get(kHome + "ouvrir/"), 404, kPlain, kNotFound);
  // editor.html with a byte that is not UTF-8 makes the editor route 404, just as a missing page
  // does.
  write_file(standalone() / "pages" / "editor.html", "bad \xFF utf-8");
  expect_answer(get(kHome + "00000000-0000-4000-8000-000000000000"), 404, kPlain, kNotFound);
  expect_answer(get("/dalvor/local/vantrel"), 404, kPlain, kNotFound);
  // A 35-digit id is not routed as an editor, so this is the routing's 404 rather than a missing
  // page's.
  expect_answer(get(kHome + "00000000-0000-4000-8000-00000000000/"), 404, kPlain, kNotFound);
}

TEST_F(LocalServer, StaticFilesWithTheirContentTypes) {
  install_pages();
  write_file(standalone() / "static" / "a" / "b.css", "body{}");
  write_file(standalone() / "static" / "logo.PNG", "png bytes");
  write_file(standalone() / "static" / "deep" / "er" / "app.mjs", "export{}");
  // Lies beside the standalone folder, out of reach of the static routes; the loop below tries to
  // reach it with ".." and "%2e%2e".
  write_file(app.resources / "secret.txt", "outside");
  expect_answer(get("/static/a//b.css"), 200, "text/css; charset=utf-8", "body{}");
  // Extensions are matched as written, so ".PNG" falls back to a plain byte stream.
  expect_answer(get("/static/logo.PNG"), 200, "application/octet-stream", "png bytes");
  // The query is dropped before routing, so "?v=3" still names app.mjs.
  expect_answer(get("/static/deep/er/app.mjs?v=3"), 200, "application/javascript; charset=utf-8",
                "export{}");
  // The request target is read as WebKit reads it: dot segments are resolved before routing, so
  // "." names the same file and ".." cannot climb out of the routes.
  expect_answer(get("/static/./a/b.css"), 200, "text/css; charset=utf-8", "body{}");
  // A folder ("/static/a"), a missing file, a name with an empty first segment and both climbing
  // spellings all give the same 404.
  for (const char* target : {"/static/", "/static/a", "/static/missing.js", "/static/../../secret.txt",
                             "/static/%2e%2e/%2e%2e/secret.txt", "/static//etc/hosts"}) {
    expect_answer(get(target), 404, kPlain, kNotFound);
  }
}

TEST(StaticContentType, ByExtensionAsWritten) {
  // Only the last extension counts ("a.js.map" is JSON), and only in lower case. ".htm", ".otf"
  // and ".ttc" are not known here. A name that is only an extension, or one ending in ".", falls
  // back to "application/octet-stream", while a trailing slash is ignored.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"static/a.js", "application/javascript; charset=utf-8"},
      {"static/a.mjs", "application/javascript; charset=utf-8"},
      {"static/a.css", "text/css; charset=utf-8"},
      {"static/a.json", "application/json; charset=utf-8"},
      {"static/a.js.map", "application/json; charset=utf-8"},
      {"static/a.html", "text/html; charset=utf-8"},
      {"static/a.svg", "image/svg+xml"},
      {"static/a.png", "image/png"},
      {"static/a.jpg", "image/jpeg"},
      {"static/a.jpeg", "image/jpeg"},
      {"static/a.gif", "image/gif"},
      {"static/a.webp", "image/webp"},
      {"static/a.ico", "image/x-icon"},
      {"static/a.woff", "font/woff"},
      {"static/a.woff2", "font/woff2"},
      {"static/a.ttf", "font/ttf"},
      {"static/a.wasm", "application/wasm"},
      {"static/a.htm", "application/octet-stream"},
      {"static/a.otf", "application/octet-stream"},
      {"static/a.ttc", "application/octet-stream"},
      {"static/a.CSS", "application/octet-stream"},
      {"static/.css", "application/octet-stream"},
      {"static/css", "application/octet-stream"},
      {"static/a.", "application/octet-stream"},
      {"static/a.css/", "text/css; charset=utf-8"},
      {"static/a.\xFF", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) EXPECT_EQ(static_content_type(path), type) << path;
}

TEST(FontContentType, ByLowerCasedExtension) {
  // Unlike static files, the font extension is lowercased first. ".otf" and ".ttc" are mapped, and
  // anything else, with no extension or ".woff", is "font/ttf".
  EXPECT_EQ(font_content_type("/f/A.OTF"), "font/otf");
  EXPECT_EQ(font_content_type("/f/a.TtC"), "font/collection");
  EXPECT_EQ(font_content_type("/f/a.ttf"), "font/ttf");
  EXPECT_EQ(font_content_type("/f/a"), "font/ttf");
  EXPECT_EQ(font_content_type("/f/a.woff"), "font/ttf");
}

TEST_F(LocalServer, FontRoutesWithNoOfficeFonts) {
  install_pages();
  // An index over a folder that does not exist holds no fonts: the stylesheet is its first line
  // alone, and every numbered font is not found.
  app.states().manage(std::make_shared<FontIndex>(std::vector<std::filesystem::path>{app.config / "absent"}),
                      "FontIndex");
  expect_answer(get("/__polices__/office.css"), 200, "text/css; charset=utf-8", kFirstLine);
  expect_answer(get("/__polices__/0"), 404, kPlain, kNotFound);
  // Six digits are not routed at all, so this 404 comes from the routing, not from the index.
  expect_answer(get("/__polices__/123456"), 404, kPlain, kNotFound);
}

TEST_F(LocalServer, FontRoutesAnswerFromTheIndexWithTheFilesAsTheyAreNow) {
  install_pages();
  const auto folder = app.config / "polices";
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(fixture_fonts() / "light.ttf", folder / "a.ttf");
  std::filesystem::copy_file(fixture_fonts() / "collection.ttc", folder / "b.ttc");
  std::filesystem::copy_file(fixture_fonts() / "serif.ttf", folder / "c.OTF");
  app.states().manage(std::make_shared<FontIndex>(std::vector<std::filesystem::path>{folder}),
                      "FontIndex");

  // Indices follow the index's order of files (a.ttf 0, b.ttc 1, c.OTF 2). One file can give more
  // than one rule, each carrying that file's index.
  const std::string sheet = kFirstLine + font_face_rule("Dalvor Sans", 0, 300, false) +
                            font_face_rule("Dalvor Sans Light", 0, 400, false) +
                            font_face_rule("Premiere du recueil", 1, 400, false) +
                            font_face_rule("Dalvor Serif", 2, 400, false);
  expect_answer(get("/__polices__/office.css"), 200, "text/css; charset=utf-8", sheet);
  expect_answer(get("/__polices__/0"), 200, "font/ttf", read_bytes(folder / "a.ttf"));
  expect_answer(get("/__polices__/1"), 200, "font/collection", read_bytes(folder / "b.ttc"));
  // Leading zeros and a query still reach index 2, and "c.OTF" is typed "font/otf" because the
  // extension is lowercased.
  expect_answer(get("/__polices__/00002?v=1"), 200, "font/otf", read_bytes(folder / "c.OTF"));
  expect_answer(get("/__polices__/3"), 404, kPlain, kNotFound);

  // A font file that disappeared is not found; its entry stays, and so do the indices.
  std::filesystem::remove(folder / "a.ttf");
  // Font bytes are read when asked for, while the entries and indices stay as the index first
  // found them. So the removed file's index gives 404, the rewritten file answers its new bytes,
  // and the stylesheet does not change.
  write_bytes(folder / "c.OTF", "changed");
  expect_answer(get("/__polices__/0"), 404, kPlain, kNotFound);
  expect_answer(get("/__polices__/2"), 200, "font/otf", "changed");
  expect_answer(get("/__polices__/office.css"), 200, "text/css; charset=utf-8", sheet);

  // The local mode's folder is needed for fonts too.
  std::filesystem::remove_all(standalone());
  // The FontIndex state is still managed, yet without the standalone folder the font routes are
  // not served.
  expect_answer(get("/__polices__/2"), 404, kPlain, kNotFound);
}

// File-service requests are checked for the thread they are answered on and for logging, not for
// what they do. So no document is registered, and the replies only show how each method and action
// is routed.
TEST_F(LocalServer, FileServicePathsGoToAWorkerWhateverTheMethod) {
  app.states().manage(std::make_shared<qora::files::Files>(app.config / "fichiers.json"), "Files");
  ::setenv("QORA_LOCAL_LOG", "1", 1);
  struct Case {
    std::string method;
    std::string target;
    int status;
  };
  const std::vector<Case> cases{
      {"GET", "/__fichier__/lire", 405},
      {"DELETE", "/__fichier__/", 405},
      {"POST", "/__fichier__/", 404},
      {"POST", "/__fichier__/annuler", 200},
  };
  for (const auto& c : cases) {
    auto responder = std::make_shared<RecordingResponder>();
    ::testing::internal::CaptureStderr();
    serve_local_request(app,
                        SchemeRequest{.method = c.method,
                                      .uri = "qora-local://localhost" + c.target,
                                      .webview_label = "local",
                                      .webview_url = "qora-local://localhost" + kHome},
                        responder);
    // Nothing has answered yet: the request was handed to a thread before serve_local_request
    // returned.
    EXPECT_EQ(responder->answers, 0) << "answered on the scheme handler's thread";
    EXPECT_EQ(app.threads_started, 1) << "each file-service request goes to the request threads";
    // The count is reset so each case proves it started exactly one thread of its own.
    app.threads_started = 0;
    // Runs the tasks started so far, and with them the answer. Only then is the captured stderr
    // read, so any log line from the worker would be in it.
    app.drain();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "file-service requests are not logged";
    ASSERT_EQ(responder->answers, 1) << c.target;
    EXPECT_EQ(responder->response->status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(responder->response->content_type, "application/json; charset=utf-8");
  }
}

// Once logging is on, each answer gives one line with its status, its method and the URI as
// received, query and fragment included. With the variable unset, an answer prints nothing.
TEST_F(LocalServer, LogsOneLinePerAnswerWhenAsked) {
  install_pages();
  ::testing::internal::CaptureStderr();
  get("/nope");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

  ::setenv("QORA_LOCAL_LOG", "", 1);
  ::testing::internal::CaptureStderr();
  get("/nope?x=1#y");
  get(kHome, "HEAD");
  get(kHome, "POST");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[qora-local] 404 GET qora-local://localhost/nope?x=1#y\n"
            "[qora-local] 200 HEAD qora-local://localhost/dalvor/local/vantrel/\n"
            "[qora-local] 405 POST qora-local://localhost/dalvor/local/vantrel/\n");
}

namespace {

// Keeps the file-service requests it is given, for the test to start each on a thread of its own
// in the order it chooses, as a busy machine may schedule them.
class ScheduledApp : public FakeApp {
 public:
  // No task runs when it is spawned; each is kept at the index of its arrival until start is
  // called with that index.
  void spawn_thread(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  std::thread start(std::size_t index) {
    // Moves the task out and nulls its slot, so a task runs at most once while the later tasks
    // keep their indices.
    std::function<void()> task = std::move(tasks.at(index));
    tasks.at(index) = nullptr;
    return std::thread(std::move(task));
  }
  std::vector<std::function<void()>> tasks;
};

int answers_of(RecordingResponder& responder) {
  // Answers are written from the threads start makes, so the count is read under the responder's
  // own mutex.
  std::lock_guard lock(responder.mutex);
  return responder.answers;
}

}  // namespace

// The saves of one document take effect in the order they arrived, and one waiting for its turn
// holds no request thread: it gets one only once the save before it is done. A read of the same
// document and a save of another one are served meanwhile, whatever order the request threads
// run in.
TEST(LocalServerSaves, ASaveWaitingForItsTurnHoldsNoThreadAndHoldsBackNoOtherRequest) {
  // The saves hand their next turn to a new thread through spawn_thread. With ScheduledApp, that
  // turn shows up as a new entry in tasks.
  ScheduledApp app;
  auto files = std::make_shared<qora::files::Files>(app.config / "fichiers.json");
  app.states().manage(files, "Files");
  const auto document = app.config / "classeur.csv";
  const auto other = app.config / "autre.csv";
  write_file(document, "avant");
  write_file(other, "avant");
  const std::string token = qora::files::register_file(*files, document);
  const std::string other_token = qora::files::register_file(*files, other);
  const auto ask = [&](const std::string& action, const std::string& token, std::string body) {
    auto responder = std::make_shared<RecordingResponder>();
    serve_local_request(app,
                        SchemeRequest{.method = "POST",
                                      .uri = "qora-local://localhost/__fichier__/" + action +
                                             "?jeton=" + token,
                                      .body = body_from_bytes(std::move(body)),
                                      .webview_label = "local",
                                      .webview_url = "qora-local://localhost" + kHome},
                        responder);
    return responder;
  };
  const auto read_text = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // In order of arrival: the earlier save is task 0, the later save gets no task, the other
  // document's save is task 1 and the read is task 2.
  const auto earlier = ask("ecrire", token, "premi\u00e8re");
  const auto later = ask("ecrire", token, "seconde");
  const auto other_save = ask("ecrire", other_token, "autre");
  const auto read = ask("lire", token, "");
  // Three tasks, not four: the later save of the same document waits in a queue with no thread
  // until the earlier one is done.
  ASSERT_EQ(app.tasks.size(), 3u) << "the later save of the document waits without a thread";

  // The request threads run the read and the other document's save first.
  app.start(2).join();
  app.start(1).join();
  EXPECT_EQ(answers_of(*read), 1);
  EXPECT_EQ(body_bytes(*read->response), "avant");
  EXPECT_EQ(answers_of(*other_save), 1);
  EXPECT_EQ(read_text(other), "autre");
  // The other document's save went through while the earlier save of this one had not even
  // started.
  EXPECT_EQ(answers_of(*later), 0);

  // The earlier save hands the later one to a thread once it is done.
  app.start(0).join();
  EXPECT_EQ(answers_of(*earlier), 1);
  EXPECT_EQ(read_text(document), "premi\u00e8re");
  ASSERT_EQ(app.tasks.size(), 4u);
  app.start(3).join();
  ASSERT_EQ(answers_of(*later), 1);
  EXPECT_EQ(earlier->response->status, 200);
  EXPECT_EQ(later->response->status, 200);
  // The document ends with the bytes of the later save, matching the order the saves arrived in.
  EXPECT_EQ(read_text(document), "seconde") << "the save sent last is the one the document keeps";
}

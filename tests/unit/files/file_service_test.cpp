/*
 * Exercises the local file service end to end through handle_file_request. Each test describes a
 * request as a Call, `send` turns it into a SchemeRequest with a RecordingResponder, and the test
 * checks the status, content type, headers and body of the single answer. The fixture holds one
 * FakeApp whose state manages a Files registry saved under the app's config folder, plus a docs
 * folder where tests create documents. Tokens come from register_file, and dialog answers are
 * queued on the fake dialog before the request that shows it. The cases cover method, Origin and
 * webview checks, body limits, every action, window state, and close and cancel handling.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "files/file_service.hpp"
#include "files/files.hpp"
#include "files/registry_file.hpp"
#include "files/write_atomically.hpp"
#include "support/fake_platform.hpp"
#include "support/temp_folder.hpp"

using namespace qora::fake;
using qora::files::Files;
using qora::testing::read_text;
using qora::testing::write_text;

namespace {

// Default webview URL for every Call. It is a local-mode page, so requests that keep it pass the
// webview check that OnlyAWebViewShowingALocalPageMayCall probes.
const std::string kLocalPage = "qora-local://localhost/dalvor/local/vantrel/?fichier=x";
const std::string kJson = "application/json; charset=utf-8";
// Every JSON answer, whether a success or a refusal, must carry exactly this one header;
// expect_json compares the whole list.
const Headers kNoStore{{"Cache-Control", "no-store"}};

// Designated initializers let each case set only what differs from the defaults: a POST from the
// "local" webview on kLocalPage, with no Origin header and no body.
struct Call {
  std::string target;  // path and query
  std::string body;
  BodyReaderPtr reader;  // when set, the body instead of `body`
  std::optional<std::string> origin;
  std::string webview_url = kLocalPage;
  std::string method = "POST";
  std::string label = "local";
};

class FileService : public ::testing::Test {
 protected:
  // The registry path is only a location here: OpenRefusalsRegisterNothing expects no file there
  // until something is registered. Managing `files` under "Files" is what a bare FakeApp lacks,
  // and such an app answers 503.
  FileService() : files(std::make_shared<Files>(app.config / "fichiers.json")) {
    app.states().manage(files, "Files");
    docs = app.config / "docs";
    std::filesystem::create_directories(docs);
  }

  // The body is chosen in this order: `reader` if set, otherwise nullptr for an empty `body`,
  // otherwise the bytes of `body`. So `.body = ""` sends no body at all. The service must answer
  // exactly once; a missing answer fails the EXPECT and returns a default response, so later
  // checks fail instead of crashing.
  SchemeResponse send(FakeApp& to, Call call) {
    SchemeRequest request{.method = call.method,
                          .uri = "qora-local://localhost" + call.target,
                          .body = call.reader ? call.reader
                                  : call.body.empty() ? nullptr
                                                      : body_from_bytes(std::move(call.body)),
                          .webview_label = call.label,
                          .webview_url = call.webview_url};
    // The header is added only when the case sets one. std::nullopt therefore means no Origin at
    // all, which is allowed, while "" sends an empty Origin, which is refused.
    if (call.origin) request.headers.emplace_back("Origin", *call.origin);
    auto responder = std::make_shared<RecordingResponder>();
    qora::files::handle_file_request(to, std::move(request), responder);
    EXPECT_EQ(responder->answers, 1);
    return responder->response.value_or(SchemeResponse{});
  }
  // Sends to the fixture's app; the overload above lets tests target a bare FakeApp that has no
  // registry.
  SchemeResponse send(Call call) { return send(app, std::move(call)); }

  // Returns the token handed out for `path`. The path need not exist: ReadRefusals and
  // WriteRefusals register missing files on purpose.
  std::string registered(const std::filesystem::path& path) {
    return qora::files::register_file(*files, path);
  }

  FakeApp app;
  std::shared_ptr<Files> files;
  std::filesystem::path docs;
};

void expect_json(const SchemeResponse& response, int status, const std::string& body) {
  EXPECT_EQ(response.status, status);
  EXPECT_EQ(response.content_type, kJson);
  EXPECT_EQ(response.headers, kNoStore);
  EXPECT_EQ(body_bytes(response), body);
}

// A refusal is JSON with one "detail" field. `text` is pasted in unescaped, so expected messages
// must not contain quotes or backslashes.
void expect_error(const SchemeResponse& response, int status, const std::string& text) {
  expect_json(response, status, "{\"detail\":\"" + text + "\"}");
}

// A cancelled dialog is answered 204 with no content type, no headers and an empty body, not the
// JSON form used by errors.
void expect_cancelled(const SchemeResponse& response) {
  EXPECT_EQ(response.status, 204);
  EXPECT_EQ(response.content_type, "");
  EXPECT_TRUE(response.headers.empty());
  EXPECT_EQ(response.body, "");
}

}  // namespace

TEST_F(FileService, OnlyPostIsServed) {
  // The method is compared case-sensitively, so the lowercase "post" is refused just like the
  // other methods.
  for (const char* method : {"GET", "HEAD", "PUT", "post"}) {
    expect_error(send({.target = "/__fichier__/lire", .method = method}), 405, "Méthode refusée.");
  }
}

TEST_F(FileService, OriginHeaderMustNameTheLocalMode) {
  struct Case {
    std::optional<std::string> origin;
    int status;
  };
  const std::vector<Case> cases{
      {std::nullopt, 200},
      {"qora-local://localhost", 200},
      {"qora-local://anything", 200},
      {"https://qora-local.localhost", 200},
      {"http://qora-local.localhost", 200},
      {"https://evil.example", 403},
      {"", 403},
      {"null", 403},
      {"https://qora-local.localhost.evil.example", 403},
      {"qora-local://localhost\x01", 403},
      {"qora-local://caf\xC3\xA9", 403},
  };
  for (const auto& c : cases) {
    // "annuler" is used because it needs no token and answers 200 whenever the caller is allowed.
    const auto response = send({.target = "/__fichier__/annuler", .origin = c.origin});
    EXPECT_EQ(response.status, c.status) << c.origin.value_or("(none)");
    if (c.status == 403) expect_error(response, 403, "Origine refusée.");
  }
}

TEST_F(FileService, OnlyAWebViewShowingALocalPageMayCall) {
  // Without any Origin header, as WebKit sends same-origin fetches and no-cors POSTs.
  struct Case {
    std::string webview_url;
    int status;
  };
  // The webview must show the qora-local scheme with host exactly "localhost" and no port; any
  // path or query after it is accepted. Another scheme, a longer host, a port or an empty URL
  // gives 403.
  const std::vector<Case> cases{
      {"qora-local://localhost/dalvor/local/vantrel/", 200},
      {"qora-local://localhost", 200},
      {"qora-local://localhost?x", 200},
      {"https://dalvor.example.org/dalvor/app/vantrel/", 403},
      {"qora-app://localhost/index.html", 403},
      {"qora-local://localhost.evil.example/", 403},
      {"qora-local://localhostx/", 403},
      {"qora-local://localhost:8080/", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send({.target = "/__fichier__/annuler", .webview_url = c.webview_url}).status,
              c.status)
        << c.webview_url;
  }
  // A remote page can neither read a registered document nor raise a dialog.
  write_text(docs / "a.xlsx", "secret");
  const std::string token = registered(docs / "a.xlsx");
  const std::string remote = "https://dalvor.example.org/dalvor/app/vantrel/";
  expect_error(send({.target = "/__fichier__/lire?jeton=" + token, .webview_url = remote}), 403,
               "Origine refusée.");
  expect_error(send({.target = "/__fichier__/ecrire?jeton=" + token, .body = "x",
                     .webview_url = remote}),
               403, "Origine refusée.");
  expect_error(send({.target = "/__fichier__/enregistrer-sous", .webview_url = remote}), 403,
               "Origine refusée.");
  // Refusals happen before any effect: the document keeps its bytes and no save dialog is shown.
  EXPECT_EQ(read_text(docs / "a.xlsx"), "secret");
  EXPECT_TRUE(app.dialog_fake.save_asked.empty());
}

// "annuler" has no use for a body, yet a body of exactly the limit is read through to its last
// byte and accepted. One byte more gives 413, so the bound is inclusive.
TEST_F(FileService, BodyLimitIsInclusiveAndAnUnusedBodyIsNeverKept) {
  const std::uint64_t limit = qora::files::kMaxDocumentBytes;
  auto at_limit = std::make_shared<CountingBody>(limit);
  EXPECT_EQ(send({.target = "/__fichier__/annuler", .reader = at_limit}).status, 200);
  EXPECT_EQ(at_limit->bytes_read(), limit);
  auto over = std::make_shared<CountingBody>(limit + 1);
  expect_error(send({.target = "/__fichier__/annuler", .reader = over}), 413,
               "Fichier trop volumineux (300 Mo au plus).");
}

// Each case carries a large CountingBody, and none may have a single byte read. Refusals by
// method, Origin, webview, unknown action and unknown token, as well as a cancelled save dialog,
// are all answered before the body is touched.
TEST_F(FileService, RefusedRequestsNeverReadTheirBody) {
  write_text(docs / "a.xlsx", "old");
  const std::string token = registered(docs / "a.xlsx");
  const std::string remote = "https://dalvor.example.org/dalvor/app/vantrel/";
  struct Case {
    Call call;
    int status;
  };
  const std::vector<Case> cases{
      {{.target = "/__fichier__/ecrire?jeton=" + token, .method = "PUT"}, 405},
      {{.target = "/__fichier__/ecrire?jeton=" + token, .webview_url = remote}, 403},
      {{.target = "/__fichier__/ecrire?jeton=" + token, .origin = "https://evil.example"}, 403},
      {{.target = "/__fichier__/enregistrer-sous", .webview_url = remote}, 403},
      {{.target = "/__fichier__/inconnu"}, 404},
      {{.target = "/__fichier__/ecrire?jeton=0123456789abcdef0123456789abcdef"}, 404},
      {{.target = "/__fichier__/enregistrer-sous"}, 204},  // the dialog is cancelled
  };
  // `c` is a copy, not a const reference, because its Call is moved into send.
  for (auto c : cases) {
    const std::string target = c.call.target;
    auto body = std::make_shared<CountingBody>(200'000'000);
    c.call.reader = body;
    EXPECT_EQ(send(std::move(c.call)).status, c.status) << target;
    EXPECT_EQ(body->bytes_read(), 0u) << target;
  }
  // Without a registry the answer is 503, again without reading the body or touching the document.
  FakeApp bare;
  auto body = std::make_shared<CountingBody>(200'000'000);
  EXPECT_EQ(send(bare, {.target = "/__fichier__/ecrire?jeton=" + token, .reader = body}).status, 503);
  EXPECT_EQ(body->bytes_read(), 0u);
  EXPECT_EQ(read_text(docs / "a.xlsx"), "old");
}

// The body is far over the limit. The service must stop within 1 MiB past it (1u << 20 = 1,048,576
// bytes), keep the old document and leave no other file in docs.
TEST_F(FileService, AWriteStopsReadingAtTheLimitAndLeavesTheDocument) {
  write_text(docs / "a.xlsx", "old");
  const std::string token = registered(docs / "a.xlsx");
  const std::uint64_t limit = qora::files::kMaxDocumentBytes;
  auto over = std::make_shared<CountingBody>(limit + 200'000'000);
  expect_error(send({.target = "/__fichier__/ecrire?jeton=" + token, .reader = over}), 413,
               "Fichier trop volumineux (300 Mo au plus).");
  EXPECT_GT(over->bytes_read(), limit);
  EXPECT_LE(over->bytes_read(), limit + (1u << 20)) << "read on past the limit";
  EXPECT_EQ(read_text(docs / "a.xlsx"), "old");
  for (const auto& entry : std::filesystem::directory_iterator(docs)) {
    EXPECT_EQ(entry.path().filename(), "a.xlsx") << "nothing but the document is left";
  }
}

TEST_F(FileService, WithoutTheRegistryTheServiceIsUnavailable) {
  FakeApp bare;
  expect_error(send(bare, {.target = "/__fichier__/annuler"}), 503,
               "Service de fichiers indisponible.");
}

// Trailing slashes are dropped before the action is matched. Letter case, percent-encoding (as in
// %6C), extra path segments and an empty action are not normalised, so each of these gives 404.
TEST_F(FileService, ActionsAreComparedAsWritten) {
  EXPECT_EQ(send({.target = "/__fichier__/annuler/"}).status, 200);
  EXPECT_EQ(send({.target = "/__fichier__/annuler///"}).status, 200);
  for (const char* target : {"/__fichier__/Lire", "/__fichier__/lire%20", "/__fichier__/",
                             "/__fichier__/lire/x", "/__fichier__/%6Cire"}) {
    expect_error(send({.target = target}), 404, "Service inconnu.");
  }
}

TEST_F(FileService, ReadGivesTheBytesWithNameAndToken) {
  // Built with an explicit length of 4 so the embedded NUL byte stays in both the file and the
  // expected body.
  write_text(docs / "Budget 2025.xlsx", std::string("PK\0\x03", 4));
  const std::string token = registered(docs / "Budget 2025.xlsx");
  // The second target shows that a trailing slash and a fragment do not disturb the token lookup.
  for (const std::string& target : {"/__fichier__/lire?jeton=" + token,
                                    "/__fichier__/lire/?jeton=" + token + "#fragment"}) {
    const auto response = send({.target = target});
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "application/octet-stream");
    // The name is form-encoded, so a space becomes "+". The headers come in a fixed order (cache,
    // name, token), which is why later tests read the name from headers[1].
    EXPECT_EQ(response.headers, (Headers{{"Cache-Control", "no-store"},
                                         {"X-QORA-Nom", "Budget+2025.xlsx"},
                                         {"X-QORA-Jeton", token}}));
    EXPECT_EQ(body_bytes(response), std::string("PK\0\x03", 4));
  }
}

// A missing jeton counts as an unknown token. A registered path that is missing or is a folder
// gives 404 with the reason.
TEST_F(FileService, ReadRefusals) {
  expect_error(send({.target = "/__fichier__/lire?jeton=0123456789abcdef0123456789abcdef"}), 404,
               "Fichier inconnu : rouvrez-le depuis l'ordinateur.");
  expect_error(send({.target = "/__fichier__/lire"}), 404,
               "Fichier inconnu : rouvrez-le depuis l'ordinateur.");
  const std::string gone = registered(docs / "gone.xlsx");
  expect_error(send({.target = "/__fichier__/lire?jeton=" + gone}), 404,
               "Fichier illisible : No such file or directory");
  const std::string folder = registered(docs);
  expect_error(send({.target = "/__fichier__/lire?jeton=" + folder}), 404,
               "Fichier illisible : c'est un dossier, pas un fichier ordinaire");
  // A sparse file: one byte above the limit is refused before anything is read.
  write_text(docs / "huge.xlsx", "");
  // resize_file makes a sparse file one byte over the limit. The 413 shows that size alone
  // decides, before any byte is read.
  std::filesystem::resize_file(docs / "huge.xlsx", qora::files::kMaxDocumentBytes + 1);
  expect_error(send({.target = "/__fichier__/lire?jeton=" + registered(docs / "huge.xlsx")}), 413,
               "Fichier trop volumineux (300 Mo au plus).");
}

// Each request overwrites the flag of its own label. Only a value that decodes to exactly "1" sets
// it: "%31" does, "1%20" and "true" do not, and no query clears it. The "local" label is never
// touched.
TEST_F(FileService, StateMarksTheCallingWindowOnlyForModifieOne) {
  struct Case {
    std::string query;
    bool modified;
  };
  const std::vector<Case> cases{{"?modifie=1", true},  {"?modifie=true", false},
                                {"?modifie=1", true},  {"?modifie=0", false},
                                {"?modifie=1", true},  {"", false},
                                {"?modifie=%31", true}, {"?modifie=1%20", false}};
  for (const auto& c : cases) {
    expect_json(send({.target = "/__fichier__/etat" + c.query, .label = "popup-2"}), 200,
                R"({"ok":true})");
    EXPECT_EQ(qora::files::window_is_modified(*files, "popup-2"), c.modified) << c.query;
  }
  EXPECT_FALSE(qora::files::window_is_modified(*files, "local"));
}

// A write answers the parent folder, the same token and the file name. It leaves the modified flag
// as it was, and it leaves the registry file byte for byte unchanged, so no new token is issued.
TEST_F(FileService, WriteReplacesTheDocumentAndAnswersItsInfo) {
  write_text(docs / "a.xlsx", "old");
  const std::string token = registered(docs / "a.xlsx");
  const std::string registry_before = read_text(files->registry_path);
  qora::files::set_window_modified(*files, "local", true);

  const auto response = send({.target = "/__fichier__/ecrire?jeton=" + token, .body = "new bytes"});
  expect_json(response, 200,
              R"({"dossier":")" + docs.string() + R"(","jeton":")" + token + R"(","nom":"a.xlsx"})");
  EXPECT_EQ(read_text(docs / "a.xlsx"), "new bytes");
  EXPECT_TRUE(qora::files::window_is_modified(*files, "local"));
  EXPECT_EQ(read_text(files->registry_path), registry_before);
}

// An unknown token gives 404. A registered token whose folder no longer exists gives 410, quoting
// the system's reason.
TEST_F(FileService, WriteRefusals) {
  expect_error(send({.target = "/__fichier__/ecrire?jeton=unknown", .body = "x"}), 404,
               "Emplacement inconnu : utilisez « Enregistrer sous… ».");
  const std::string token = registered(docs / "moved" / "a.xlsx");
  expect_error(send({.target = "/__fichier__/ecrire?jeton=" + token, .body = "x"}), 410,
               "Le fichier n'est plus accessible (No such file or directory) : utilisez « "
               "Enregistrer sous… ».");
}

// The extensions " csv" and ".XLSX" become "csv" and "xlsx": lowercased, with dots and spaces
// trimmed. Empty entries, dots only, names with inner spaces and the eleven-letter entry are
// dropped. The filter keeps the order given, xlsx first.
TEST_F(FileService, OpenShowsTheDialogThenRegistersWhatCouldBeRead) {
  write_text(docs / "Relevé 1.csv", "a;b\n");
  app.dialog_fake.open_answers.push_back(docs / "Relevé 1.csv");
  const auto response =
      send({.target = "/__fichier__/ouvrir?ext=.XLSX,%20csv,,..,t%20x%20t,abcdefghijk"});

  ASSERT_EQ(app.dialog_fake.open_asked.size(), 1u);
  const auto& asked = app.dialog_fake.open_asked[0];
  EXPECT_EQ(asked.title, "Ouvrir");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].name, "Documents");
  EXPECT_EQ(asked.filters[0].extensions, (std::vector<std::string>{"xlsx", "csv"}));
  EXPECT_EQ(asked.directory, std::nullopt);
  EXPECT_EQ(asked.parent_label, std::nullopt);

  // Opening registers the chosen file once and saves the registry, whose parsed contents must
  // equal the in-memory entries.
  ASSERT_EQ(files->entries.size(), 1u);
  const std::string token = files->entries[0].token;
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.headers, (Headers{{"Cache-Control", "no-store"},
                                       {"X-QORA-Nom", "Relev%C3%A9+1.csv"},
                                       {"X-QORA-Jeton", token}}));
  EXPECT_EQ(body_bytes(response), "a;b\n");
  EXPECT_EQ(qora::files::parse_registry(read_text(files->registry_path)), files->entries);
}

// Both an absent "ext" and an empty one give a dialog with no filter.
TEST_F(FileService, OpenWithoutExtensionsOffersEveryFile) {
  send({.target = "/__fichier__/ouvrir"});
  send({.target = "/__fichier__/ouvrir?ext="});
  ASSERT_EQ(app.dialog_fake.open_asked.size(), 2u);
  EXPECT_TRUE(app.dialog_fake.open_asked[0].filters.empty());
  EXPECT_TRUE(app.dialog_fake.open_asked[1].filters.empty());
}

// A cancel (204), a missing file (404) and an oversized file (413) register nothing, and the
// registry file is never created.
TEST_F(FileService, OpenRefusalsRegisterNothing) {
  expect_cancelled(send({.target = "/__fichier__/ouvrir"}));
  app.dialog_fake.open_answers.push_back(docs / "absent.xlsx");
  expect_error(send({.target = "/__fichier__/ouvrir"}), 404,
               "Fichier illisible : No such file or directory");
  write_text(docs / "huge.xlsx", "");
  std::filesystem::resize_file(docs / "huge.xlsx", qora::files::kMaxDocumentBytes + 1);
  app.dialog_fake.open_answers.push_back(docs / "huge.xlsx");
  expect_error(send({.target = "/__fichier__/ouvrir"}), 413,
               "Fichier trop volumineux (300 Mo au plus).");
  EXPECT_TRUE(files->entries.empty());
  EXPECT_FALSE(std::filesystem::exists(files->registry_path));
}

using SaveAs = FileService;

TEST_F(SaveAs, ProposesACleanNameAndStartsInDocuments) {
  std::filesystem::create_directories(app.documents_folder);
  // The proposed name "  ..Budget: 2025?.xlsx.. " is cleaned to "Budget 2025.xlsx": outer spaces
  // and dots are trimmed, and ':' and '?' are removed. The single filter is named after the
  // extension, and the dialog starts in documents_folder because that folder exists.
  send({.target = "/__fichier__/enregistrer-sous?nom=%20%20..Budget%3A%202025%3F.xlsx..%20"});
  ASSERT_EQ(app.dialog_fake.save_asked.size(), 1u);
  const auto& asked = app.dialog_fake.save_asked[0];
  EXPECT_EQ(asked.title, "Enregistrer sous");
  EXPECT_EQ(asked.file_name, "Budget 2025.xlsx");
  ASSERT_EQ(asked.filters.size(), 1u);
  EXPECT_EQ(asked.filters[0].name, "xlsx");
  EXPECT_EQ(asked.filters[0].extensions, std::vector<std::string>{"xlsx"});
  EXPECT_EQ(asked.directory, app.documents_folder);
  EXPECT_EQ(asked.parent_label, std::nullopt);
}

TEST_F(SaveAs, WithoutADocumentsFolderAndANameOfDotsTheDialogHasNeither) {
  // The name ".. .?" cleans down to nothing, so "document" is proposed. It has no extension and
  // therefore no filter, and since documents_folder was never created, no starting folder is
  // given.
  send({.target = "/__fichier__/enregistrer-sous?nom=..%20.%3F"});
  ASSERT_EQ(app.dialog_fake.save_asked.size(), 1u);
  const auto& asked = app.dialog_fake.save_asked[0];
  EXPECT_EQ(asked.file_name, "document");
  EXPECT_TRUE(asked.filters.empty());
  EXPECT_EQ(asked.directory, std::nullopt);
}

TEST_F(SaveAs, WritesRegistersAndTheNextReadCarriesTheName) {
  app.dialog_fake.save_answers.push_back(docs / "Mon budget.xlsx");
  // "+" in the query decodes to a space. The save writes the body to the chosen path, registers
  // it, and answers the same JSON shape as a write.
  const auto saved =
      send({.target = "/__fichier__/enregistrer-sous?nom=Mon+budget.xlsx", .body = "bytes"});
  ASSERT_EQ(files->entries.size(), 1u);
  const std::string token = files->entries[0].token;
  expect_json(saved, 200,
              R"({"dossier":")" + docs.string() + R"(","jeton":")" + token +
                  R"(","nom":"Mon budget.xlsx"})");
  EXPECT_EQ(read_text(docs / "Mon budget.xlsx"), "bytes");

  const auto read = send({.target = "/__fichier__/lire?jeton=" + token});
  EXPECT_EQ(read.headers[1], (std::pair<std::string, std::string>{"X-QORA-Nom", "Mon+budget.xlsx"}));
  EXPECT_EQ(body_bytes(read), "bytes");
}

TEST_F(SaveAs, CancelAndFailureRegisterNothing) {
  expect_cancelled(send({.target = "/__fichier__/enregistrer-sous", .body = "x"}));
  app.dialog_fake.save_answers.push_back(docs / "absent" / "a.xlsx");
  // When the chosen folder is missing the save fails with 500 and the system's reason, and nothing
  // is registered.
  expect_error(send({.target = "/__fichier__/enregistrer-sous", .body = "x"}), 500,
               "Écriture impossible à cet emplacement : No such file or directory");
  EXPECT_TRUE(files->entries.empty());
}

TEST_F(FileService, NamesThatAreNotUnicodeAreRepairedInReplies) {
  const auto odd = docs / "caf\xE9.xlsx";  // a Latin-1 name
  write_text(odd, "x");
  const std::string token = registered(odd);
  const auto read = send({.target = "/__fichier__/lire?jeton=" + token});
  // A byte that is not valid UTF-8 is replaced by U+FFFD, which is percent-encoded in the name
  // header and written raw in the JSON.
  EXPECT_EQ(read.headers[1].second, "caf%EF%BF%BD.xlsx");
  const auto written = send({.target = "/__fichier__/ecrire?jeton=" + token, .body = "y"});
  EXPECT_EQ(written.status, 200);
  EXPECT_NE(written.body.find("\"nom\":\"caf\xEF\xBF\xBD.xlsx\""), std::string::npos) << written.body;
}

TEST_F(FileService, CloseDestroysTheCallingWindowWithoutAskingIt) {
  ASSERT_TRUE(app.build_window({.label = "local", .url = kLocalPage}).ok());
  bool close_guard_ran = false;
  // Records whether a close request reaches the window, which would let a close guard run.
  app.window("local")->on_event([&](WindowEvent& e) {
    if (std::holds_alternative<CloseRequested>(e)) close_guard_ran = true;
  });
  qora::files::set_window_modified(*files, "local", true);
  // Clears log entries from building the window, so only what "fermer" does is compared.
  app.take_log();
  expect_json(send({.target = "/__fichier__/fermer"}), 200, R"({"ok":true})");
  // The window is destroyed directly, with no CloseRequested event. Its modified flag is cleared
  // and no exit code is set.
  EXPECT_EQ(app.take_log(), std::vector<std::string>{"destroy local"});
  EXPECT_FALSE(close_guard_ran);
  EXPECT_FALSE(qora::files::window_is_modified(*files, "local"));
  EXPECT_EQ(app.exit_code, std::nullopt);
  // Its window already gone, the answer is the same.
  expect_json(send({.target = "/__fichier__/fermer"}), 200, R"({"ok":true})");
}

TEST_F(FileService, CancelClearsAPendingQuit) {
  // quit_pending is atomic (note the load() below); "annuler" resets it to false.
  files->quit_pending = true;
  expect_json(send({.target = "/__fichier__/annuler"}), 200, R"({"ok":true})");
  EXPECT_FALSE(files->quit_pending.load());
}

TEST_F(FileService, AReadSendsTheFileAsItWasOpened) {
  write_text(docs / "a.csv", "avant");
  const std::string token = registered(docs / "a.csv");
  const auto read = send({.target = "/__fichier__/lire?jeton=" + token});
  // The answer must hold an open file rather than a copy of its bytes.
  ASSERT_TRUE(read.file_body.has_value()) << "the document is streamed, not copied";
  // A save made while the answer is being sent replaces the file; the answer keeps the old one.
  ASSERT_TRUE(qora::files::write_atomically(docs / "a.csv", "après, plus long").ok());
  EXPECT_EQ(body_bytes(read), "avant");
}

TEST_F(FileService, APipeOrADeviceAsADocumentIsRefusedAtOnce) {
  // The FIFO is created with mode 0600 in docs, and /dev/zero serves as the device. Both the read
  // by token and the open dialog must refuse each of them with 404 naming the file type.
  ASSERT_EQ(::mkfifo((docs / "tube.csv").c_str(), 0600), 0);
  struct Case {
    std::filesystem::path path;
    std::string detail;
  };
  const std::vector<Case> cases{
      {docs / "tube.csv", "Fichier illisible : c'est un tube nommé, pas un fichier ordinaire"},
      {"/dev/zero", "Fichier illisible : c'est un périphérique, pas un fichier ordinaire"},
  };
  for (const auto& c : cases) {
    const std::string token = registered(c.path);
    app.dialog_fake.open_answers.push_back(c.path);
    // Run apart, so that a read that never ends fails the test instead of hanging it.
    auto done = std::make_shared<std::promise<std::pair<SchemeResponse, SchemeResponse>>>();
    auto answers = done->get_future();
    // The promise is held through a shared_ptr copy, so it stays alive if the wait below times out
    // and the test moves on. The thread is detached so that a request which never returns does not
    // block the test.
    std::thread([this, done, token] {
      done->set_value(std::pair(send({.target = "/__fichier__/lire?jeton=" + token}),
                                send({.target = "/__fichier__/ouvrir"})));
    }).detach();
    // A ten-second bound; going over it means a read blocked on the pipe or the device.
    ASSERT_EQ(answers.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << c.path << " never answered";
    const auto [read, opened] = answers.get();
    expect_error(read, 404, c.detail);
    expect_error(opened, 404, c.detail);
  }
}

#include "files/file_service.hpp"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <iterator>

#include "files/document_body.hpp"
#include "files/documents_folder.hpp"
#include "files/file_names.hpp"
#include "files/file_replies.hpp"
#include "files/files.hpp"
#include "files/read_document.hpp"
#include "files/request_target.hpp"
#include "files/resolved_path.hpp"
#include "files/write_atomically.hpp"
#include "platform/body_pieces.hpp"

namespace qora::files {
namespace {

constexpr std::string_view kLocalOrigin = "qora-local://localhost";

const std::string kMethodRefused = "Méthode refusée.";
const std::string kOriginRefused = "Origine refusée.";
const std::string kTooLarge = "Fichier trop volumineux (300 Mo au plus).";
const std::string kUnavailable = "Service de fichiers indisponible.";
const std::string kUnknownService = "Service inconnu.";
const std::string kUnknownFile = "Fichier inconnu : rouvrez-le depuis l'ordinateur.";
const std::string kUnknownPlace = "Emplacement inconnu : utilisez « Enregistrer sous… ».";

std::string unreadable(const Error& e) { return "Fichier illisible : " + e.text; }
std::string no_longer_reachable(const Error& s) {
  return "Le fichier n'est plus accessible (" + s.text +
         ") : utilisez « Enregistrer sous… ».";
}
std::string cannot_write_here(const Error& s) {
  return "Écriture impossible à cet emplacement : " + s.text;
}

// What the request may send as "Origin": visible ASCII text naming the local mode.
bool origin_is_allowed(std::string_view origin) {
  for (char c : origin) {
    const auto byte = static_cast<unsigned char>(c);
    if (!(byte == '\t' || (byte >= 0x20 && byte < 0x7F))) return false;
  }
  return origin.starts_with("qora-local://") || origin == "https://qora-local.localhost" ||
         origin == "http://qora-local.localhost";
}

bool is_local_page_url(std::string_view url) {
  if (!url.starts_with(kLocalOrigin)) return false;
  const std::string_view rest = url.substr(kLocalOrigin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// The part of the path after the service's prefix, without its final slashes; compared as written.
std::optional<std::string> action_of(std::string_view path) {
  if (!path.starts_with(kFileServicePrefix)) return std::nullopt;
  std::string_view action = path.substr(kFileServicePrefix.size());
  while (!action.empty() && action.back() == '/') action.remove_suffix(1);
  return std::string(action);
}

// The user's choice in a chooser shown only when none of the service's is up already: a page that
// asks for many at once gets one, so the user has one to answer and one request thread waits for
// the user while the others serve the rest. Nothing when another is up: the request is answered
// at once as a cancelled dialog.
std::optional<std::filesystem::path> pick_alone(
    Files& files, const std::function<std::optional<std::filesystem::path>()>& pick) {
  if (files.chooser_up.exchange(true, std::memory_order_acq_rel)) return std::nullopt;
  struct Down {
    std::atomic<bool>& up;
    ~Down() { up.store(false, std::memory_order_release); }
  } down{files.chooser_up};
  return pick();
}

// The answer to a document read: its bytes, streamed from the file opened here, or the refusal
// of the read.
platform::SchemeResponse document_reply(const OpenedDocument& document,
                                        const std::filesystem::path& path, std::string_view token) {
  platform::SchemeResponse reply = file_bytes_reply(path, token, "");
  if (auto refused = set_document_body(reply, document, kMaxDocumentBytes)) {
    if (auto* failure = std::get_if<Error>(&*refused)) return json_error(404, unreadable(*failure));
    return json_error(413, kTooLarge);
  }
  return reply;
}

// The refusal of a document that cannot be opened for reading, or nothing.
std::optional<platform::SchemeResponse> open_refusal(const DocumentOpen& opened) {
  if (const auto* failure = std::get_if<Error>(&opened)) return json_error(404, unreadable(*failure));
  if (std::holds_alternative<TooLarge>(opened)) return json_error(413, kTooLarge);
  return std::nullopt;
}

platform::SchemeResponse read_registered(Files& files, const RequestTarget& target) {
  const std::string token = query_param(target.query, "jeton");
  const auto path = lookup_token(files, token);
  if (!path) return json_error(404, kUnknownFile);
  const DocumentOpen opened = open_registered_document(*path, kMaxDocumentBytes);
  if (auto refused = open_refusal(opened)) return std::move(*refused);
  return document_reply(std::get<OpenedDocument>(opened), *path, token);
}

// The answer to a failed streamed write; `failed_status` and `failed_text` for the system's.
platform::SchemeResponse write_refusal(const WriteFailure& failure, int failed_status,
                                       const std::string& failed_text) {
  switch (failure.kind) {
    case WriteFailureKind::TooLarge:
      return json_error(413, kTooLarge);
    case WriteFailureKind::BodyUnreadable:
      return platform::SchemeResponse{.status = 400};
    case WriteFailureKind::System:
      break;
  }
  return json_error(failed_status, failed_text);
}

platform::SchemeResponse write_registered(Files& files, const RequestTarget& target,
                                          const platform::BodyReaderPtr& body) {
  const std::string token = query_param(target.query, "jeton");
  const auto path = lookup_token(files, token);
  if (!path) return json_error(404, kUnknownPlace);
  if (auto failed = write_body_atomically(*path, body, kMaxDocumentBytes)) {
    return write_refusal(*failed, 410, no_longer_reachable(error(failed->text)));
  }
  return json_reply(200, file_info_json(*path, token));
}

platform::SchemeResponse open_with_dialog(platform::App& app, Files& files,
                                          const RequestTarget& target) {
  platform::FileDialogOptions options;
  options.title = "Ouvrir";
  if (auto extensions = parse_extensions(query_param(target.query, "ext")); !extensions.empty()) {
    options.filters.push_back({"Documents", std::move(extensions)});
  }
  const auto chosen = pick_alone(files, [&] { return app.dialogs().pick_file_to_open(options); });
  if (!chosen) return cancelled_dialog_reply();
  const DocumentOpen opened = open_document(*chosen, kMaxDocumentBytes);
  if (auto refused = open_refusal(opened)) return std::move(*refused);
  platform::SchemeResponse reply = document_reply(std::get<OpenedDocument>(opened), *chosen, "");
  if (reply.status != 200) return reply;
  // Only a document that could be read is registered; its token goes into the answer.
  const std::string token = register_file(files, *chosen);
  for (auto& [name, value] : reply.headers) {
    if (name == "X-QORA-Jeton") value = token;
  }
  return reply;
}

platform::SchemeResponse save_with_dialog(platform::App& app, Files& files,
                                          const RequestTarget& target,
                                          const platform::BodyReaderPtr& body) {
  const std::string name = proposed_save_name(query_param(target.query, "nom"));
  platform::FileDialogOptions options;
  options.title = "Enregistrer sous";
  options.file_name = name;
  if (auto extension = name_extension(name)) options.filters.push_back({*extension, {*extension}});
  options.directory = existing_documents_folder(app);
  const auto picked = pick_alone(files, [&] { return app.dialogs().pick_file_to_save(options); });
  if (!picked) return cancelled_dialog_reply();
  // The user's choice is the file a link of theirs points to now, as for a document opened.
  const std::filesystem::path chosen = resolve_links(*picked);
  if (auto failed = write_body_atomically(chosen, body, kMaxDocumentBytes)) {
    return write_refusal(*failed, 500, cannot_write_here(error(failed->text)));
  }
  const std::string token = register_file(files, chosen);
  return json_reply(200, file_info_json(chosen, token));
}

// Whether a body that the action has no use for stays within the limit: it is read and dropped
// piece by piece, never kept.
Result<bool> unused_body_within_limit(const platform::BodyReaderPtr& body) {
  if (!body) return true;
  platform::BodyPieces pieces(*body);
  for (std::uint64_t total = 0;;) {
    const Result<std::string_view> piece = pieces.next();
    if (!piece) return piece.error();
    if (piece->empty()) return true;
    total += piece->size();
    if (total > kMaxDocumentBytes) return false;
  }
}

// The document a request saves: the registered one of an "ecrire" that the service would take up
// to its token. Nothing for any other request, which waits for no save.
std::optional<std::filesystem::path> saved_document(Files& files,
                                                    const platform::SchemeRequest& request) {
  if (request.method != "POST" || !caller_is_allowed(request)) return std::nullopt;
  const RequestTarget target = split_request_uri(request.uri);
  if (action_of(target.path) != "ecrire") return std::nullopt;
  return lookup_token(files, query_param(target.query, "jeton"));
}

platform::SchemeResponse close_window(platform::App& app, Files& files, const std::string& label) {
  set_window_modified(files, label, false);
  // Destroying raises no close request, so the close guard does not ask the page a second time.
  if (const auto window = app.window(label)) (void)window->destroy();
  if (files.quit_pending.load(std::memory_order_acquire)) request_quit(app);
  return acknowledgement();
}

}  // namespace

bool caller_is_allowed(const platform::SchemeRequest& request) {
  if (const auto origin = request.header("Origin"); origin && !origin_is_allowed(*origin)) {
    return false;
  }
  return is_local_page_url(request.webview_url);
}

platform::SchemeResponse serve_file_request(platform::App& app,
                                            const platform::SchemeRequest& request) {
  // Who asks and for what is settled before a byte of the body is read: a refused request
  // leaves its body unread.
  if (request.method != "POST") return json_error(405, kMethodRefused);
  if (!caller_is_allowed(request)) return json_error(403, kOriginRefused);
  const auto files = app.state<Files>();
  if (!files) return json_error(503, kUnavailable);

  const RequestTarget target = split_request_uri(request.uri);
  const std::string action = action_of(target.path).value_or("");
  const std::string& label = request.webview_label;
  // The two writes take their body straight into the document's temporary file.
  if (action == "ecrire") return write_registered(*files, target, request.body);
  if (action == "enregistrer-sous") return save_with_dialog(app, *files, target, request.body);
  static const std::string kBodiless[] = {"lire", "etat", "ouvrir", "fermer", "annuler"};
  if (std::find(std::begin(kBodiless), std::end(kBodiless), action) == std::end(kBodiless)) {
    return json_error(404, kUnknownService);
  }
  const Result<bool> within_limit = unused_body_within_limit(request.body);
  if (!within_limit) return platform::SchemeResponse{.status = 400};
  if (!*within_limit) return json_error(413, kTooLarge);

  if (action == "lire") return read_registered(*files, target);
  if (action == "etat") {
    set_window_modified(*files, label, query_param(target.query, "modifie") == "1");
    return acknowledgement();
  }
  if (action == "ouvrir") return open_with_dialog(app, *files, target);
  if (action == "fermer") return close_window(app, *files, label);
  files->quit_pending.store(false, std::memory_order_release);  // "annuler"
  return acknowledgement();
}

void handle_file_request(platform::App& app, platform::SchemeRequest request,
                         platform::SchemeResponderPtr responder) {
  platform::SchemeResponse response;
  try {
    response = serve_file_request(app, request);
  } catch (const std::exception&) {
    // Out of memory on a huge document, say: the page still gets an answer it can show.
    response = json_error(500, kUnavailable);
  }
  responder->respond(std::move(response));
}

void start_file_request(platform::App& app, platform::SchemeRequest request,
                        platform::SchemeResponderPtr responder) {
  const auto files = app.state<Files>();
  const auto saved = files ? saved_document(*files, request) : std::nullopt;
  auto serve = [&app, request = std::move(request), responder = std::move(responder)]() mutable {
    handle_file_request(app, std::move(request), std::move(responder));
  };
  if (!saved) {
    app.spawn_thread(std::move(serve));
    return;
  }
  files->saves->queue(*saved, std::move(serve),
                      [&app](std::function<void()> task) { app.spawn_thread(std::move(task)); });
}

}  // namespace qora::files

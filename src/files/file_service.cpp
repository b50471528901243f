#include "files/file_service.hpp"

#include <exception>

#include "files/documents_folder.hpp"
#include "files/file_names.hpp"
#include "files/file_replies.hpp"
#include "files/files.hpp"
#include "files/read_document.hpp"
#include "files/request_target.hpp"
#include "files/write_atomically.hpp"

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
std::string no_longer_reachable(const Status& s) {
  return "Le fichier n'est plus accessible (" + s.error_text() +
         ") : utilisez « Enregistrer sous… ».";
}
std::string cannot_write_here(const Status& s) {
  return "Écriture impossible à cet emplacement : " + s.error_text();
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

// The answer to a document read: its bytes, or the refusal of the read.
platform::SchemeResponse document_reply(const std::filesystem::path& path, std::string_view token) {
  DocumentRead read = read_document(path, kMaxDocumentBytes);
  if (auto* failure = std::get_if<Error>(&read)) return json_error(404, unreadable(*failure));
  if (std::holds_alternative<TooLarge>(read)) return json_error(413, kTooLarge);
  return file_bytes_reply(path, token, std::move(std::get<std::string>(read)));
}

platform::SchemeResponse read_registered(Files& files, const RequestTarget& target) {
  const std::string token = query_param(target.query, "jeton");
  const auto path = lookup_token(files, token);
  if (!path) return json_error(404, kUnknownFile);
  return document_reply(*path, token);
}

platform::SchemeResponse write_registered(Files& files, const RequestTarget& target,
                                          const std::string& body) {
  const std::string token = query_param(target.query, "jeton");
  const auto path = lookup_token(files, token);
  if (!path) return json_error(404, kUnknownPlace);
  if (Status written = write_atomically(*path, body); !written) {
    return json_error(410, no_longer_reachable(written));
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
  const auto chosen = app.dialogs().pick_file_to_open(options);
  if (!chosen) return cancelled_dialog_reply();
  DocumentRead read = read_document(*chosen, kMaxDocumentBytes);
  if (auto* failure = std::get_if<Error>(&read)) return json_error(404, unreadable(*failure));
  if (std::holds_alternative<TooLarge>(read)) return json_error(413, kTooLarge);
  // Only a document that could be read is registered.
  const std::string token = register_file(files, *chosen);
  return file_bytes_reply(*chosen, token, std::move(std::get<std::string>(read)));
}

platform::SchemeResponse save_with_dialog(platform::App& app, Files& files,
                                          const RequestTarget& target, const std::string& body) {
  const std::string name = proposed_save_name(query_param(target.query, "nom"));
  platform::FileDialogOptions options;
  options.title = "Enregistrer sous";
  options.file_name = name;
  if (auto extension = name_extension(name)) options.filters.push_back({*extension, {*extension}});
  options.directory = existing_documents_folder(app);
  const auto chosen = app.dialogs().pick_file_to_save(options);
  if (!chosen) return cancelled_dialog_reply();
  if (Status written = write_atomically(*chosen, body); !written) {
    return json_error(500, cannot_write_here(written));
  }
  const std::string token = register_file(files, *chosen);
  return json_reply(200, file_info_json(*chosen, token));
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
  if (request.method != "POST") return json_error(405, kMethodRefused);
  if (!caller_is_allowed(request)) return json_error(403, kOriginRefused);
  if (request.body.size() > kMaxDocumentBytes) return json_error(413, kTooLarge);
  const auto files = app.state<Files>();
  if (!files) return json_error(503, kUnavailable);

  const RequestTarget target = split_request_uri(request.uri);
  const std::string action = action_of(target.path).value_or("");
  const std::string& label = request.webview_label;
  if (action == "lire") return read_registered(*files, target);
  if (action == "etat") {
    set_window_modified(*files, label, query_param(target.query, "modifie") == "1");
    return acknowledgement();
  }
  if (action == "ecrire") return write_registered(*files, target, request.body);
  if (action == "ouvrir") return open_with_dialog(app, *files, target);
  if (action == "enregistrer-sous") return save_with_dialog(app, *files, target, request.body);
  if (action == "fermer") return close_window(app, *files, label);
  if (action == "annuler") {
    files->quit_pending.store(false, std::memory_order_release);
    return acknowledgement();
  }
  return json_error(404, kUnknownService);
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

}  // namespace qora::files

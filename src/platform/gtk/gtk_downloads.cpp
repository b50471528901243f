#include "platform/gtk/gtk_downloads.hpp"

#include <atomic>

namespace qora::gtk {

namespace {

// The length the answer declared for the bytes the engine writes. An answer whose content is
// coded (gzip, ...) declares the coded length, while the engine writes the decoded bytes.
std::optional<std::uint64_t> declared_length(WebKitDownload* download) {
  WebKitURIResponse* response = webkit_download_get_response(download);
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (!headers || soup_message_headers_get_encoding(headers) != SOUP_ENCODING_CONTENT_LENGTH) {
    return std::nullopt;
  }
  const char* coding = soup_message_headers_get_one(headers, "Content-Encoding");
  if (coding && g_ascii_strcasecmp(coding, "identity") != 0) return std::nullopt;
  return static_cast<std::uint64_t>(soup_message_headers_get_content_length(headers));
}

}  // namespace

// What the application knows of one download, from its start to its end (main thread). Shared
// with its decision, which may outlive it.
struct GtkDownloads::Transfer {
  std::shared_ptr<MainThread> main;
  std::shared_ptr<Writing> writing;
  std::uint64_t id = 0;
  std::string url;
  DownloadTarget target;
  bool cancelled = false;  // by the decision: the end is not reported
  bool allowed = false;    // the decision gave it a destination
  bool failed = false;
  bool ended = false;
  bool reported = false;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> declared;
};

// Tells the window's handler how the download ended, once.
void GtkDownloads::report(Transfer& transfer) {
  if (transfer.reported || transfer.cancelled || !transfer.target.handler) return;
  transfer.reported = true;
  platform::DownloadEvent event = platform::DownloadFinished{
      transfer.id, transfer.url, !transfer.failed, transfer.received, transfer.declared};
  transfer.target.handler(transfer.target.label, event);
}

class GtkDownloads::Decision : public platform::DownloadDecision {
 public:
  Decision(std::shared_ptr<MainThread> main, WebKitDownload* download,
           std::shared_ptr<Transfer> transfer)
      : main_(std::move(main)),
        download_(WEBKIT_DOWNLOAD(g_object_ref(download))),
        transfer_(std::move(transfer)) {}

  ~Decision() override {
    if (!answered_.exchange(true)) cancel_on_main();
    // Once the main loop has ended the download goes with the process.
    WebKitDownload* download = download_;
    (void)main_->post([download] { g_object_unref(download); });
  }

  void save_to(const std::filesystem::path& destination) override {
    if (answered_.exchange(true)) return;
    WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(download_));
    auto transfer = transfer_;
    main_->post([download, transfer, destination] {
      char* uri = destination.is_absolute()
                      ? g_filename_to_uri(destination.c_str(), nullptr, nullptr)
                      : nullptr;
      if (transfer->ended) {
        // It ended while it waited for this answer: without a destination, it wrote nothing.
        transfer->allowed = true;
        transfer->failed = true;
        report(*transfer);
      } else if (uri) {
        // Whatever is there is the caller's to replace.
        webkit_download_set_allow_overwrite(download, TRUE);
        webkit_download_set_destination(download, uri);
        transfer->allowed = true;
        (*transfer->writing)[transfer->id] = {transfer, WEBKIT_DOWNLOAD(g_object_ref(download))};
      } else {
        transfer->cancelled = true;
        webkit_download_cancel(download);
      }
      g_free(uri);
      g_object_unref(download);
    });
  }

  void cancel() override {
    if (answered_.exchange(true)) return;
    cancel_on_main();
  }

 private:
  void cancel_on_main() {
    WebKitDownload* download = WEBKIT_DOWNLOAD(g_object_ref(download_));
    auto transfer = transfer_;
    main_->post([download, transfer] {
      if (!transfer->ended) {
        transfer->cancelled = true;
        webkit_download_cancel(download);
      }
      g_object_unref(download);
    });
  }

  std::shared_ptr<MainThread> main_;
  WebKitDownload* download_;
  std::shared_ptr<Transfer> transfer_;
  std::atomic<bool> answered_{false};
};

GtkDownloads::GtkDownloads(std::shared_ptr<MainThread> main) : main_(std::move(main)) {}

// A reference of its own: the application lets its web contexts go when it ends, and the engine
// may finalize them then.
GtkDownloads::~GtkDownloads() { stop_listening(); }

void GtkDownloads::stop_listening() {
  if (!context_) return;
  g_signal_handlers_disconnect_by_data(context_, this);
  g_clear_object(&context_);
}

void GtkDownloads::attach(WebKitWebContext* context, DownloadTargetLookup lookup) {
  context_ = WEBKIT_WEB_CONTEXT(g_object_ref(context));
  lookup_ = std::move(lookup);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), this);
}

void GtkDownloads::abandon_all() {
  stop_listening();
  const Writing writing = std::exchange(*writing_, {});
  for (const auto& [id, entry] : writing) {
    entry.transfer->ended = true;
    entry.transfer->failed = true;
    report(*entry.transfer);
    webkit_download_cancel(entry.download);
    g_object_unref(entry.download);
  }
}

void GtkDownloads::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  auto& self = *static_cast<GtkDownloads*>(data);
  auto transfer = std::make_shared<Transfer>();
  transfer->id = self.next_id_++;
  if (const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download))) {
    transfer->url = uri;
  }
  transfer->target = self.lookup_ ? self.lookup_(webkit_download_get_web_view(download))
                                   : DownloadTarget{};
  transfer->main = self.main_;
  transfer->writing = self.writing_;
  // The signals hold the transfer until the download has ended.
  auto* held = new std::shared_ptr<Transfer>(std::move(transfer));
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), held);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), held);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), held);
}

gboolean GtkDownloads::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                             gpointer data) {
  const auto& transfer = *static_cast<std::shared_ptr<Transfer>*>(data);
  auto decision = std::make_shared<Decision>(transfer->main, download, transfer);
  if (!transfer->target.handler) {
    decision->cancel();
    return TRUE;
  }
  platform::DownloadEvent event =
      platform::DownloadRequested{transfer->id, transfer->url, suggested ? suggested : "", decision};
  transfer->target.handler(transfer->target.label, event);
  return TRUE;  // the destination comes later, through the decision
}

void GtkDownloads::on_failed(WebKitDownload*, GError*, gpointer data) {
  (*static_cast<std::shared_ptr<Transfer>*>(data))->failed = true;
}

// An answer whose connection ends before its declared length ends here too, without a failure.
void GtkDownloads::on_finished(WebKitDownload* download, gpointer data) {
  std::unique_ptr<std::shared_ptr<Transfer>> held(static_cast<std::shared_ptr<Transfer>*>(data));
  g_signal_handlers_disconnect_by_data(download, data);
  const std::shared_ptr<Transfer> transfer = *held;
  transfer->ended = true;
  transfer->received = webkit_download_get_received_data_length(download);
  transfer->declared = declared_length(download);
  if (auto entry = transfer->writing->find(transfer->id); entry != transfer->writing->end()) {
    g_object_unref(entry->second.download);
    transfer->writing->erase(entry);
  }
  // One that ends before its decision is reported when the decision allows it.
  if (transfer->allowed) report(*transfer);
}

}  // namespace qora::gtk

#pragma once
// Downloads that pages start, handed to the handler of the window whose page started them.
// WebKit keeps each download waiting while the handler decides where it goes (the
// "decide-destination" signal is answered at once, the destination set later), so the main loop
// keeps running while the user chooses; nothing is written before that. A window without a
// download handler gets no downloads at all.
//
// WebKit reports an answer whose connection ended before its declared length as finished,
// without a failure: the end tells the handler how many bytes came and how many were declared.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <webkit2/webkit2.h>

#include "platform/gtk/main_thread.hpp"
#include "platform/platform.hpp"

namespace qora::gtk {

// The window a web view belongs to, as far as downloads go: empty when it is none of ours.
struct DownloadTarget {
  std::string label;
  platform::DownloadHandler handler;
};
using DownloadTargetLookup = std::function<DownloadTarget(WebKitWebView*)>;

class GtkDownloads {
 public:
  explicit GtkDownloads(std::shared_ptr<MainThread> main);
  ~GtkDownloads();
  GtkDownloads(const GtkDownloads&) = delete;
  GtkDownloads& operator=(const GtkDownloads&) = delete;

  // Main thread, once the application has started.
  void attach(WebKitWebContext* context, DownloadTargetLookup lookup);

  // Once the main loop has ended, before the web context goes: no new download is taken, the
  // downloads still being written are cancelled, and each one is reported to its handler as
  // failed, so that nothing waits for an end that cannot come.
  void abandon_all();

 private:
  struct Transfer;
  class Decision;
  // The downloads being written, each with a reference on its engine download (main thread).
  struct WritingDownload {
    std::shared_ptr<Transfer> transfer;
    WebKitDownload* download = nullptr;
  };
  using Writing = std::map<std::uint64_t, WritingDownload>;

  static void report(Transfer& transfer);
  void stop_listening();

  static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer self);
  static gboolean on_decide_destination(WebKitDownload* download, gchar* suggested,
                                        gpointer transfer);
  static void on_failed(WebKitDownload*, GError*, gpointer transfer);
  static void on_finished(WebKitDownload* download, gpointer transfer);

  std::shared_ptr<MainThread> main_;
  WebKitWebContext* context_ = nullptr;
  DownloadTargetLookup lookup_;
  std::uint64_t next_id_ = 1;
  std::shared_ptr<Writing> writing_ = std::make_shared<Writing>();
};

}  // namespace qora::gtk

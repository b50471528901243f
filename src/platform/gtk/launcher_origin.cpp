/*
 * Builds a scheme handler that serves assets for one host only. Each request URI is split with
 * GLib, its host is compared as text with the expected one, and its still-encoded path is passed
 * to the asset lookup. Every other case answers 404.
 */
#include "platform/gtk/launcher_origin.hpp"

#include <glib.h>

namespace qora::gtk {

namespace {

struct HostAndPath {
  std::string host;
  std::string path;
};

// The path stays as the page wrote it (still percent-encoded): asset keys are compared as text.
std::optional<HostAndPath> split(const std::string& uri) {
  char* host = nullptr;
  char* path = nullptr;
  if (!g_uri_split(uri.c_str(), G_URI_FLAGS_ENCODED, nullptr, nullptr, &host, nullptr, &path,
                   nullptr, nullptr, nullptr)) {
    return std::nullopt;
  }
  HostAndPath parts{host ? host : "", path && *path ? path : "/"};
  g_free(host);
  g_free(path);
  return parts;
}

}  // namespace

platform::SchemeHandler launcher_origin_handler(std::string host, AssetLookup assets) {
  return [host = std::move(host), assets = std::move(assets)](
             platform::App&, platform::SchemeRequest request,
             platform::SchemeResponderPtr responder) {
    const auto parts = split(request.uri);
    std::optional<platform::SchemeResponse> asset;
    if (parts && parts->host == host && assets) asset = assets(parts->path);
    responder->respond(asset ? std::move(*asset) : platform::SchemeResponse{.status = 404});
  };
}

}  // namespace qora::gtk

// Build tool: turns the launcher page folder and the window icon into one generated C++ source.
// Each page file is stored Brotli-compressed; each script gets the hash source that the page's
// content security policy lists; the keys are sorted here so that the running program looks
// them up without building any table.
//
// usage: qora-embed <page folder> <32x32 icon png> <output.cpp> <key>...
//   the keys ("/index.html", ...) give the stored order.
#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string brotli(const std::string& input) {
  size_t size = BrotliEncoderMaxCompressedSize(input.size());
  std::string out(size ? size : 16, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             input.size(), reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return std::string("'sha256-") + b64 + "'";
}

// Octal escapes never run into the next character the way hex escapes can.
std::string literal(const std::string& bytes) {
  std::string out = "\"";
  int column = 0;
  for (unsigned char c : bytes) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\%03o", c);
    out += buf;
    if (++column == 40) {
      out += "\"\n    \"";
      column = 0;
    }
  }
  return out + "\"";
}

std::string content_type(const std::string& key, const std::string& bytes) {
  static const std::string png_signature("\x89PNG\r\n\x1a\n", 8);
  if (bytes.compare(0, png_signature.size(), png_signature) == 0) return "image/png";
  auto ends_with = [&](const std::string& suffix) {
    return key.size() >= suffix.size() &&
           key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (ends_with(".html")) return "text/html";
  if (ends_with(".js")) return "text/javascript";
  if (ends_with(".css")) return "text/css";
  throw std::runtime_error("no content type for " + key);
}

std::string icon_rgba(const std::string& png_path) {
  GError* error = nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png_path.c_str(), &error);
  if (!pixbuf) throw std::runtime_error("cannot decode " + png_path);
  if (gdk_pixbuf_get_width(pixbuf) != 32 || gdk_pixbuf_get_height(pixbuf) != 32) {
    throw std::runtime_error("the window icon must be 32 x 32");
  }
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf)
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  std::string out;
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  int stride = gdk_pixbuf_get_rowstride(rgba);
  for (int y = 0; y < 32; ++y) {
    out.append(reinterpret_cast<const char*>(pixels + y * stride), 32 * 4);
  }
  g_object_unref(rgba);
  g_object_unref(pixbuf);
  return out;
}

struct Asset {
  std::string key;
  std::string type;
  std::string compressed;
  size_t size;
};

}  // namespace

int main(int argc, char** argv) try {
  if (argc < 5 || sodium_init() < 0) {
    std::cerr << "usage: qora-embed <page folder> <icon png> <output.cpp> <key>...\n";
    return 2;
  }
  const std::string folder = argv[1];
  std::vector<Asset> assets;
  std::vector<std::string> script_hashes;
  for (int i = 4; i < argc; ++i) {
    std::string key = argv[i];
    std::string bytes = read_file(folder + key);
    assets.push_back({key, content_type(key, bytes), brotli(bytes), bytes.size()});
  }
  // Hash sources follow the script files in key order of the folder listing we were given,
  // toolbar script first: the policy lists them in that order.
  std::vector<std::string> scripts;
  for (const auto& a : assets) {
    if (a.type == "text/javascript") scripts.push_back(a.key);
  }
  std::sort(scripts.begin(), scripts.end(), [](const std::string& a, const std::string& b) {
    return (a == "/platform-toolbar.js") > (b == "/platform-toolbar.js") ||
           ((a == "/platform-toolbar.js") == (b == "/platform-toolbar.js") && a < b);
  });
  for (const auto& key : scripts) script_hashes.push_back(sha256_source(read_file(folder + key)));

  std::vector<size_t> sorted(assets.size());
  std::iota(sorted.begin(), sorted.end(), 0);
  std::sort(sorted.begin(), sorted.end(),
            [&](size_t a, size_t b) { return assets[a].key < assets[b].key; });

  std::ofstream out(argv[3], std::ios::binary);
  out << "// Generated by qora-embed from the launcher page folder. Do not edit.\n"
      << "#include \"assets/launcher_assets.hpp\"\n\nnamespace qora::assets {\n\n"
      << "const std::array<LauncherAsset, " << assets.size() << "> LAUNCHER_ASSETS{{\n";
  for (const auto& a : assets) {
    out << "  {\"" << a.key << "\", \"" << a.type << "\", " << a.size << ",\n   std::string_view("
        << literal(a.compressed) << ", " << a.compressed.size() << ")},\n";
  }
  out << "}};\n\n// Indexes of LAUNCHER_ASSETS in key order, for binary search.\n"
      << "const std::array<std::size_t, " << assets.size() << "> LAUNCHER_ASSET_ORDER{";
  for (size_t i : sorted) out << i << ", ";
  out << "};\n\nconst std::array<std::string_view, " << script_hashes.size()
      << "> LAUNCHER_SCRIPT_HASHES{";
  for (const auto& h : script_hashes) out << "\"" << h << "\", ";
  out << "};\n\nconst std::string_view WINDOW_ICON_RGBA(" << literal(icon_rgba(argv[2]))
      << ", 4096);\n\n}  // namespace qora::assets\n";
  return out ? 0 : 1;
} catch (const std::exception& e) {
  std::cerr << "qora-embed: " << e.what() << "\n";
  return 1;
}

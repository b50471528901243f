// application/x-www-form-urlencoded: how HTML forms (and query strings built from pairs) encode
// name/value lists.
#include "util/url.hpp"
#include "util/url_percent_encoding.hpp"
#include "util/utf8.hpp"

namespace qora::url {
namespace {

// "+" means a space, then percent-decode, then read the bytes as UTF-8.
std::string decode_form_component(std::string_view bytes) {
  std::string plus_replaced(bytes);
  for (char& c : plus_replaced)
    if (c == '+') c = ' ';
  std::string decoded = percent_decode(plus_replaced);
  if (is_valid_utf8(decoded)) return decoded;
  return to_valid_utf8(decoded);
}

void append_serialized_pair(std::string& out, std::string_view name, std::string_view value) {
  detail::percent_encode_append(out, name, detail::EncodeSet::FormUrlencoded, true);
  out.push_back('=');
  detail::percent_encode_append(out, value, detail::EncodeSet::FormUrlencoded, true);
}

}  // namespace

// The application/x-www-form-urlencoded parser.
FormPairs parse_form_urlencoded(std::string_view input) {
  FormPairs pairs;
  std::size_t start = 0;
  while (start <= input.size()) {
    // 1. Split on "&"; empty sequences are skipped.
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    std::string_view sequence = input.substr(start, end - start);
    start = end + 1;
    if (sequence.empty()) continue;
    // 3.2-3.3. The name runs up to the first "=", the value is the rest (or empty).
    std::size_t equals = sequence.find('=');
    std::string_view name = sequence.substr(0, equals);
    std::string_view value =
        equals == std::string_view::npos ? std::string_view{} : sequence.substr(equals + 1);
    pairs.emplace_back(decode_form_component(name), decode_form_component(value));
  }
  return pairs;
}

// The application/x-www-form-urlencoded serializer (UTF-8).
std::string serialize_form_urlencoded(const FormPairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty()) out.push_back('&');
    append_serialized_pair(out, name, value);
  }
  return out;
}

void append_query_pair(Url& url, std::string_view key, std::string_view value) {
  std::string query = url.query().value_or(std::string());
  if (!query.empty()) query.push_back('&');
  append_serialized_pair(query, key, value);
  url.set_query(std::move(query));
}

}  // namespace qora::url

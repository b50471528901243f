/*
 * Tests the form-urlencoded parser and serializer, append_query_pair and percent_decode, each
 * through a table of inputs and expected outputs, with SCOPED_TRACE naming the failing case.
 * Parsing splits on '&', then on the first '=', turns '+' into a space and decodes escapes.
 * Serializing runs the other way and leaves only a small set of bytes unescaped.
 */
#include <gtest/gtest.h>

#include "util/url.hpp"

namespace {

using qora::url::FormPairs;

// Empty segments between '&' are skipped, a segment with no '=' gets an empty value, and only the
// first '=' splits a segment.
TEST(FormUrlencoded, Parses) {
  const struct {
    const char* input;
    FormPairs pairs;
  } cases[] = {
      {"", {}},
      {"a=1&b=2", {{"a", "1"}, {"b", "2"}}},
      {"a+b=c+d", {{"a b", "c d"}}},
      {"a=%2B", {{"a", "+"}}},
      // Invalid escapes stay as written.
      {"b=%zz&c=%&d=%2", {{"b", "%zz"}, {"c", "%"}, {"d", "%2"}}},
      {"&&a&=b&", {{"a", ""}, {"", "b"}}},
      {"a=b=c", {{"a", "b=c"}}},
      // Decoded bytes that are not UTF-8 read as U+FFFD.
      {"%FF=%C3%A9", {{"\xEF\xBF\xBD", "\xC3\xA9"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(qora::url::parse_form_urlencoded(c.input), c.pairs);
  }
}

// Space becomes '+', and a literal '+' becomes %2B so that it parses back as '+'. '~', '!', '\'',
// '(' and ')' are escaped, while "*-._" stay. Repeated names keep their order.
TEST(FormUrlencoded, Serializes) {
  const struct {
    FormPairs pairs;
    const char* output;
  } cases[] = {
      {{}, ""},
      {{{"", ""}}, "="},
      {{{"a b", "c&d=e"}}, "a+b=c%26d%3De"},
      {{{"\xC3\xA9", "*-._~!'()+"}}, "%C3%A9=*-._%7E%21%27%28%29%2B"},
      {{{"k", "1"}, {"k", "2"}}, "k=1&k=2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    EXPECT_EQ(qora::url::serialize_form_urlencoded(c.pairs), c.output);
  }
}

// The existing query is kept byte for byte rather than reparsed: "%zz+b&" stays as written and the
// new pair follows another '&'. An empty or absent query gets no leading '&', and the fragment
// stays after the query.
TEST(FormUrlencoded, AppendQueryPairKeepsTheExistingQuery) {
  const struct {
    const char* url;
    const char* href;
  } cases[] = {
      {"https://h/dalvor/app/", "https://h/dalvor/app/?qora_app=dalvor+x"},
      {"https://h/dalvor/app/?", "https://h/dalvor/app/?qora_app=dalvor+x"},
      {"https://h/dalvor/app/?a=1", "https://h/dalvor/app/?a=1&qora_app=dalvor+x"},
      {"https://h/dalvor/app/?a=%zz+b&", "https://h/dalvor/app/?a=%zz+b&&qora_app=dalvor+x"},
      {"https://h/dalvor/app/?a#top", "https://h/dalvor/app/?a&qora_app=dalvor+x#top"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto url = qora::url::parse(c.url);
    ASSERT_TRUE(url.has_value());
    qora::url::append_query_pair(*url, "qora_app", "dalvor x");
    EXPECT_EQ(url->href(), c.href);
  }
}

// Only '%' followed by two hex digits decodes. Otherwise the '%' is copied and scanning resumes
// after it, so "%%41" gives "%A" and "%4%41" gives "%4A". '+' is left alone, and %00 yields a real
// NUL byte.
TEST(PercentDecode, DecodesOnlyCompleteEscapes) {
  const struct {
    const char* input;
    std::string output;
  } cases[] = {
      {"%41%2f%2F", "A//"},   {"%", "%"},       {"%4", "%4"},   {"%zz", "%zz"},
      {"100%", "100%"},       {"%%41", "%A"},   {"a+b", "a+b"}, {"%00x", std::string("\0x", 2)},
      {"%C3%A9", "\xC3\xA9"}, {"%4%41", "%4A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(qora::url::percent_decode(c.input), c.output);
  }
}

}  // namespace

// Origins decide what a page may reach; these are the rules the shell's checks rest on.
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "util/url.hpp"

namespace {

using qora::url::Origin;

// On a parse failure it records the failure and returns a default Origin, so a bad fixture fails
// the test instead of dereferencing an empty optional.
Origin origin_of(const char* href) {
  auto url = qora::url::parse(href);
  EXPECT_TRUE(url.has_value()) << href;
  return url ? url->origin() : Origin{};
}

struct SameOriginCase {
  const char* a;
  const char* b;
  bool same;
};

// Each pair is checked in both directions, so same_origin must be symmetric. Host case, numeric
// IPv4 and IPv6 spellings and the default port 443 make no difference; userinfo, path, query and
// fragment do not count. A blob URL takes its inner URL's origin for https here, but not for ws.
TEST(UrlOrigin, SameOriginRules) {
  const SameOriginCase cases[] = {
      {"https://a.example/x", "https://a.example/y?q#f", true},
      {"https://a.example/", "https://a.example:443/", true},
      {"https://A.EXAMPLE/", "https://a.example/", true},
      {"https://user:pw@a.example/", "https://a.example/", true},
      {"http://127.0.0.1/", "http://0x7f.1/", true},
      {"http://[::1]/", "http://[0:0::1]/", true},
      {"blob:https://a.example/0b1c", "https://a.example/", true},
      {"https://a.example/", "http://a.example/", false},
      {"https://a.example/", "https://a.example:8443/", false},
      {"https://a.example/", "https://b.a.example/", false},
      {"https://a.example/", "wss://a.example/", false},
      {"https://a.example/", "qora-local://a.example/", false},
      {"blob:ws://a.example/0b1c", "ws://a.example/", false},
      // Opaque origins computed afresh never match, even from the same URL.
      {"qora-local://localhost/x", "qora-local://localhost/x", false},
      {"file:///home/ana/a.xlsx", "file:///home/ana/a.xlsx", false},
      {"data:text/html,x", "data:text/html,x", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(origin_of(c.a).same_origin(origin_of(c.b)), c.same);
    EXPECT_EQ(origin_of(c.b).same_origin(origin_of(c.a)), c.same);
  }
}

// Each origin() call on an opaque URL mints a new origin, so two calls on the same URL differ. A
// copy keeps the same opaque_id and therefore matches.
TEST(UrlOrigin, OpaqueOriginEqualsOnlyItselfAndItsCopies) {
  const Origin local = origin_of("qora-local://localhost/x");
  const Origin copy = local;
  EXPECT_TRUE(local.opaque);
  EXPECT_EQ(local.serialize(), "null");
  EXPECT_TRUE(local.same_origin(local));
  EXPECT_TRUE(local.same_origin(copy));
  EXPECT_FALSE(local.same_origin(origin_of("qora-local://localhost/x")));
}

// A default Origin matches nothing, not even itself, so an unset origin can never pass a
// same-origin check.
TEST(UrlOrigin, DefaultConstructedOriginIsSameOriginWithNothing) {
  const Origin unset;
  EXPECT_FALSE(unset.same_origin(Origin{}));
  EXPECT_FALSE(unset.same_origin(unset));
  EXPECT_FALSE(unset.same_origin(origin_of("qora-local://localhost/")));
}

// 443 is the https default and is dropped, while 8080 is kept; an IPv6 host keeps its brackets.
TEST(UrlOrigin, TupleOriginSerializesWithoutDefaultPort) {
  EXPECT_EQ(origin_of("https://a.example:443/x").serialize(), "https://a.example");
  EXPECT_EQ(origin_of("http://[::1]:8080/").serialize(), "http://[::1]:8080");
  EXPECT_FALSE(origin_of("https://a.example/").opaque);
}

// Eight threads each mint 2000 opaque origins from one shared URL. All 16000 ids must be distinct,
// and none may be 0.
TEST(UrlOrigin, OpaqueIdsStayUniqueAcrossThreads) {
  constexpr int kThreads = 8, kPerThread = 2000;
  std::vector<std::vector<std::uint64_t>> ids(kThreads);
  std::vector<std::thread> threads;
  const auto url = qora::url::parse("qora-local://localhost/");
  ASSERT_TRUE(url.has_value());
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Each thread appends only to its own ids[t], so the vectors need no lock; only the origin()
      // calls race.
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(url->origin().opaque_id);
    });
  for (auto& thread : threads) thread.join();
  std::set<std::uint64_t> distinct;
  for (const auto& list : ids) distinct.insert(list.begin(), list.end());
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(distinct.count(0), 0u);
}

}  // namespace

// The saves of a document queued where requests arrive, each handed to a thread once the one
// before it is done.
#include "files/document_saves.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using qora::files::DocumentSaves;

// A thread that never takes the task it was handed (the application is ending) lets go of the
// saves waiting behind it, their answers given as they go; the document's next save starts
// afresh instead of waiting for ever.
TEST(DocumentSaves, ATaskNeverRunTakesTheSavesBehindItAndTheNextSaveStartsAfresh) {
  auto saves = std::make_shared<DocumentSaves>();
  std::vector<std::function<void()>> handed;
  const auto start = [&handed](std::function<void()> task) { handed.push_back(std::move(task)); };
  std::vector<std::string> ran;
  int gone = 0;
  const auto save = [&](std::string name) -> std::function<void()> {
    std::shared_ptr<void> answer(nullptr, [&gone](void*) { ++gone; });
    return [&ran, name, answer] { ran.push_back(name); };
  };

  for (const char* name : {"a", "b", "c"}) saves->queue("/docs/classeur.csv", save(name), start);
  ASSERT_EQ(handed.size(), 1u) << "one task for the document's saves";
  handed.clear();
  EXPECT_EQ(gone, 3);
  EXPECT_TRUE(ran.empty());

  saves->queue("/docs/classeur.csv", save("d"), start);
  ASSERT_EQ(handed.size(), 1u);
  const auto task = std::move(handed.back());
  handed.clear();
  task();
  EXPECT_EQ(ran, std::vector<std::string>{"d"});
  EXPECT_TRUE(handed.empty()) << "nothing waits behind it";
}

}  // namespace

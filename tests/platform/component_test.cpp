#include "platform/component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/exceptions.h"
#include "platform/stream.h"

namespace platform {
namespace {

class Recorder : public TComponent {
 public:
  Recorder(TComponent* owner, std::vector<std::string>* log, std::string tag)
      : TComponent(owner), log_(log), tag_(std::move(tag)) {}
  ~Recorder() override { log_->push_back(tag_); }

 private:
  std::vector<std::string>* log_;
  std::string tag_;
};

TEST(ComponentTest, OwnerFreesItsComponentsLastFirst) {
  std::vector<std::string> log;
  {
    TComponent owner;
    owner.Adopt(std::make_unique<Recorder>(&owner, &log, "first"));
    owner.Adopt(std::make_unique<Recorder>(&owner, &log, "second"));
    EXPECT_EQ(owner.ComponentCount(), 2u);
  }
  EXPECT_EQ(log, (std::vector<std::string>{"second", "first"}));
}

TEST(ComponentTest, NamesAreUniqueAmongOneOwnersComponents) {
  TComponent owner;
  TComponent* a = owner.Adopt(std::make_unique<TComponent>(&owner));
  TComponent* b = owner.Adopt(std::make_unique<TComponent>(&owner));
  a->SetName("TPE1");
  EXPECT_THROW(b->SetName("TPE1"), EComponentError);
  b->SetName("TPE12");
  EXPECT_EQ(owner.FindComponent("TPE1"), a);
  EXPECT_EQ(owner.FindComponent("tpe1"), nullptr);
  a->SetName("");
  EXPECT_EQ(owner.FindComponent("TPE1"), nullptr);
  owner.FreeComponent(b);
  EXPECT_EQ(owner.FindComponent("TPE12"), nullptr);
  EXPECT_EQ(owner.ComponentCount(), 1u);
  // Components of another owner may share a name.
  TComponent other;
  other.Adopt(std::make_unique<TComponent>(&other))->SetName("TPE12");
  EXPECT_NE(other.FindComponent("TPE12"), nullptr);
}

// Owners of a few components and of many (looked up by scanning and through
// an index) must keep the same rules through adoptions, renames and frees.
class ComponentNamesTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ComponentNamesTest, LookupsFollowRenamesFreesAndReusedNames) {
  const std::size_t count = GetParam();
  TComponent owner;
  std::vector<TComponent*> parts;
  for (std::size_t i = 0; i < count; ++i) {
    TComponent* part = owner.Adopt(std::make_unique<TComponent>(&owner));
    part->SetName("C" + std::to_string(i));
    parts.push_back(part);
  }
  // An unnamed component never answers a lookup, and names may stay empty twice.
  owner.Adopt(std::make_unique<TComponent>(&owner));
  owner.Adopt(std::make_unique<TComponent>(&owner));
  EXPECT_EQ(owner.FindComponent(""), nullptr);
  for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(owner.FindComponent("C" + std::to_string(i)), parts[i]);
  EXPECT_THROW(parts[0]->SetName("C" + std::to_string(count - 1)), EComponentError);
  EXPECT_EQ(parts[0]->Name(), "C0");

  // A rename frees the old name and takes the new one.
  parts[0]->SetName("Renamed");
  EXPECT_EQ(owner.FindComponent("C0"), nullptr);
  EXPECT_EQ(owner.FindComponent("Renamed"), parts[0]);
  TComponent* taker = owner.Adopt(std::make_unique<TComponent>(&owner));
  taker->SetName("C0");
  EXPECT_EQ(owner.FindComponent("C0"), taker);

  // Freed components give their names back, down to none; survivors are still found.
  for (std::size_t i = count; i-- > 1;) {
    const std::string name = "C" + std::to_string(i);
    owner.FreeComponent(parts[i]);
    EXPECT_EQ(owner.FindComponent(name), nullptr) << name;
    if (i % 2 == 0) continue;
    // A new component takes the freed name at once.
    TComponent* reuse = owner.Adopt(std::make_unique<TComponent>(&owner));
    reuse->SetName(name);
    EXPECT_EQ(owner.FindComponent(name), reuse) << name;
    EXPECT_THROW(taker->SetName(name), EComponentError);
    owner.FreeComponent(reuse);
    EXPECT_EQ(owner.FindComponent(name), nullptr) << name;
    EXPECT_EQ(owner.FindComponent("Renamed"), parts[0]);
    EXPECT_EQ(owner.FindComponent("C0"), taker);
  }
  // A released component keeps its name but leaves the owner's names.
  std::unique_ptr<TComponent> released = owner.ReleaseComponent(taker);
  EXPECT_EQ(released->Name(), "C0");
  EXPECT_EQ(owner.FindComponent("C0"), nullptr);
  owner.Adopt(std::make_unique<TComponent>(&owner))->SetName("C0");
  EXPECT_THROW(owner.Adopt(std::move(released)), EComponentError);
  EXPECT_EQ(owner.FindComponent("Renamed"), parts[0]);
}

TEST_P(ComponentNamesTest, OwnerFreesManyComponentsLastFirstWithNamesGone) {
  const std::size_t count = GetParam();
  std::vector<std::string> log;
  std::vector<std::string> expected;
  {
    TComponent owner;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string name = "R" + std::to_string(i);
      owner.Adopt(std::make_unique<Recorder>(&owner, &log, name))->SetName(name);
      expected.insert(expected.begin(), name);
    }
    // Freeing one from the middle leaves the others in order.
    owner.FreeComponent(owner.FindComponent("R0"));
    EXPECT_EQ(log, std::vector<std::string>{"R0"});
    expected.pop_back();
    log.clear();
  }
  EXPECT_EQ(log, expected);
}

INSTANTIATE_TEST_SUITE_P(FewAndMany, ComponentNamesTest, ::testing::Values(3, 9, 16, 17, 40),
                         [](const auto& info) { return "Components" + std::to_string(info.param); });

TEST(MemoryStreamTest, ReadsShortAndWritesExtendWithoutShrinking) {
  TMemoryStream stream;
  const std::uint8_t data[] = {1, 2, 3, 4};
  EXPECT_EQ(stream.Write(data, 4), 4);
  stream.SetPosition(1);
  EXPECT_EQ(stream.Write(data, 1), 1);
  EXPECT_EQ(stream.Size(), 4);
  std::uint8_t out[8] = {};
  stream.SetPosition(2);
  EXPECT_EQ(stream.Read(out, 8), 2);
  EXPECT_EQ(stream.Read(out, 8), 0);
  stream.SetPosition(10);  // past the end is allowed
  EXPECT_EQ(stream.Read(out, 1), 0);
  EXPECT_THROW(stream.ReadBuffer(out, 1), EStreamError);
  EXPECT_EQ(stream.Memory()[1], 1);
}

}  // namespace
}  // namespace platform

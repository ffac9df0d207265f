#include "platform/component.h"

#include <gtest/gtest.h>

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

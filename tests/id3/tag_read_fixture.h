#pragma once
// Reads tags built in memory through the controller, the way it reads the tag
// at the start of a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "id3/controller.h"
#include "id3/frame.h"
#include "id3/frames.h"
#include "platform/code_page.h"
#include "platform/stream.h"
#include "support/tag_builder.h"

namespace id3_test {

using support::Bytes;

// A controller whose active state tests can set (activation proper reads a file).
class TestController : public id3::TID3Controller {
 public:
  using id3::TID3Controller::TID3Controller;
  void SetActiveForTest(bool active) { FActive = active; }
};

class TagReadFixture : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetSystemCodePage(platform::TCodePage::cpWindows1252); }

  // Reads a whole tag (10-byte header, body) from memory with the forced
  // read encoding (1, ISO-8859-1, is what the tag facade sets).
  void ReadTag(const Bytes& tag, std::uint8_t forced_encoding = 1) {
    platform::TMemoryStream source;
    if (!tag.empty()) source.Write(tag.data(), static_cast<std::int64_t>(tag.size()));
    source.SetPosition(0);
    controller.SetReadEncodingOption(forced_encoding);
    controller.ReadTagFrom(source);
  }

  // A tag of the version holding the frames, one after the other.
  void ReadFrames(int major_version, std::initializer_list<Bytes> frames, std::size_t padding = 0) {
    support::TagSpec spec;
    spec.major_version = static_cast<std::uint8_t>(major_version);
    spec.frames = support::Concat(frames);
    spec.padding = padding;
    ReadTag(support::BuildTag(spec));
  }

  // One frame of the ID with the body.
  void ReadBody(int major_version, const std::string& id, const Bytes& body) {
    support::FrameSpec frame;
    frame.id = id;
    frame.body = body;
    ReadFrames(major_version, {support::BuildFrame(major_version, frame)});
  }

  std::size_t FrameCount() const { return controller.Frames().Count(); }
  id3::TID3Frame* FrameAt(std::size_t index) const { return controller.Frames().FrameAt(index); }

  // The frame at `index` as the class T, or a test failure.
  template <class T>
  T& FrameAs(std::size_t index) const {
    if (index >= FrameCount()) throw std::out_of_range("no frame at index " + std::to_string(index));
    T* frame = dynamic_cast<T*>(FrameAt(index));
    if (frame == nullptr) throw std::runtime_error("frame " + std::to_string(index) + " has another class");
    return *frame;
  }

  TestController controller;
};

}  // namespace id3_test

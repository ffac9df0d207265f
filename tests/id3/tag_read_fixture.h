#pragma once
// Reads a tag built in memory through the controller's reading state, the way
// the controller reads a file: header from the first 10 bytes, encoding rules
// (forced ISO-8859-1 as the tag facade sets it), body with tag-wide
// unsynchronisation undone when the header asks, extended header, frames.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "id3/controller.h"
#include "id3/frame.h"
#include "id3/frames.h"
#include "id3/tag_stream.h"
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
  void SetUp() override { platform::SetSystemCodePage(platform::TCodePage::cpUtf8); }

  // Reads a whole tag: 10-byte header, then the rest of the bytes as the body.
  void ReadTag(const Bytes& tag, std::uint8_t forced_encoding = 1) {
    platform::TMemoryStream source;
    if (!tag.empty()) source.Write(tag.data(), static_cast<std::int64_t>(tag.size()));
    source.SetPosition(0);
    controller.BeginTagRead();
    try {
      id3::TID3Stream& stream = *controller.TagStream();
      controller.Frames().ResetSection();
      stream.LoadBytes(source, 10);
      controller.Header().ReadSection();
      stream.SetEncodingRules(controller.ReadVersionInEffect(), forced_encoding);
      stream.SetPosition(0);
      const std::int64_t body = static_cast<std::int64_t>(tag.size()) - 10;
      if (controller.Header().Flags().Contains(id3::TID3HeaderFlag::hfUnsynchronisation))
        id3::CopyUndoingUnsync(source, stream, body);
      else
        stream.LoadBytes(source, body);
      stream.SetPosition(0);
      if (controller.Header().Flags().Contains(id3::TID3HeaderFlag::hfExtendedHeader))
        controller.ExtendedHeader().ReadSection();
      controller.Frames().ReadSection();
    } catch (...) {
      controller.EndTagRead();
      throw;
    }
    controller.EndTagRead();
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

#pragma once
// Reader of the 128-byte ID3v1 / ID3v1.1 trailer at the very end of a file.
// It only reads; each activation opens the file and closes it again, unless it
// was given a stream that it shares with other readers of the same file.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/component.h"
#include "platform/stream.h"

namespace id3 {

class TID3v1 : public platform::TComponent {
 public:
  // Genre when the file has no trailer.
  static constexpr std::uint8_t kNoGenre = 255;

  explicit TID3v1(platform::TComponent* owner);
  ~TID3v1() override;

  // A new name (compared exactly, letter case included) passes the reader
  // through inactive and, when it was active, reads the new file.
  const std::string& FileName() const { return FFileName; }
  void SetFileName(const std::string& fileName);
  // As the FileName setter with the stream's path, but the trailer is read
  // from the given stream instead of the file opened by name, until FileName
  // changes again or ReleaseFileStream. With the current path the stream is
  // taken and nothing is read.
  void SetFileStream(std::shared_ptr<platform::TFileStream> file);
  // Lets go of the stream of SetFileStream; later reads open FileName.
  void ReleaseFileStream() { FFileStream.reset(); }

  // True reads the trailer of FileName (ReadTag), false empties the fields
  // (ClearTag); setting the current value does nothing.
  bool Active() const { return FActive; }
  void SetActive(bool active);

  // Whether FileName ends in a trailer: the answer of the last ReadTag, or, when
  // the name changed since, a fresh look at the file (kept until the next change).
  bool HasTag();

  // Reads the trailer into the fields; without one, ClearTag. Needs Active.
  virtual void ReadTag();
  // Empties the texts and sets Genre to 255; AlbumTrack keeps its value.
  virtual void ClearTag();

  // Raises platform::Exception "Not active" when the reader is not active.
  void CheckActive() const;

  const std::string& SongName() const { return FSongName; }
  void SetSongName(const std::string& value) { FSongName = value; }
  const std::string& Artist() const { return FArtist; }
  void SetArtist(const std::string& value) { FArtist = value; }
  const std::string& Album() const { return FAlbum; }
  void SetAlbum(const std::string& value) { FAlbum = value; }
  const std::string& Comment() const { return FComment; }
  void SetComment(const std::string& value) { FComment = value; }
  const std::string& Year() const { return FYear; }
  void SetYear(const std::string& value) { FYear = value; }
  std::uint8_t Genre() const { return FGenre; }
  void SetGenre(std::uint8_t value) { FGenre = value; }
  std::uint8_t AlbumTrack() const { return FAlbumTrack; }
  void SetAlbumTrack(std::uint8_t value) { FAlbumTrack = value; }

  // The name of Genre in the list of ID3v1 genres 0 to 79 ("Blues" ... "Hard
  // Rock"); empty for any other number.
  std::string GenreAsString() const;
  // Genre := the number of the named genre (letter case ignored), or 255 when
  // the name is not in the list.
  void SetGenreAsString(const std::string& name);

 private:
  std::string FSongName;
  std::string FArtist;
  std::string FAlbum;
  std::string FComment;
  std::string FYear;
  std::uint8_t FGenre = 0;
  std::string FFileName;
  bool FActive = false;
  std::uint8_t FAlbumTrack = 0;
  bool FTagFound = false;
  bool FTagAnswerStale = false;
  std::shared_ptr<platform::TFileStream> FFileStream;
};

}  // namespace id3

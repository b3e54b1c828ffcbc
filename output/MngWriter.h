// The MNG movie writer: all frames of one picture in one animation file,
// built through libmng's chunk-writing interface. Each frame is encoded as
// a PNG in memory and its chunks are handed to libmng as they are (the
// image data is not decompressed again).
//
// Chunk sequence of a movie:
//   MHDR, TERM, tEXt "Title", BACK,
//   per frame: FRAM, DEFI, IHDR, [PLTE], [tRNS], IDAT..., IEND,
//   MEND.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

struct mng_data_struct;  // libmng's handle

namespace zentrova {

class CAbstractFile;

// Base of the writers that bundle several frames into one file.
class CPictureBase {
 public:
  virtual ~CPictureBase() = default;
};

struct MngMovieParams {
  uint32_t frameCount = 0;
  int32_t width = 0;  // canvas size
  int32_t height = 0;
  uint32_t ticksPerSecond = 0;  // 1000 for several frames, else 0
  bool loop = false;            // several frames
  uint32_t endDelay = 100;

  // The parameters of a picture of `frameCount` frames on a canvas.
  static MngMovieParams ForPicture(uint32_t frameCount, int32_t width, int32_t height);
};

struct MngFrameParams {
  int32_t index = 0;
  const uint8_t* pixels = nullptr;
  const FrameHeader* header = nullptr;
  int32_t width = 0;    // biWidth
  int32_t height = 0;   // |biHeight|
  int32_t offsetX = 0;  // position on the canvas
  int32_t offsetY = 0;
  int32_t delay = 100;  // milliseconds (ticks of 1/1000 s)
  const ImageInfoBase* extra = nullptr;
};

class CImage_MNG : public CPictureBase {
 public:
  CImage_MNG() = default;
  ~CImage_MNG() override;
  CImage_MNG(const CImage_MNG&) = delete;
  CImage_MNG& operator=(const CImage_MNG&) = delete;

  // Starts a movie for `path` (releasing whatever an earlier one left) and
  // puts MHDR, TERM, the title text and BACK. Nothing is written to disk yet.
  bool Open(const std::string& path, const MngMovieParams& params);
  // Puts FRAM and DEFI, then the chunks of the frame's PNG encoding. Call
  // once per frame, in frame order.
  bool AddFrame(const MngFrameParams& frame);
  // Puts MEND and writes the file. The movie is written into a new file
  // next to the target, which replaces the target only when the whole
  // write succeeded: a failed movie never leaves a file behind nor damages
  // an existing one.
  bool Finish();

 private:
  friend struct MngCallbacks;

  // Releases the libmng handle and closes (and, unless committed, removes)
  // the staged output file.
  void Release();

  std::unique_ptr<CAbstractFile> file_;  // the staged output, open while libmng writes
  std::string path_;                     // the target
  std::string stagedPath_;               // the file libmng writes into
  mng_data_struct* handle_ = nullptr;    // the libmng handle of the movie
  void* userData_ = nullptr;             // handed to libmng: leads back to this writer
  MngMovieParams params_;
};

}  // namespace zentrova

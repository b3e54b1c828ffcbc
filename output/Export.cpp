/*
 * Exports frames of a CGamePic. A single frame is decoded, copied and run through the codec
 * table's encoder, either into a staged file renamed over the target or into a memory file as a
 * dry run. An animation goes to a CImage_MNG writer, from the decoder's frame sink in one pass or
 * from a frame-by-frame loop. SavedPictureState puts the source's current frame back on every
 * exit, and a system error from the disk writes, when one was recorded, replaces the writer's own
 * failure message.
 */
#include "output/Export.h"

#include <array>
#include <cstdio>
#include <exception>
#include <memory>
#include <system_error>

#include "core/Diagnostics.h"
#include "file/AbstractFile.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "output/MngWriter.h"
#include "picture/CodecTable.h"
#include "picture/ErrorTable.h"
#include "picture/GamePic.h"
#include "platform/FileSystemOps.h"
#include "platform/NativeFile.h"
#include "platform/PathResolver.h"
#include "platform/TempFiles.h"

namespace zentrova {

namespace {

// The formatId column picks the single-frame encoder, so the MNG row writes single frames with the
// PNG encoder.
constexpr std::array<ExportFormat, kExportFormatCount> kExportFormats{{
    {"0-BMP格式", kFormatBmp, "bmp", 224, "位图文件(*.bmp)|*.bmp|"},
    {"1-PNG格式", kFormatPng, "png", 225, "PNG文件(*.png)|*.png|"},
    {"2-MNG格式", kFormatPng, "mng", 226, "MNG文件(*.mng)|*.mng|"},
    {"3-JPG格式", kFormatJpeg, "jpg", 227, "JPG文件(*.jpg)|*.jpg|"},
    {"4-三国群英传SHP格式", kFormatShp, "shp", 229, "三国群英传SHP文件(*.shp)|*.shp|"},
}};

constexpr char kInfoSuffix[] = ".info.txt";
constexpr char kInfoComment[] = "//x轴偏移、y轴偏移、图像/动画宽、图像/动画高";

// Puts the source's current frame back as it was, however the export ends.
class SavedPictureState {
 public:
  // The state is taken at construction and restored in the destructor, so every return path,
  // including an exception that leaves the function, puts the frame back.
  explicit SavedPictureState(CGamePic& pic) : pic_(pic), saved_(PictureState::Save(pic)) {}
  ~SavedPictureState() { saved_.Restore(pic_); }
  SavedPictureState(const SavedPictureState&) = delete;
  SavedPictureState& operator=(const SavedPictureState&) = delete;

 private:
  CGamePic& pic_;
  PictureState saved_;
};

// A decode that gave no pixels: the source's reason becomes the thread's
// failure detail (the export restores the source's error code).
void KeepDecodeFailure(const CGamePic& pic) {
  // A reason already recorded is kept; only a decode that recorded nothing gets one here.
  if (!LastFailure().empty()) return;
  const FailureDetail& detail = pic.errorDetail;
  if (!detail.empty()) {
    if (detail.hasOffset) {
      ReportFailureAt(detail.format, detail.offset, detail.what);
    } else {
      ReportFailure(detail.format, detail.what);
    }
    return;
  }
  const char* message = ErrorMessage(pic.errorCode);
  // Without a detail the error table's text is used with the code, e.g. "<message> (error 5)"; a
  // code with no message gets the generic text.
  ReportFailure("decode", message != nullptr ? std::string(message) + " (error " + std::to_string(pic.errorCode) + ")"
                                             : std::string("the frame could not be decoded"));
}

// Decodes a frame; a source that throws (file errors surface as
// exceptions) counts as a failed decode.
PixelBuffer Decode(CGamePic& pic, uint32_t picture, int32_t frame) {
  try {
    PixelBuffer pixels = pic.LoadPicture(picture, frame);
    if (!pixels) KeepDecodeFailure(pic);
    return pixels;
  } catch (const std::exception& error) {
    ReportFailure("export", std::string("decoding failed: ") + error.what());
    return nullptr;
  }
}

// A file created beside the target (under a temporary name that a later
// run recognises should this one be killed) and renamed over it on
// success; removed when it is given up, however the export ends.
class StagedOutput {
 public:
  // staged_ is declared before file_, so it is built first and its path is ready for OpenFile in
  // the body.
  explicit StagedOutput(const std::string& path) : staged_(platform::ResolveForCreate(path)) {
    file_ = DefaultFileSystem().OpenFile(staged_.path().c_str(), FSO_CREATE | FSO_WRITE);
  }
  ~StagedOutput() { Discard(); }
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  CAbstractFile* file() { return file_.get(); }

  bool Commit() {
    if (!file_) return false;
    file_.reset();  // closed before it replaces the target
    std::error_code error;
    // On a failed rename the file stays staged; the destructor's Discard removes it.
    if (!staged_.Commit(error)) {
      ReportFailure("export", "cannot replace " + staged_.target() + ": " + platform::DescribeSystemError(error));
      return false;
    }
    return true;
  }

  void Discard() {
    file_.reset();
    staged_.Discard();
  }

 private:
  platform::TemporaryFile staged_;
  std::unique_ptr<CAbstractFile> file_;
};

// After a writer failed: when a write to the disk failed with a system
// error, that error says more than the writer's own message ("no space
// left on device" rather than "writing the file failed"), so it replaces
// it.
void ExplainWriteFailure(const std::string& path) {
  // Without a recorded system error the writer's message stands; ClearFailure drops it first so
  // the system error becomes the reported reason.
  const std::error_code error = platform::LastTransferError();
  if (!error) return;
  ClearFailure();
  ReportFailure("export", "cannot write " + path + ": " + platform::DescribeSystemError(error));
}

bool RunEncoder(EncoderFn encoder, CAbstractFile& output, uint8_t* pixels, FrameHeader& header,
                const ImageInfoBase* extra) {
  try {
    // The start position is always 0: each export writes from the beginning of its own file.
    return encoder(output, 0, pixels, header, extra) != 0;
  } catch (const std::exception& error) {
    ReportFailure("export", std::string("encoding failed: ") + error.what());
    return false;
  }
}

// Decodes the frame and runs the encoder on it into `output`: what an
// export writes, and what its check tries.
bool DecodeAndEncode(EncoderFn encoder, CAbstractFile& output, CGamePic& pic, uint32_t picture, int32_t frame,
                     uint32_t* frameCount) {
  PixelBuffer pixels = Decode(pic, picture, frame);
  // The count is passed out before the pixel check, so a failed decode still reports the count the
  // source learned.
  if (frameCount != nullptr) *frameCount = pic.frameCount;
  if (!pixels) return false;
  // The encoder may change the header it is given; it gets a copy.
  FrameHeader header = *pic.header;
  return RunEncoder(encoder, output, pixels.get(), header, pic.frameRecord.extra.get());
}

// What the frame sink of a one-pass decode works with.
struct AnimationContext {
  CGamePic* pic;
  CImage_MNG* writer;
  const std::string* path;
  // Frames the sink has added to the movie, compared with the frame count once decoding ends.
  uint32_t written;
};

MngMovieParams MovieFor(const CGamePic& pic, uint32_t frameCount, const FrameHeader& header) {
  // A zero canvas dimension falls back to the frame's: canvas 0x0 with biWidth 120 and biHeight
  // -80 gives a 120x80 movie.
  int32_t width = pic.frameRecord.canvasWidth;
  int32_t height = pic.frameRecord.canvasHeight;
  if (width == 0) width = header.bmiHeader.biWidth;
  if (height == 0) height = AbsHeight(header.bmiHeader.biHeight);
  return MngMovieParams::ForPicture(frameCount, width, height);
}

bool AddToMovie(CImage_MNG& writer, const CGamePic& pic, int32_t index, const uint8_t* pixels,
                const FrameHeader& header) {
  MngFrameParams frame;
  frame.index = index;
  frame.pixels = pixels;
  frame.header = &header;
  frame.width = header.bmiHeader.biWidth;
  frame.height = AbsHeight(header.bmiHeader.biHeight);
  frame.offsetX = pic.frameRecord.offsetX;
  frame.offsetY = pic.frameRecord.offsetY;
  // Offsets and delay are read from the frame record as the decode of this frame left it.
  frame.delay = pic.frameRecord.delay;
  frame.extra = pic.frameRecord.extra.get();
  return writer.AddFrame(frame);
}

bool AnimationFrameSink(void* context, int32_t frame, uint32_t frameCount, const uint8_t* pixels,
                        const FrameHeader& header) {
  auto* animation = static_cast<AnimationContext*>(context);
  // A missing context or pixel buffer refuses the frame without touching the writer.
  if (animation == nullptr || pixels == nullptr) return false;
  // Only frame 0 opens the movie, using the frame count the decoder passes with it.
  if (frame == 0 && !animation->writer->Open(*animation->path, MovieFor(*animation->pic, frameCount, header))) {
    return false;
  }
  if (!AddToMovie(*animation->writer, *animation->pic, frame, pixels, header)) return false;
  ++animation->written;
  return true;
}

bool FinishMovie(CImage_MNG& writer, const std::string& path) {
  if (writer.Finish()) return true;
  ExplainWriteFailure(path);
  return false;
}

}  // namespace

const ExportFormat* GetExportFormat(int index) {
  // Indices outside 0 to 4 give null rather than reading past the table.
  if (index < 0 || index >= kExportFormatCount) return nullptr;
  return &kExportFormats[static_cast<size_t>(index)];
}

std::string InfoFilePath(const std::string& outputPath) { return outputPath + kInfoSuffix; }

std::string InfoFileText(const FrameRecord& record) {
  // 64 bytes hold four ints: at most 11 characters each plus 3 commas make 47.
  char numbers[64];
  std::snprintf(numbers, sizeof numbers, "%d,%d,%d,%d", record.offsetX, record.offsetY, record.canvasWidth,
                record.canvasHeight);
  // Offsets -4 and 10 with a 64x48 canvas give the comment line, CR LF, then "-4,10,64,48".
  return std::string(kInfoComment) + "\r\n" + numbers;
}

bool WriteInfoFile(const std::string& outputPath, const FrameRecord& record) {
  const std::string text = InfoFileText(record);
  std::unique_ptr<CAbstractFile> file =
      DefaultFileSystem().OpenFile(InfoFilePath(outputPath).c_str(), FSO_CREATE | FSO_WRITE);
  // The text goes out in one WriteExact; the file closes when the pointer leaves scope.
  return file != nullptr && file->WriteExact(text.data(), static_cast<uint32_t>(text.size()));
}

bool ExportFrame(int32_t formatId, const std::string& outputPath, CGamePic& pic, uint32_t picture, int32_t frame,
                 uint32_t* frameCount, bool writeInfo) {
  if (frameCount != nullptr) *frameCount = 0;
  // These two refusals record no reason, unlike the same cases in CheckFrameExport.
  if (picture >= pic.pictureCount || formatId == kFormatUnknown) return false;
  const EncoderFn encoder = FindEncoder(formatId);
  if (encoder == nullptr) {
    ReportFailure("export", "format id " + std::to_string(formatId) + " has no encoder");
    return false;
  }

  // output is built before saved, so at return the source is restored first and the staged file is
  // discarded after.
  StagedOutput output(outputPath);
  if (output.file() == nullptr) {
    ReportFailure("export", "cannot create a file next to " + outputPath);
    return false;
  }

  SavedPictureState saved(pic);
  // On failure the staged file goes with `output`.
  platform::ClearLastTransferError();
  if (!DecodeAndEncode(encoder, *output.file(), pic, picture, frame, frameCount)) {
    ExplainWriteFailure(outputPath);
    return false;
  }
  if (!output.Commit()) return false;
  // The info file reads frameRecord before saved restores it, so it holds the exported frame's
  // offsets and canvas.
  if (writeInfo) WriteInfoFile(outputPath, pic.frameRecord);
  return true;
}

bool CheckFrameExport(int32_t formatId, CGamePic& pic, uint32_t picture, int32_t frame, FrameHeader* header,
                      uint32_t* frameCount) {
  if (frameCount != nullptr) *frameCount = 0;
  if (picture >= pic.pictureCount) {
    // The message counts pictures from 1: index 0 is "picture 1".
    ReportFailure("export", "there is no picture " + std::to_string(uint64_t{picture} + 1));
    return false;
  }
  const EncoderFn encoder = formatId == kFormatUnknown ? nullptr : FindEncoder(formatId);
  if (encoder == nullptr) {
    ReportFailure("export", "format id " + std::to_string(formatId) + " has no encoder");
    return false;
  }
  // A memory file, so the check runs the real encoder without touching the disk.
  CMemoryFile output;
  SavedPictureState saved(pic);
  const bool ok = DecodeAndEncode(encoder, output, pic, picture, frame, frameCount);
  // Copied before saved restores the source's own header at return.
  if (ok && header != nullptr) *header = *pic.header;
  return ok;
}

bool ExportAnimation(CGamePic& pic, const std::string& outputPath, uint32_t picture) {
  if (picture >= pic.pictureCount || !pic.IsAnimation(picture)) return false;
  SavedPictureState saved(pic);
  CImage_MNG writer;
  platform::ClearLastTransferError();

  // One-pass sources hand every frame to the sink during a single decode of frame 0.
  if (pic.DeliversAllFrames(picture)) {
    AnimationContext context{&pic, &writer, &outputPath, 0};
    pic.frameRecord.sinkContext = &context;
    pic.frameRecord.frameSink = AnimationFrameSink;
    pic.frameRecord.deliverFrames = true;
    pic.frameRecord.deliverFramesArmed = true;
    // The decoder owns what it hands the sink; anything it returns here is
    // released unused.
    PixelBuffer ignored = Decode(pic, picture, 0);
    // The sink is disarmed right after the decode, so nothing later calls into the context, which
    // lives on this stack.
    pic.frameRecord.deliverFrames = false;
    pic.frameRecord.deliverFramesArmed = false;
    pic.frameRecord.sinkContext = nullptr;
    pic.frameRecord.frameSink = nullptr;
    // Every frame must arrive: a 12-frame picture with 11 delivered fails, and so does a decode
    // that delivered none.
    if (context.written == 0 || context.written != pic.frameCount) {
      ExplainWriteFailure(outputPath);
      ReportFailure("export", "the decoder delivered " + std::to_string(context.written) + " of " +
                                  std::to_string(pic.frameCount) + " frames");
      return false;
    }
    return FinishMovie(writer, outputPath);
  }

  // Otherwise each frame is decoded in turn; frame 0 opens the movie with the frame count known
  // after its decode.
  int32_t frame = 0;
  do {
    PixelBuffer pixels = Decode(pic, picture, frame);
    if (!pixels) return false;
    const FrameHeader& header = *pic.header;
    if ((frame == 0 && !writer.Open(outputPath, MovieFor(pic, pic.frameCount, header))) ||
        !AddToMovie(writer, pic, frame, pixels.get(), header)) {
      ExplainWriteFailure(outputPath);
      return false;
    }
    ++frame;
  } while (static_cast<uint32_t>(frame) < pic.frameCount);
  return FinishMovie(writer, outputPath);
}

}  // namespace zentrova

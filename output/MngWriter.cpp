/*
 * Builds an MNG animation one frame at a time through libmng's chunk interface. Open creates a
 * libmng handle that leads back to the writer and puts the movie header chunks. AddFrame encodes
 * each frame as a PNG in memory and replays that encoding's chunks through libmng's putchunk
 * calls. Finish puts MEND and has libmng write the movie; libmng writes through MngCallbacks into
 * a staged file beside the target, which replaces the target only after a complete write. Any
 * failure calls Release, which drops the handle and deletes the staged file, so later calls report
 * that no movie is open; calls go Open, AddFrame per frame, Finish.
 */
#include "output/MngWriter.h"

// We link the shared library, which is built with write support and chunk
// access; MNG_USE_SO makes its header declare them.
#define MNG_USE_SO
#include <libmng.h>

#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/Diagnostics.h"
#include "file/FileSystem.h"
#include "file/MemoryFile.h"
#include "output/PngEncoder.h"
#include "platform/FileSystemOps.h"
#include "platform/PathResolver.h"
#include "platform/TempFiles.h"

namespace zentrova {

namespace {

// The eight bytes every PNG encoding starts with; AddFrame checks them, then walks the chunks that
// follow.
constexpr uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr mng_uint32 kSimplicityProfile = 0x1CF;
constexpr mng_uint32 kPlayTime = 100;
constexpr mng_uint32 kMaxIterations = 0x7FFFFFFF;
constexpr char kTitleKeyword[] = "Title";
constexpr char kTitleText[] = "Created using Zentrova by Ostrel";

// Reads the big-endian u32 that PNG uses for chunk lengths and IHDR's width and height.
uint32_t LoadU32be(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// AddFrame computes frame edges in 64 bits so that an offset plus a size cannot wrap before this
// check.
bool Fits32(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

}  // namespace

// libmng's callbacks. The user data of a handle is the writer itself, which
// holds the output file.
struct MngCallbacks {
  // Blocks handed to libmng come back zero-filled.
  static mng_ptr Allocate(mng_size_t length) { return std::calloc(1, length); }
  static void Free(mng_ptr block, mng_size_t) { std::free(block); }

  // The user data is set in Open to the writer itself, so every callback reaches the writer's file
  // and paths.
  static CImage_MNG* Writer(mng_handle handle) { return static_cast<CImage_MNG*>(mng_get_userdata(handle)); }

  // Creates the staged file next to the target, truncating nothing of the
  // target itself.
  static mng_bool OpenStream(mng_handle handle) {
    CImage_MNG* writer = Writer(handle);
    if (writer == nullptr) return MNG_FALSE;
    // Any file or staged path left from an earlier open is dropped first, so only one staged file
    // exists per writer.
    writer->file_.reset();
    if (!writer->stagedPath_.empty()) platform::RemoveFile(writer->stagedPath_);
    // A recognisable temporary, which a later run removes should this one
    // be killed before it renames the movie into place.
    const std::string target = platform::ResolveForCreate(writer->path_);
    // The folder is the resolved target with its base name cut off, which keeps the trailing
    // separator.
    platform::SweepFolderOnce(target.substr(0, target.size() - platform::BaseName(target).size()));
    writer->stagedPath_ = platform::TemporaryPathFor(target);
    // Only the staged file is created; the target is touched only by the rename in Finish.
    writer->file_ = DefaultFileSystem().OpenFile(writer->stagedPath_.c_str(), FSO_CREATE | FSO_WRITE);
    return writer->file_ != nullptr ? MNG_TRUE : MNG_FALSE;
  }

  // Nothing to do here: the staged file stays open until Finish has checked the write and closes
  // it itself.
  static mng_bool CloseStream(mng_handle) { return MNG_TRUE; }

  static mng_bool WriteData(mng_handle handle, mng_ptr buffer, mng_uint32 length, mng_uint32p written) {
    CImage_MNG* writer = Writer(handle);
    *written = 0;
    if (writer == nullptr || writer->file_ == nullptr) return MNG_FALSE;
    if (!writer->file_->WriteExact(buffer, length)) return MNG_FALSE;
    *written = length;
    return MNG_TRUE;
  }
};

MngMovieParams MngMovieParams::ForPicture(uint32_t frameCount, int32_t width, int32_t height) {
  MngMovieParams params;
  params.frameCount = frameCount;
  params.width = width;
  params.height = height;
  // One frame gives a still movie: 0 ticks per second and no loop. With 5 frames it is 1000 ticks
  // per second and a loop, so a frame delay in milliseconds is counted in ticks as is.
  params.ticksPerSecond = frameCount > 1 ? 1000 : 0;
  params.loop = frameCount > 1;
  params.endDelay = 100;
  return params;
}

CImage_MNG::~CImage_MNG() { Release(); }

// Safe to call repeatedly; each step checks or resets its own state. Unless Finish cleared
// stagedPath_ after a successful rename, the half-written staged file is deleted here.
void CImage_MNG::Release() {
  if (handle_ != nullptr) {
    // mng_cleanup is given the address of a copy, and the member is cleared separately afterwards.
    mng_handle handle = handle_;
    mng_cleanup(&handle);
    handle_ = nullptr;
  }
  file_.reset();
  if (!stagedPath_.empty()) {
    platform::RemoveFile(stagedPath_);
    stagedPath_.clear();
  }
}

bool CImage_MNG::Open(const std::string& path, const MngMovieParams& params) {
  // Reopening a writer first discards any unfinished movie and its staged file.
  Release();
  path_ = path;
  params_ = params;
  // A negative height is allowed and taken by its absolute value below; a zero height is not.
  if (params.width <= 0 || params.height == 0) {
    ReportFailure("MNG", "the canvas has no size");
    return false;
  }

  userData_ = this;
  handle_ = mng_initialize(userData_, MngCallbacks::Allocate, MngCallbacks::Free, MNG_NULL);
  if (handle_ == nullptr) {
    ReportFailure("MNG", "libmng could not start");
    return false;
  }
  const mng_uint32 width = static_cast<mng_uint32>(params.width);
  const mng_uint32 height = static_cast<mng_uint32>(AbsHeight(params.height));
  // Repeating needs both several frames and the loop flag; a single frame is never repeated even
  // when loop is set.
  const bool repeat = params.frameCount > 1 && params.loop;
  const bool ok = mng_setcb_openstream(handle_, MngCallbacks::OpenStream) == MNG_NOERROR &&
                  mng_setcb_closestream(handle_, MngCallbacks::CloseStream) == MNG_NOERROR &&
                  mng_setcb_writedata(handle_, MngCallbacks::WriteData) == MNG_NOERROR &&
                  mng_create(handle_) == MNG_NOERROR &&
                  mng_putchunk_mhdr(handle_, width, height, params.ticksPerSecond, 1, params.frameCount, kPlayTime,
                                    kSimplicityProfile) == MNG_NOERROR &&
                  // Termination 3 repeats the sequence, 0 keeps the last frame shown.
                  mng_putchunk_term(handle_, repeat ? 3 : 0, 0, params.endDelay, kMaxIterations) == MNG_NOERROR &&
                  mng_putchunk_text(handle_, sizeof kTitleKeyword - 1, const_cast<mng_pchar>(kTitleKeyword),
                                    sizeof kTitleText - 1, const_cast<mng_pchar>(kTitleText)) == MNG_NOERROR &&
                  mng_putchunk_back(handle_, 255, 255, 255, 0, 0, 0) == MNG_NOERROR;
  // A failure partway through the chain leaves a handle holding some chunks; Release discards it
  // along with them.
  if (!ok) {
    ReportFailure("MNG", "libmng refused the movie header");
    Release();
    return false;
  }
  return true;
}

bool CImage_MNG::AddFrame(const MngFrameParams& frame) {
  if (handle_ == nullptr) {
    ReportFailure("MNG", "no movie is open");
    return false;
  }
  // Every failure after the open check tears the movie down, so the caller must start again with
  // Open.
  auto fail = [this](const char* what) {
    ReportFailure("MNG", what);
    Release();
    return false;
  };
  if (frame.pixels == nullptr || frame.header == nullptr) return fail("a frame without pixels");

  CMemoryFile png;
  // The frame is encoded into memory only; its bytes are parsed below and never reach the output
  // file directly.
  if (!WritePng(png, 0, frame.pixels, *frame.header)) return fail("the frame could not be encoded as PNG");

  const int64_t left = frame.offsetX;
  const int64_t top = frame.offsetY;
  const int64_t right = left + frame.width;
  const int64_t bottom = top + frame.height;
  if (!Fits32(right) || !Fits32(bottom)) return fail("the frame lies beyond the canvas coordinates");
  // Zero and negative delays both become 0, so -5 gives no delay rather than a wrapped huge value.
  const mng_uint32 delay = frame.delay > 0 ? static_cast<mng_uint32>(frame.delay) : 0;
  // The FRAM clipping box is the whole canvas, with a negative canvas height taken as positive.
  const mng_int32 canvasRight = params_.width;
  const mng_int32 canvasBottom = AbsHeight(params_.height);

  // FRAM: framing mode 3; the delay changed and made the default (2), the
  // clipping likewise (2), the boundary absolute (0).
  if (mng_putchunk_fram(handle_, MNG_FALSE, 3, 0, MNG_NULL, 2, 0, 2, 0, delay, 0, 0, 0, canvasRight, 0, canvasBottom, 0,
                        MNG_NULL) != MNG_NOERROR) {
    return fail("libmng refused FRAM");
  }
  if (mng_putchunk_defi(handle_, 0, 0, 1, MNG_TRUE, static_cast<mng_int32>(left), static_cast<mng_int32>(top), MNG_TRUE,
                        static_cast<mng_int32>(left), static_cast<mng_int32>(right), static_cast<mng_int32>(top),
                        static_cast<mng_int32>(bottom)) != MNG_NOERROR) {
    return fail("libmng refused DEFI");
  }

  // The PNG's chunks after its signature: u32 big-endian length, 4-byte
  // type, data, u32 CRC (libmng computes its own).
  const uint8_t* bytes = png.GetBuffer();
  const uint64_t size = png.GetSize32();
  if (size < sizeof kPngSignature || std::memcmp(bytes, kPngSignature, sizeof kPngSignature) != 0) {
    return fail("the PNG encoding has no signature");
  }
  // Each chunk takes 12 bytes plus its data; an IHDR of length 13 found at offset 8 moves the
  // cursor to 33.
  uint64_t at = sizeof kPngSignature;
  bool ended = false;
  while (!ended && at < size) {
    // Fewer than 12 bytes left cannot hold a length, a type and a CRC.
    if (size - at < 12) return fail("a PNG chunk is cut short");
    const uint32_t length = LoadU32be(bytes + at);
    const uint8_t* type = bytes + at + 4;
    // Compared against the room left after the 12 framing bytes, so a huge length cannot overflow
    // the cursor.
    if (length > size - at - 12) return fail("a PNG chunk reaches past the end");
    const uint8_t* data = bytes + at + 8;
    at += uint64_t{12} + length;

    // Chunk types not listed below, such as ancillary ones, are skipped without error and keep
    // this result.
    mng_retcode result = MNG_NOERROR;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      if (length < 13) return fail("a short IHDR");
      result = mng_putchunk_ihdr(handle_, LoadU32be(data), LoadU32be(data + 4), data[8], data[9], data[10], data[11],
                                 data[12]);
    } else if (std::memcmp(type, "IDAT", 4) == 0) {
      result = mng_putchunk_idat(handle_, length, const_cast<uint8_t*>(data));
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      result = mng_putchunk_iend(handle_);
      ended = true;
    } else if (std::memcmp(type, "PLTE", 4) == 0) {
      // At most 256 palette entries fit libmng's palette; a trailing partial entry is dropped by
      // the division.
      if (length / 3 > 256) return fail("a PLTE of more than 256 entries");
      mng_palette8 palette = {};
      for (size_t i = 0; i < length / 3; ++i) {
        palette[i].iRed = data[3 * i];
        palette[i].iGreen = data[3 * i + 1];
        palette[i].iBlue = data[3 * i + 2];
      }
      result = mng_putchunk_plte(handle_, length / 3, palette);
    } else if (std::memcmp(type, "tRNS", 4) == 0) {
      if (length > 256) return fail("a tRNS of more than 256 entries");
      mng_uint8arr alphas = {};
      std::memcpy(alphas, data, length);
      // Type 3: one alpha per palette entry; the raw bytes are the same.
      result = mng_putchunk_trns(handle_, MNG_FALSE, MNG_FALSE, 3, length, alphas, 0, 0, 0, 0, length, alphas);
    }
    if (result != MNG_NOERROR) return fail("libmng refused a chunk of the frame");
  }
  // Bytes after IEND are ignored; a stream that ends without one is refused.
  if (!ended) return fail("the PNG encoding has no IEND");
  return true;
}

bool CImage_MNG::Finish() {
  if (handle_ == nullptr) {
    ReportFailure("MNG", "no movie is open");
    return false;
  }
  // file_ is checked after mng_write, since only then has OpenStream run and either opened the
  // staged file or failed.
  bool ok = mng_putchunk_mend(handle_) == MNG_NOERROR && mng_write(handle_) == MNG_NOERROR && file_ != nullptr;
  if (!ok) ReportFailure("MNG", "libmng could not write the movie");
  // The file is complete once libmng returns; close it before it replaces
  // the target.
  mng_handle handle = handle_;
  // The handle and file are closed before the rename, whatever the result, so the staged file is
  // complete and no longer open.
  mng_cleanup(&handle);
  handle_ = nullptr;
  file_.reset();
  if (ok) {
    std::error_code error;
    if (platform::RenameReplace(stagedPath_, platform::ResolveForCreate(path_), error)) {
      // Clearing the path here is what stops Release from deleting the movie that now sits at the
      // target.
      stagedPath_.clear();
    } else {
      ReportFailure("MNG", "the movie could not replace " + path_ + ": " + error.message());
      ok = false;
    }
  }
  // On failure this removes the staged file; on success it has nothing left to remove.
  Release();
  return ok;
}

}  // namespace zentrova

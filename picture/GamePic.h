// CGamePic: a file presented as an ordered list of pictures, each with one
// or more frames. Every picture source derives from it and overrides the
// virtual operations below (in the order of its virtual table).
//
// A source is used by one thread at a time. Failures are results of 0,
// false or null with errorCode set (ErrorTable.h); the detail behind a
// failure (format, what, byte offset) is kept in errorDetail.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "core/Diagnostics.h"
#include "package/FileBase.h"
#include "picture/CodecTable.h"
#include "picture/ErrorTable.h"
#include "picture/FrameHeader.h"
#include "picture/FrameRecord.h"

namespace zentrova {

class CGamePic {
 public:
  CGamePic();
  virtual ~CGamePic();
  CGamePic(const CGamePic&) = delete;
  CGamePic& operator=(const CGamePic&) = delete;

  // Makes sure `reader` exists; the base creates a plain CFileBase.
  virtual void CreateReader();
  virtual int Open(const char* path);
  virtual int Close();
  // Reads the file's headers and sets pictureCount. `supportFile` is the
  // index, palette or map file some classes need besides the selected file
  // (found by the picture holder; null when there is none). It is open for
  // reading during the call only.
  virtual int Init(CAbstractFile* supportFile);
  virtual PixelBuffer LoadPicture(uint32_t picture, int32_t frame) = 0;
  virtual PixelBuffer LoadPictureAlt(uint32_t picture, int32_t frame);
  virtual int LoadPalette(uint32_t picture);
  virtual bool GetExternalPalette(uint32_t picture, RGBQUAD* palette256);
  virtual uint32_t GetPictureCount();
  virtual uint32_t GetFrameCount(uint32_t picture);
  // Copies the frame header of the current frame (1,064 bytes up to 8 bits
  // per pixel, else the 40-byte header plus, for bit fields, the three
  // masks); 0 for any other frame, leaving `out` untouched.
  virtual int GetBitmapInfo(uint32_t picture, int32_t frame, FrameHeader& out);
  virtual int GetFrameWidth(uint32_t picture, int32_t frame, int32_t& width);
  virtual int GetFrameHeight(uint32_t picture, int32_t frame, int32_t& height);
  virtual int GetPictureName(uint32_t picture, int32_t frame, std::string& name);
  virtual bool SupportsImport();
  virtual bool CanImport(uint32_t picture, int32_t frame);
  virtual bool CheckImport(const FrameHeader& image, const ImportEntry& entry);
  virtual bool PrepareImport(PixelBuffer& pixels, FrameHeader& header, const ImportEntry& entry);
  // Writes the prepared frame into the reader's file. Base: writes
  // GetFrameDataSize bytes at GetFrameDataOffset; fails (nothing written)
  // when the pixels, as long as their header says, are shorter than that.
  // An override may write anywhere inside that room, nowhere else: the
  // save hands it a stand-in file that keeps what it writes in memory and
  // refuses (41) a frame whose bytes do not fit its room before anything
  // reaches the file.
  virtual bool WriteImport(const uint8_t* pixels, const FrameHeader& header, const ImportEntry& entry);
  virtual bool IsDepthCompatible(uint16_t currentBits, uint16_t importedBits, const ImportEntry& entry);
  virtual bool RequiresSameSize(uint32_t picture, int32_t frame);
  virtual bool AcceptsAnyRowWidth(uint32_t picture, int32_t frame);
  virtual bool ImportsRawFile(const ImportEntry& entry);
  virtual bool CompleteImportEntry(ImportEntry& entry, const FrameHeader& header);
  // Prepares the file for writing every pending frame. Base: SupportsImport.
  // A package source lays its package out anew here (RelayoutPackage); it
  // runs on the package's working copy (SaveImportsThroughWorkingCopy).
  virtual bool CommitImports();
  // Saves every pending import into the file. Base: a file read through a
  // package reader (any reader but the plain CFileBase) is saved with
  // SaveImportsThroughWorkingCopy; a plain file gets CommitImports, then
  // each frame written in place in list order (WritePendingImports).
  virtual bool SaveImports();
  virtual bool IsAnimation(uint32_t picture);
  virtual bool DeliversAllFrames(uint32_t picture);
  virtual uint64_t GetFrameDataOffset(uint32_t picture, int32_t frame);
  virtual uint32_t GetFrameDataSize(uint32_t picture, int32_t frame);
  virtual CFileBase* GetReader();

  // Entry point of the factory: splits the path at its last separator ('\\'
  // or '/') into folder and fileName, then Open. Fails with 2 when there is
  // no separator or nothing follows it.
  int OpenFile(const char* path);
  void BeginPicture(uint32_t picture, int32_t frame, int32_t entry);
  // Resets the 40-byte header (keeping the bit count and the palette), sets
  // the size and image size, and defaults the canvas to the frame's size.
  void SetFrameSize(int32_t width, int32_t height);
  // The decode helpers (DecodeHelpers.cpp): no exception leaves them; a
  // failing decoder gives 20 with its reason in errorDetail.
  PixelBuffer DecodeEntry(int32_t formatId, uint32_t size, uint64_t offset, int32_t frame, uint32_t* frameCount,
                          const RGBQUAD* palette);
  PixelBuffer DecodeEntryData(uint32_t entry, int32_t formatId, int32_t frame, uint32_t* frameCount,
                              const RGBQUAD* palette);
  // Decodes from a buffer of `size` bytes. The buffer is consumed: when the
  // decoder leaves its pixels inside it, the buffer itself (with the pixels
  // moved to its start) is the result.
  PixelBuffer DecodeBuffer(PixelBuffer buffer, uint32_t size, int32_t formatId, int32_t frame, uint32_t* frameCount,
                           const RGBQUAD* palette);
  const char* GetErrorText() const;
  // Checks an image file against the current frame and records it as
  // pending, with the file's length and modification time. Refused without
  // a new code for a frame that is not current or cannot be imported now;
  // 20 for an image kind without a decoder; 38 when the image cannot be
  // read; else the code of CheckImport.
  bool AddImport(const char* imagePath, int32_t picture, int32_t frame);
  bool HasPendingImport(int32_t picture, int32_t frame) const;
  void RemoveImport(int32_t picture, int32_t frame);
  // Saves every pending import (SaveImports). A failed save keeps what was
  // not written pending, with errorCode and errorDetail telling why: 38 an
  // image file that changed since it was imported or cannot be read, 41 a
  // frame that does not fit the room reserved for it, 36 a package that
  // cannot record replaced entries, 44 anything else (its detail says).
  bool ApplyImports();
  // Reads an import's image: decoded (bottom-up), or for a raw import the
  // file's bytes, which must be exactly the length recorded at AddImport.
  bool LoadImportImage(const ImportEntry& entry, PixelBuffer& pixels, FrameHeader& header, bool alwaysDecode);
  // Writes the pending imports in list order, each one checked first
  // (ImportFileUnchanged), prepared, written by WriteImport into memory,
  // checked against its room and only then written into the file. With
  // `removeWritten` each entry leaves the list once written, so after a
  // failure the list holds exactly what is still unwritten; without it the
  // list is left as it is (for saves that are undone as a whole on failure).
  bool WritePendingImports(bool removeWritten);
  // Whether an import's image file is still the one recorded at AddImport
  // (same length and modification time); 38 when not.
  bool ImportFileUnchanged(const ImportEntry& entry);

  // Sets errorCode and the failure detail together.
  void Fail(int32_t code, std::string_view what = {});

  bool writable = false;
  std::unique_ptr<CFileBase> reader;
  std::string folder;    // folder of the open file, ending with a separator
  std::string fileName;  // name of the open file without folder
  FrameHeader bitmapInfo;
  FrameHeader* header = &bitmapInfo;
  FrameRecord frameRecord;
  std::list<ImportEntry> pendingImports;
  uint32_t pictureCount = 0;
  uint32_t frameCount = 0;
  int32_t currentPicture = -1;
  int32_t currentFrame = -1;
  int32_t currentEntry = -1;
  int32_t errorCode = kPicUnknownError;
  // What lies behind errorCode (empty when nothing more is known).
  FailureDetail errorDetail;

 protected:
  // The save of a package-backed source, all or nothing: on a working copy
  // of the package (PackageWorkingCopy.h) it runs CommitImports (the
  // class's own, which lays the package out anew; the relayout verifies the
  // directory the reader wrote) and writes every frame; the copy replaces
  // the package only when all of it succeeded, and then the pending list
  // is emptied. A save in which no verified relayout ran is refused, so a
  // package whose reader cannot rewrite its directory is never written.
  // On any failure the package is byte for byte what it was and every
  // import stays pending.
  bool SaveImportsThroughWorkingCopy();

 private:
  bool WriteOneImport(const ImportEntry& entry);
  // errorCode := code, errorDetail := the thread's last failure (or
  // `what` when none was recorded).
  void FailWithLastFailure(int32_t code, std::string_view what);
};

// The state the export operations save before decoding and restore after.
struct PictureState {
  FrameHeader header;
  FrameRecord record;
  uint32_t frameCount = 0;
  int32_t currentPicture = -1, currentFrame = -1, currentEntry = -1, errorCode = 0;

  static PictureState Save(const CGamePic& pic);
  void Restore(CGamePic& pic) const;
};

}  // namespace zentrova

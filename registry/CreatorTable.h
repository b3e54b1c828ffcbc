// The creator table: which picture-source class a type id opens with.
//
// One explicit table, sorted by type id, with a row per type that has a
// class: the type id, the routine that makes one object of the class, and
// the class's name for listings. Types without a row (no class yet, or a
// type the picture holder handles by a rule of its own) create nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "picture/GamePic.h"

namespace zentrova {

// Type ids run from 0 to 318; 319 is "no picture" (category items).
inline constexpr int32_t kFirstTypeId = 0;
inline constexpr int32_t kLastCreatableTypeId = 318;
inline constexpr int32_t kNoPictureTypeId = 319;
// The type whose source detects each file's format from its content.
inline constexpr int32_t kDetectByContentTypeId = 12;

using PictureSourceFactory = std::unique_ptr<CGamePic> (*)();

struct CreatorRow {
  int32_t typeId;
  PictureSourceFactory create;
  const char* className;
};

// A new, unopened source of the type's class, or null when the type has no
// row.
std::unique_ptr<CGamePic> CreatePictureSource(int32_t typeId);
bool HasCreator(int32_t typeId);
// The class name of the type's row, or null.
const char* CreatorClassName(int32_t typeId);
// Every row, sorted by type id.
std::span<const CreatorRow> CreatorRows();
// One line per row, "<type id>\t<class name>\n", in type order.
std::string CreatorListing();

}  // namespace zentrova

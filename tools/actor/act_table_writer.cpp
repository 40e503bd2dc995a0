/*
 * Turns arrays of weapon, weapon model and bullet records into the bytes of their table files. The
 * three builders differ only in record type and go through one template that copies the span's
 * memory as it stands, so a change to a record's layout changes the file.
 */
#include "tools/actor/act_table_writer.h"

#include "tools/byte_writer.h"

namespace tools {

namespace {

// The records are the file's images (fixed-width fields, sizes asserted), written as
// their little-endian bytes.
template <class T>
std::vector<uint8_t> BuildRecords(std::span<const T> aRecords) {
  std::vector<uint8_t> aby;
  ByteWriter out(&aby);
  // Three 16-byte weapon entries give 48 bytes; an empty span gives an empty file.
  out.WriteBytes(aRecords.data(), aRecords.size_bytes());
  return aby;
}

}  // namespace

std::vector<uint8_t> BuildWeaponDataFile(std::span<const S_WEAPON_DATA_ENTRY> aEntries) {
  return BuildRecords(aEntries);
}

std::vector<uint8_t> BuildWeaponModelDataFile(std::span<const S_WEAPON_MODEL_DATA_ROW> aRows) {
  return BuildRecords(aRows);
}

std::vector<uint8_t> BuildBulletDataFile(std::span<const S_BULLET_DATA_ROW> aRows) { return BuildRecords(aRows); }

S_WEAPON_DATA_ENTRY MakeWeaponDataEntry(uint8_t byModel0, uint8_t byModel1) {
  S_WEAPON_DATA_ENTRY entry{};
  entry.abyModel[0] = byModel0;
  entry.abyModel[1] = byModel1;
  return entry;
}

}  // namespace tools

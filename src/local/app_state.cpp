/*
 * Holds the in-memory manifest of the last scan. ManifestEntries keeps its items in one dense
 * vector and finds them through a power-of-two, linear-probing index whose slots store item
 * position plus one, with 0 meaning empty and kErased meaning removed. Every insert, erase and
 * rebuild keeps the index and the vector in step, so any slot naming an item points at that item's
 * current position.
 */
#include "local/app_state.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace quillmere::local {
namespace {

// Scan identifiers are random: their first and last eight characters already carry 64 random bits,
// so those are mixed instead of hashing every character.
std::size_t hash_id(std::string_view id) {
  // Short identifiers fall back to the standard hash, because the two eight-byte reads below need
  // at least 16 characters.
  if (id.size() < 16) return std::hash<std::string_view>{}(id);
  std::uint64_t head = 0;
  std::uint64_t tail = 0;
  std::memcpy(&head, id.data(), 8);
  std::memcpy(&tail, id.data() + id.size() - 8, 8);
  std::uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ULL) ^ id.size()) * 0xBF58476D1CE4E5B9ULL;
  return static_cast<std::size_t>(h ^ (h >> 31));
}

}  // namespace

void ManifestEntries::clear() {
  items_.clear();
  slots_.clear();
  used_slots_ = 0;
}

void ManifestEntries::reserve(std::size_t count) {
  items_.reserve(count);
  if (count * 2 > slots_.size()) rebuild_index(count * 2);
}

void ManifestEntries::swap(ManifestEntries& other) noexcept {
  items_.swap(other.items_);
  slots_.swap(other.slots_);
  std::swap(used_slots_, other.used_slots_);
}

std::size_t ManifestEntries::slot_of(std::string_view id) const {
  // The mask works only because rebuild_index always makes a power-of-two size of 16 or more. The
  // loop ends only because insert_or_assign keeps at least half of the slots empty.
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = hash_id(id) & mask;
  std::size_t reusable = slots_.size();
  for (;; slot = (slot + 1) & mask) {
    const std::uint32_t held = slots_[slot];
    // When the identifier is absent, the first erased slot passed on the way is returned, so an
    // insert reuses it instead of lengthening the run.
    if (held == kEmpty) return reusable != slots_.size() ? reusable : slot;
    if (held == kErased) {
      if (reusable == slots_.size()) reusable = slot;
    } else if (items_[held - 1].first == id) {
      return slot;
    }
  }
}

void ManifestEntries::rebuild_index(std::size_t capacity) {
  // The size is the smallest power of two that is at least the capacity and at least 16. For
  // example, a capacity of 20 gives 32.
  std::size_t size = 16;
  while (size < capacity) size *= 2;
  slots_.assign(size, kEmpty);
  // Rebuilding drops every erased marker, so only the live items count as used again.
  used_slots_ = items_.size();
  for (std::size_t i = 0; i < items_.size(); ++i) slots_[slot_of(items_[i].first)] = static_cast<std::uint32_t>(i + 1);
}

void ManifestEntries::insert_or_assign(std::string id, ManifestEntry entry) {
  // At most half the slots in use keeps probe runs short.
  if ((used_slots_ + 1) * 2 > slots_.size()) rebuild_index((items_.size() + 1) * 2);
  const std::size_t slot = slot_of(id);
  const std::uint32_t held = slots_[slot];
  if (held != kEmpty && held != kErased) {
    items_[held - 1].second = std::move(entry);
    return;
  }
  // Reusing an erased slot does not raise the count, because that slot was already counted.
  if (held == kEmpty) ++used_slots_;
  items_.emplace_back(std::move(id), std::move(entry));
  slots_[slot] = static_cast<std::uint32_t>(items_.size());
}

ManifestEntry* ManifestEntries::find(std::string_view id) {
  return const_cast<ManifestEntry*>(std::as_const(*this).find(id));
}

const ManifestEntry* ManifestEntries::find(std::string_view id) const {
  if (slots_.empty()) return nullptr;
  const std::uint32_t held = slots_[slot_of(id)];
  return (held == kEmpty || held == kErased) ? nullptr : &items_[held - 1].second;
}

const ManifestEntry& ManifestEntries::at(std::string_view id) const {
  const ManifestEntry* entry = find(id);
  if (entry == nullptr) throw std::out_of_range("no manifest entry for this identifier");
  return *entry;
}

bool ManifestEntries::erase(std::string_view id) {
  if (slots_.empty()) return false;
  const std::size_t slot = slot_of(id);
  const std::uint32_t held = slots_[slot];
  if (held == kEmpty || held == kErased) return false;
  // The used count is not lowered here, since an erased slot still lengthens probe runs until the
  // next rebuild.
  slots_[slot] = kErased;
  // The last item fills the gap, so the items stay one dense array.
  const std::size_t gap = held - 1;
  const std::size_t last = items_.size() - 1;
  if (gap != last) {
    // The moved item's slot is found while the item is still at its old position, then it is
    // pointed at the gap.
    slots_[slot_of(items_[last].first)] = static_cast<std::uint32_t>(gap + 1);
    items_[gap] = std::move(items_[last]);
  }
  items_.pop_back();
  return true;
}

SharedManifest new_scan_manifest() { return std::make_shared<GuardedManifest>(kManifestUnavailable); }

}  // namespace quillmere::local

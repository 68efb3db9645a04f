// Stock lots and their movements.
#include <algorithm>

#include "cases.hpp"

namespace trv::app::cases {

namespace {

constexpr std::string_view kItemsStart = "{\"items\":[";
// The bytes after the last lot: the close of the list and the count.
constexpr std::size_t kPageEnd = 32;
// The most room taken ahead: a first lot far larger than the others (a long outline)
// must not ask for more than a page of lots could ever need.
constexpr std::size_t kMostRoomAhead = std::size_t{128} << 20;

}  // namespace

// The approval dialog asks for every lot at once: the page is written lot by lot as
// the rows are read, the same text as the Page of lots with sorted keys.
Reply run(Context& c, requests::Lots& r) {
  auto total = c.db.lot_count(r.query);
  if (!total) return std::unexpected(std::move(total.error()));
  const std::int64_t on_page = std::clamp(*total - core::page_offset(r.offset), std::int64_t{0}, core::page_limit(r.limit));
  std::string text(kItemsStart);
  auto read = c.db.each_lot(r.query, r.offset, r.limit, [&](Lot&& lot) {
    const bool first = text.size() == kItemsStart.size();
    if (!first) text.push_back(',');
    json::write_sorted(text, lot);
    // Room for the whole page once the first lot shows its size: room never written
    // costs only address space, while each regrowth copies all written so far.
    if (first) text.reserve(std::min(text.size() * static_cast<std::size_t>(on_page) * 3 / 2, kMostRoomAhead) + kPageEnd);
  });
  if (!read) return std::unexpected(std::move(read.error()));
  text += "],\"total\":";
  text += std::to_string(*total);
  text.push_back('}');
  return ReplyText{std::move(text)};
}

Reply run(Context& c, requests::InventoryOptions&) { return c.db.inventory_options(); }
Reply run(Context& c, requests::ReceiveStock& r) { return as_json(c.db.receive_stock(std::move(r.lot), r.reason)); }
Reply run(Context& c, requests::ImportStock& r) {
  auto stored = c.db.import_stock(std::move(r.lots), r.reason);
  if (!stored) return std::unexpected(std::move(stored.error()));
  return json::Value(*stored);
}
Reply run(Context& c, requests::UpdateStock& r) { return as_json(c.db.update_stock(r.lot, r.reason)); }
Reply run(Context& c, requests::DeleteStock& r) { return null_on_success(c.db.delete_stock(r.lot_id)); }
Reply run(Context& c, requests::AdjustStock& r) {
  return null_on_success(c.db.adjust_stock(r.lot_id, r.delta, r.reason));
}
Reply run(Context& c, requests::Movements& r) { return as_json(c.db.movements(r.lot_id)); }

}  // namespace trv::app::cases

// Stock lots and their movements.
#include "cases.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::Lots& r) { return as_json(c.db.lots(r.query, r.offset, r.limit)); }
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

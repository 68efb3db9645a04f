// Stock lots as rows and documents: reading, writing, the receipt checks and the
// read operations of the inventory page.
#include <algorithm>
#include <cmath>

#include "pass.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

bool positive(double value) { return std::isfinite(value) && value > 0; }

}  // namespace

Result<Lot> lot_row(const sql::Statement& row) {
  Lot lot;
  auto id = row.get_text(0);
  if (!id) return pass(id);
  auto name = row.get_text(1);
  if (!name) return pass(name);
  auto kind = row.get_text(2);
  if (!kind) return pass(kind);
  auto material = row.get_text(3);
  if (!material) return pass(material);
  auto grade = row.get_text(4);
  if (!grade) return pass(grade);
  auto profile = row.get_text(5);
  if (!profile) return pass(profile);
  auto thickness = row.get_optional_f64(6);
  if (!thickness) return pass(thickness);
  auto length = row.get_f64(7);
  if (!length) return pass(length);
  auto width = row.get_optional_f64(8);
  if (!width) return pass(width);
  auto quantity = row.get_i64(9);
  if (!quantity) return pass(quantity);
  auto cost = row.get_optional_f64(10);
  if (!cost) return pass(cost);
  auto location = row.get_text(11);
  if (!location) return pass(location);
  auto is_remnant = row.get_i64(12);
  if (!is_remnant) return pass(is_remnant);
  auto geometry = row.get_optional_text(13);
  if (!geometry) return pass(geometry);
  auto source = row.get_optional_text(14);
  if (!source) return pass(source);
  auto reserved = row.get_i64(15);
  if (!reserved) return pass(reserved);

  lot.id = std::move(*id);
  lot.name = std::move(*name);
  lot.kind = std::move(*kind);
  lot.material = std::move(*material);
  lot.grade = std::move(*grade);
  lot.profile = std::move(*profile);
  lot.thickness = *thickness;
  lot.length = *length;
  lot.width = *width;
  lot.quantity = *quantity;
  lot.reserved = *reserved;
  lot.cost = *cost;
  lot.location = std::move(*location);
  if (*geometry) {
    // A damaged outline must not make the lot unreadable: it reads as none.
    if (auto outline = json::parse(**geometry); outline && !outline->is_null()) lot.geometry = std::move(*outline);
  }
  lot.is_remnant = *is_remnant != 0;
  lot.source = std::move(*source);
  return lot;
}

Result<void> insert_lot(sql::Connection& conn, const Lot& lot) {
  std::optional<std::string> geometry;
  if (lot.geometry) geometry = json::write(*lot.geometry);
  auto inserted = conn.execute(
      "INSERT INTO stock_lots(id,name,kind,material,grade,profile,thickness,length,width,quantity,cost,location,"
      "geometry,is_remnant,source) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)",
      lot.id, lot.name, lot.kind, lot.material, lot.grade, lot.profile, lot.thickness, lot.length, lot.width,
      lot.quantity, lot.cost, lot.location, geometry, std::int64_t{lot.is_remnant ? 1 : 0}, lot.source);
  if (!inserted) return pass(inserted);
  return {};
}

Result<void> validate_received_lot(const Lot& lot, std::string_view reason) {
  if (unicode::trim(lot.name).empty() || unicode::trim(reason).empty() || (lot.kind != "1d" && lot.kind != "2d") ||
      !positive(lot.length) || lot.quantity < 1 || lot.quantity > kMaxStockQuantity) {
    return fail("Enter a stock name, positive dimensions and quantity, and a receipt reason.");
  }
  if (lot.kind == "2d" && !(lot.width && positive(*lot.width))) return fail("Sheet width must be positive.");
  if (lot.cost && !(std::isfinite(*lot.cost) && *lot.cost >= 0)) return fail("Cost must be zero or positive.");
  if (lot.thickness && !positive(*lot.thickness)) return fail("Thickness must be positive when specified.");
  if (lot.geometry) {
    if (auto area = geometry_area(*lot.geometry, lot.length, lot.width.value_or(0)); !area) return pass(area);
  }
  return {};
}

Result<Lot> Database::lot(std::string_view id) {
  return conn.query_row(std::string(kLotQuery).append(" WHERE l.id=?1 AND l.archived=0"), lot_row, id);
}

Result<Page<Lot>> Database::lots(std::string_view query, std::int64_t offset, std::int64_t limit) {
  auto total = lot_count(query);
  if (!total) return pass(total);
  Page<Lot> page{{}, *total};
  page.items.reserve(static_cast<std::size_t>(std::clamp(*total - page_offset(offset), std::int64_t{0}, page_limit(limit))));
  auto read = each_lot(query, offset, limit, [&](Lot&& lot) { page.items.push_back(std::move(lot)); });
  if (!read) return pass(read);
  return page;
}

// The three columns are NOT NULL, so "%%" matches every lot: an empty search leaves the
// LIKE out. Without a search the active lots are all lots less the archived ones: a
// count of a whole table adds up the rows of each page of its smallest index, where
// counting the active ones steps through every entry, and the approval dialog asks for
// this count with each of its pages of lots. A search reads every row anyway: one pass
// over the table beats visiting each row through the index, which SQLite would
// otherwise choose for the count.
Result<std::int64_t> Database::lot_count(std::string_view query) {
  if (query.empty()) {
    return conn.query_i64(
        "SELECT (SELECT count(*) FROM stock_lots)-(SELECT count(*) FROM stock_lots WHERE archived=1)");
  }
  return conn.query_i64(
      "SELECT count(*) FROM stock_lots NOT INDEXED WHERE archived=0 AND "
      "(name LIKE ?1 OR material LIKE ?1 OR location LIKE ?1)",
      "%" + std::string(query) + "%");
}

Result<void> Database::each_lot(std::string_view query, std::int64_t offset, std::int64_t limit,
                                const std::function<void(Lot&&)>& take) {
  std::string items_sql = std::string(kLotQuery).append(" WHERE l.archived=0");
  if (!query.empty()) items_sql += " AND (l.name LIKE ?1 OR l.material LIKE ?1 OR l.location LIKE ?1)";
  items_sql += " ORDER BY l.name,l.id LIMIT ?2 OFFSET ?3";
  return conn.query_each(
      items_sql,
      [&](const sql::Statement& row) -> Result<void> {
        auto lot = lot_row(row);
        if (!lot) return pass(lot);
        take(std::move(*lot));
        return {};
      },
      "%" + std::string(query) + "%", page_limit(limit), page_offset(offset));
}

Result<json::Value> Database::inventory_options() {
  struct Column {
    std::string_view column;
    std::string_view key;
  };
  constexpr Column columns[] = {
      {"location", "locations"}, {"material", "materials"}, {"grade", "grades"}, {"profile", "profiles"}};
  json::Object options;
  for (const auto& [column, key] : columns) {
    std::string sql = "SELECT DISTINCT TRIM(" + std::string(column) + ") FROM stock_lots WHERE archived=0 AND TRIM(" +
                      std::string(column) + ") <> '' ORDER BY 1 COLLATE NOCASE";
    auto values = conn.query_all(sql, [](const sql::Statement& s) { return s.get_text(0); });
    if (!values) return pass(values);
    json::Array list;
    list.reserve(values->size());
    for (auto& value : *values) list.emplace_back(std::move(value));
    options.set(std::string(key), json::Value(std::move(list)));
  }
  return json::Value(std::move(options));
}

}  // namespace trv::core

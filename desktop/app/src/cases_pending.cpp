// Requests whose database operations come with later parts of the core: the stock
// usage of a result, approval and cut recording (inventory). Their requests are read
// in full; the answer says they are not available. A family that lands moves its cases into a file of its own.
#include "cases.hpp"
#include "trv/app/handle_request.hpp"

namespace trv::app::cases {

namespace {
Reply not_available() { return fail(std::string(kRequestNotAvailable)); }
}  // namespace

Reply run(Context&, requests::ResultStockUsage&) { return not_available(); }
Reply run(Context&, requests::ApproveRun&) { return not_available(); }
Reply run(Context&, requests::RecordCut&) { return not_available(); }
Reply run(Context&, requests::ConfirmRemnants&) { return not_available(); }

}  // namespace trv::app::cases

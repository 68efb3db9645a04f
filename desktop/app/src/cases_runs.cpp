// Runs and their stored results. The database operations for runs are being built
// beside this layer; until they are part of the core these requests are read in
// full and answered with kRequestNotAvailable.
#include "cases.hpp"
#include "trv/app/handle_request.hpp"

namespace trv::app::cases {

Reply run(Context&, requests::Runs&) { return fail(std::string(kRequestNotAvailable)); }
Reply run(Context&, requests::Run&) { return fail(std::string(kRequestNotAvailable)); }
Reply run(Context&, requests::RunInput&) { return fail(std::string(kRequestNotAvailable)); }
Reply run(Context&, requests::ResultPiece&) { return fail(std::string(kRequestNotAvailable)); }
Reply run(Context&, requests::ResultPage&) { return fail(std::string(kRequestNotAvailable)); }
Reply run(Context&, requests::CompleteResult&) { return fail(std::string(kRequestNotAvailable)); }

}  // namespace trv::app::cases

#pragma once
// The application core the test host serves: the same core as the window's.
#include "trv/app/application_core.hpp"

namespace trv::testhost {

using Core = app::ApplicationCore;

}  // namespace trv::testhost

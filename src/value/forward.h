// Forward declarations of the value model.
#pragma once

namespace vorl::value {

class Value;
class Pair;
class Name;
struct HostExpansion;
struct ImmediateCall;

} // namespace vorl::value

namespace vorl {
using value::Name;
using value::Pair;
using value::Value;
} // namespace vorl

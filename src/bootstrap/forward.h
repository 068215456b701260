// Forward declarations of the value model.
#pragma once

namespace vorl {

class Value;
class Pair;
class Name;
struct HostExpansion;
struct ImmediateCall;

} // namespace vorl
